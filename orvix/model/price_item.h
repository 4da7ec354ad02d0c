// One entry of the external-information price list (24 bytes on the wire).
#pragma once

#include "platform/byte_io.h"

#include <cstdint>
#include <string>

namespace orvix {

struct PriceItem {
    std::string name;   // CP949, at most 11 bytes are stored
    int32_t price = 0;
    int32_t diff = 0;
    uint8_t decimals = 0;
    bool operator==(const PriceItem&) const = default;
};

inline constexpr size_t kPriceItemBytes = 24;

inline void WritePriceItem(ByteWriter& w, const PriceItem& v) {
    w.fixedString(v.name.substr(0, 11), 12);
    w.s32(v.price);
    w.s32(v.diff);
    w.u8(v.decimals);
    w.zeros(3);
}

inline PriceItem ReadPriceItem(ByteReader& r) {
    PriceItem v;
    v.name = r.fixedString(12);
    v.price = r.s32();
    v.diff = r.s32();
    v.decimals = r.u8();
    r.skip(3);
    return v;
}

} // namespace orvix
