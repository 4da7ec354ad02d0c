// The effect an item carries: what boards receive and the effect engine
// plays. Shared by the item record, the effect engine and its catalogue.
#pragma once

#include <cstdint>

namespace orvix {

struct EffectSettings {
    uint16_t number = 0;  // EffectNumber
    uint16_t frames = 0;  // frame count (plain wait: the wait amount)
    uint16_t delay = 0;   // milliseconds per frame (plain wait: the unit)
    bool operator==(const EffectSettings&) const = default;
};

} // namespace orvix
