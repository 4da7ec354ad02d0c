// The clock sending of the main window's timer: the board's clock packet
// of the current time, sent on the link as it stands, without disturbing a
// command that is running.
#pragma once

#include "link_frame.h"

#include <array>
#include <cstdint>
#include <ctime>

namespace orvix {

// u16 0x021F, year modulo 100, month, day, hour, minute, second, two zeros.
std::array<uint8_t, 10> ClockPacket(const std::tm& now);

enum class ClockTickResult {
    Sent,        // the board confirmed (or, simplex, it went out)
    Busy,        // a command or an exchange is running: nothing sent or opened
    NoCall,      // a modem kind without a call up: nothing written into the modem
    PortFailed,  // the closed port did not open
    NotConfirmed,
};

// One tick: a busy frame or engine sends nothing and opens nothing; the
// serial kinds send header, block 0 (the packet, then zeros up to the block
// size) and end, the network one data command. A port the tick opened is
// closed again on every path.
ClockTickResult SendClockTick(CLinkFrame& frame, bool frameBusy, const std::array<uint8_t, 10>& packet);

} // namespace orvix
