// libFuzzer target over the annual schedule's stored day list: any bytes
// decode without reading past the list, and what decodes encodes again to a
// list that decodes to the same days.
#include "orvix/model/annual_days.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const orvix::DayFlags days = orvix::DecodeDayList(data, size);
    const orvix::EncodedDayList again = orvix::EncodeDayList(days);
    if (again.length > orvix::kDayListCapacity || again.length % 16) std::abort();
    if (orvix::DecodeDayList(again.bytes.data(), again.length) != days) std::abort();
    return 0;
}
