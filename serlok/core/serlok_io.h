// What the terminal's transfers (block send, clock set, text send) need of
// the link, the clock and the user interface: the view's link fills it in
// the program, tests may fill it with their own clock or pump.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvix {

class ISerlokIo {
public:
    virtual ~ISerlokIo() = default;
    // Sends every byte on the current transport; false when it is not open
    // or the bytes could not all go.
    virtual bool Send(const uint8_t* data, size_t count) = 0;
    // The next received byte, RING_EMPTY or LINK_CLOSED.
    virtual uint16_t ReadByte() = 0;
    // Empties the receive ring of the current transport.
    virtual void ResetRing() = 0;
    // True when the serial driver holds nothing more to send (always on TCP).
    virtual bool OutputDrained() = 0;
    // Lets the user interface and the receive paths run.
    virtual void Pump() = 0;
    virtual int64_t NowMs() = 0;
    virtual void SleepMs(int ms) = 0;
};

} // namespace orvix
