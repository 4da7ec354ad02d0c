// What the simulation benches share: the CPU clock they read and the
// scenarios they play, so the simulation alone and the whole main window
// are measured on the same items.
#pragma once

#include <sys/resource.h>

#include <cstdint>
#include <string>
#include <vector>

#include "orvix/model/scenario_item.h"
#include "orvix/render/effect_catalogue.h"

namespace orvix::bench {

// CPU seconds of the process (RUSAGE_SELF) or the calling thread (RUSAGE_THREAD).
inline double CpuSeconds(int who = RUSAGE_SELF) {
    rusage u{};
    getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

inline ScenarioItem Colour(uint8_t r, uint8_t g, uint8_t b) {
    ScenarioItem item;
    item.type = ITEM_COLOR;
    item.color = ItemColor::FromRgb(r, g, b);
    return item;
}
inline ScenarioItem Effect(uint16_t number, uint16_t frames, uint16_t delay) {
    ScenarioItem item;
    item.type = ITEM_EFFECT;
    item.effect.settings = EffectSettings{number, frames, delay};
    return item;
}
inline ScenarioItem Wait(uint16_t seconds) {
    ScenarioItem item;
    item.type = ITEM_WAIT;
    item.waitAmount = seconds;
    item.waitUnit = 0;
    return item;
}

// "move": red and green brought in by moving effects, each held 1 s (most
// frames change the picture); "clock": one clock item for `seconds` + 10 s;
// anything else ("still"): red and green, each held 3 s without motion.
inline std::vector<ScenarioItem> BenchScenario(const std::string& mode, int seconds) {
    if (mode == "move")
        return {Colour(0xFF, 0, 0), Effect(EFFECT_LEFT, 64, 30), Wait(1),
                Colour(0, 0xFF, 0), Effect(EFFECT_TOP, 32, 30), Wait(1)};
    if (mode == "clock") {
        ScenarioItem clock;
        clock.type = ITEM_CLOCK;
        clock.clockStyle = 0;
        clock.clockSeconds = uint16_t(seconds + 10);
        return {clock};
    }
    return {Colour(0xFF, 0, 0), Effect(EFFECT_NO_ACTION, 1, 30), Wait(3),
            Colour(0, 0xFF, 0), Effect(EFFECT_NO_ACTION, 1, 30), Wait(3)};
}

} // namespace orvix::bench
