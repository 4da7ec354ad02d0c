// A simulated board's settings record made one its dialogs accept as it
// stands: a small board (8 by 4) at 115200 baud with every interpreted
// field in range; the kept bytes stay as the board sent them.
#pragma once

#include "orvix/link/board_records.h"

namespace linktest {

inline orvix::BoardSettings SaneSettings(orvix::BoardSettings s) {
    s.width = 8;
    s.height = 4;
    s.imageFormat = 32;
    s.colourBits = 3;
    s.moduleType = 0;
    s.brightness = 50;
    s.baudRate = 115200;
    s.runMode = 1;
    return s;
}

} // namespace linktest
