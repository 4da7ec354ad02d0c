// libFuzzer target over the framing of messages from other programs (the
// movie tool's file names): a header and body as a client may send them.
// A message taken must be bounded, lie inside the input and frame back to
// the same bytes. Seeded by tests/fuzz/corpus/outside_message.
#include "platform/outside_messages.h"

#include <algorithm>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> input(data, size);
    std::vector<uint8_t> message;
    if (!orvix::DecodeOutsideMessage(input, message)) return 0;
    if (message.empty() || message.size() > orvix::OUTSIDE_MESSAGE_MAX || message.size() + 4 > size) std::abort();
    const std::vector<uint8_t> again = orvix::EncodeOutsideMessage(message);
    if (again.size() != message.size() + 4 || !std::equal(again.begin(), again.end(), data)) std::abort();
    return 0;
}
