// The effect an item carries: what boards receive and the effect engine
// plays. Shared by the item record, the effect engine and its catalogue.
#pragma once

#include "platform/record_fields.h"

#include <cstddef>
#include <cstdint>

namespace orvix {

// Number, frame count and frame delay in milliseconds, in this order as
// three little-endian u16 words. For the plain wait (5001) the frame count
// holds the wait amount and the delay the time unit. (The item record
// follows these three words with a reserved word of its own.)
struct EffectSettings {
    uint16_t number = 0;  // EffectNumber
    uint16_t frames = 0;  // frame count (plain wait: the wait amount)
    uint16_t delay = 0;   // milliseconds per frame (plain wait: the unit)
    bool operator==(const EffectSettings&) const = default;
    template <class Io, class Self>
    static constexpr void Fields(Io& io, Self& s) { io(s.number, s.frames, s.delay); }
};

inline constexpr size_t kEffectSettingsSize = 6;

static_assert(FieldBytes<EffectSettings>() == kEffectSettingsSize);

inline void WriteEffectSettings(ByteWriter& writer, const EffectSettings& settings) {
    WriteFields(writer, settings);
}

// Reads the three words. When fewer than six bytes remain the reader fails,
// nothing is consumed and the result is all zero.
inline EffectSettings ReadEffectSettings(ByteReader& reader) {
    if (!reader.has(kEffectSettingsSize)) {
        reader.fail();
        return {};
    }
    return ReadFields<EffectSettings>(reader);
}

} // namespace orvix
