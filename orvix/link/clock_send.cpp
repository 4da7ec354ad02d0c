/*
 * Builds the clock packet and sends it as one short exchange that gives way to running work.
 * SendClockTick checks for a busy frame, then takes the command scope, then looks for a call, and
 * only after that opens a port or writes. It restores the port state it found.
 */
#include "clock_send.h"

#include "exchange_gate.h"
#include "for_each_target.h"

namespace orvix {

// tm_year counts from 1900 and tm_mon from 0: March 2024 is 124 and 2, sent as 24 and 3. The
// command word goes low byte first.
std::array<uint8_t, 10> ClockPacket(const std::tm& now) {
    return {0x1F,
            0x02,
            static_cast<uint8_t>(now.tm_year % 100),
            static_cast<uint8_t>(now.tm_mon + 1),
            static_cast<uint8_t>(now.tm_mday),
            static_cast<uint8_t>(now.tm_hour),
            static_cast<uint8_t>(now.tm_min),
            static_cast<uint8_t>(now.tm_sec),
            0,
            0};
}

ClockTickResult SendClockTick(CLinkFrame& frame, bool frameBusy, const std::array<uint8_t, 10>& packet) {
    CBoardProtocol& p = frame.m_protocol;
    if (frameBusy) return ClockTickResult::Busy;
    // The tick holds the link for its whole send; it starts nothing while
    // another command or exchange runs.
    CBoardCommandScope command(frame, Refusal::Silent);
    if (!command) return ClockTickResult::Busy;
    const int kind = p.m_nLinkKind;
    if ((kind == LINK_CDMA && !p.m_bCdmaConnected) || (kind == LINK_MODEM && !p.m_bModemConnected))
        return ClockTickResult::NoCall;

    bool openedHere = false;
    if (kind != LINK_NETWORK && !(frame.m_bLinkOpen && frame.m_comm.IsOpen())) {
        if (!frame.OpenLink(frame.m_nComPort, frame.m_nBaudRate)) {
            frame.m_bLinkOpen = 0;
            return ClockTickResult::PortFailed;
        }
        openedHere = true;
    }
    // Bytes left from earlier traffic are dropped before the send, so they cannot pass for its
    // reply.
    frame.ResetReceiveRing();
    p.SetBusy(true);
    const int result = SendBoardCommand(frame, packet, {.reconnect = false});
    p.EndExchange();
    // Only a port opened by this tick is closed; one found open stays open.
    if (openedHere) {
        if (frame.m_comm.IsOpen()) frame.m_comm.Close();
        frame.m_bLinkOpen = 0;
    }
    return result == TARGET_CONFIRMED || result == TARGET_UNCONFIRMED ? ClockTickResult::Sent
                                                                      : ClockTickResult::NotConfirmed;
}

} // namespace orvix
