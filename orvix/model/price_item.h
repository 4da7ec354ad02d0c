// One entry of the external-information price list (24 bytes on the wire).
#pragma once

#include "platform/record_fields.h"

#include <cstdint>
#include <string>

namespace orvix {

struct PriceItem {
    std::string name;   // CP949, at most 11 bytes are stored
    int32_t price = 0;
    int32_t diff = 0;
    uint8_t decimals = 0;
    bool operator==(const PriceItem&) const = default;
    template <class Io, class Self>
    static constexpr void Fields(Io& io, Self& v) {
        io.terminatedText(v.name, 12);
        io(v.price, v.diff, v.decimals);
        io.pad(3);
    }
};

inline constexpr size_t kPriceItemBytes = 24;
static_assert(FieldBytes<PriceItem>() == kPriceItemBytes);

inline void WritePriceItem(ByteWriter& w, const PriceItem& v) { WriteFields(w, v); }
inline PriceItem ReadPriceItem(ByteReader& r) { return ReadFields<PriceItem>(r); }

} // namespace orvix
