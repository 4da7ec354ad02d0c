// The clock timer's tick against the simulated board: what reaches the
// board, what a running command or a modem without a call keeps back, and
// the port left as the tick found it.
#include "transfer_rig.h"

#include "orvix/link/clock_send.h"

#include <gtest/gtest.h>

using namespace orvix;
using namespace linktest;

namespace {

// Sends one fixed clock packet through SendClockTick once per table row, each row with its own rig
// and simulated board, then checks the returned result, the state of the port and what the board
// recorded. Start sets what the tick finds: a port not yet opened, one the rig has opened, or a
// port number mapped to a path that does not exist. Rows over TCP end early, at the network data
// check.
enum class Start { Closed, Open, DeadPort };

TEST(ClockTick, WhatTheBoardReceivesAndThePortAfterwards) {
    using boardsim::Fault;
    struct Case {
        const char* name;
        Via via;
        int kind;
        Start start;
        // Goes in as an argument of SendClockTick, while exchangeActive is set on the protocol
        // itself; either one alone must give Busy.
        bool frameBusy;
        bool exchangeActive;
        Fault fault;
        ClockTickResult result;
        // False does not by itself mean that nothing arrived: the tcp row is checked through
        // LastNetData, and NotConfirmed rows make no claim about downloads.
        bool received;  // one whole download of the packet
    };
    const Case cases[] = {
        {"closed port", Via::Serial, LINK_SERIAL, Start::Closed, false, false, Fault::None, ClockTickResult::Sent, true},
        {"open port", Via::Serial, LINK_SERIAL, Start::Open, false, false, Fault::None, ClockTickResult::Sent, true},
        {"command running", Via::Serial, LINK_SERIAL, Start::Closed, true, false, Fault::None, ClockTickResult::Busy, false},
        {"exchange running", Via::Serial, LINK_SERIAL, Start::Open, false, true, Fault::None, ClockTickResult::Busy, false},
        {"silent board", Via::Serial, LINK_SERIAL, Start::Closed, false, false, Fault::Silence, ClockTickResult::NotConfirmed, false},
        {"refusing board", Via::Serial, LINK_SERIAL, Start::Closed, false, false, Fault::RefuseEnd, ClockTickResult::NotConfirmed, false},
        {"modem without a call", Via::Serial, LINK_MODEM, Start::Open, false, false, Fault::None, ClockTickResult::NoCall, false},
        {"cdma without a call", Via::Serial, LINK_CDMA, Start::Closed, false, false, Fault::None, ClockTickResult::NoCall, false},
        {"dead port", Via::Serial, LINK_SERIAL, Start::DeadPort, false, false, Fault::None, ClockTickResult::PortFailed, false},
        {"tcp", Via::Tcp, LINK_NETWORK, Start::Open, false, false, Fault::None, ClockTickResult::Sent, false},
    };
    std::tm when{};
    // std::tm counts years from 1900 and months from 0, so 126 and 11 must appear in the packet as
    // 26 and 12.
    when.tm_year = 126;
    when.tm_mon = 11;
    when.tm_mday = 14;
    when.tm_hour = 23;
    when.tm_min = 5;
    when.tm_sec = 9;
    const std::array<uint8_t, 10> packet = ClockPacket(when);
    EXPECT_EQ(packet, (std::array<uint8_t, 10>{0x1F, 0x02, 26, 12, 14, 23, 5, 9, 0, 0}));

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boardsim::Config cfg;
        cfg.fault = c.fault;
        // The silent board answers nothing at all; every other reply is heard.
        TransferRig rig(cfg, c.via, METHOD_RESPONSE, c.fault == Fault::Silence ? kSilentTimeoutMs : kHeardTimeoutMs);
        CBoardProtocol& p = rig.frame.m_protocol;
        p.m_nLinkKind = c.kind;
        p.m_nBlockSize = 128;
        rig.frame.m_nBaudRate = 115200;
        if (c.start == Start::Open) {
            ASSERT_TRUE(rig.Open());
        }
        if (c.start == Start::DeadPort) {
            MapPort(kTransferPort + 1, "/nonexistent/orvix-tty");
            rig.frame.m_nComPort = kTransferPort + 1;
        }
        // Taken after the DeadPort change, so that row too expects its own port number back.
        const int port = rig.frame.m_nComPort;
        p.m_bExchangeActive = c.exchangeActive;

        EXPECT_EQ(SendClockTick(rig.frame, c.frameBusy, packet), c.result);

        // The port is left as the tick found it.
        EXPECT_EQ(rig.frame.m_nComPort, port);
        if (c.via == Via::Serial) {
            // A port the tick had to open must be closed again, and one already open must stay
            // open.
            const bool open = c.start == Start::Open;
            EXPECT_EQ(rig.frame.m_comm.IsOpen(), open);
            EXPECT_EQ(rig.frame.m_bLinkOpen, open ? 1 : 0);
        }
        // The tick must neither end an exchange that was already running nor leave its own marked
        // active.
        EXPECT_EQ(p.IsBusy(), c.exchangeActive);
        EXPECT_FALSE(p.m_bCancelRequested);
        if (c.via == Via::Tcp) {
            EXPECT_TRUE(Eventually([&] {
                const std::vector<uint8_t> got = rig.board->LastNetData();
                return got == std::vector<uint8_t>(packet.begin(), packet.end());
            }));
            // Falling through would reach the last branch, since this row has received false and
            // result Sent, and would wrongly demand an empty request list.
            continue;
        }
        const std::vector<boardsim::Download> downloads = rig.board->Downloads();
        if (c.received) {
            ASSERT_EQ(downloads.size(), 1u);
            EXPECT_TRUE(downloads[0].complete);
            EXPECT_EQ(downloads[0].size, 10u);
            EXPECT_EQ(downloads[0].blockSize, 128u);
            // Ten bytes fit in one 128-byte block, so frame 0 is the only one.
            EXPECT_EQ(downloads[0].framesReceived, std::vector<uint32_t>{0});
            EXPECT_EQ(downloads[0].data, std::vector<uint8_t>(packet.begin(), packet.end()));
        } else if (c.result != ClockTickResult::NotConfirmed) {
            // Reached by the Busy, NoCall and PortFailed rows, where not even an AT command may
            // have gone out.
            EXPECT_TRUE(downloads.empty());
            EXPECT_TRUE(rig.board->Requests().empty());
            EXPECT_TRUE(rig.board->AtLines().empty());
        }
    }
}

} // namespace
