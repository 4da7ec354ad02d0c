// Connect with the program's own dialogues against the simulated devices:
// a multiplexer and AT modems on a pseudo-terminal, boards behind loopback
// TCP and UDP, a silent board and a garbled reply.
#include "transfer_rig.h"

#include "orvix/link/connection.h"
#include "platform/reasons.h"
#include "platform/resources.h"
#include "resources/orvix_resources.h"

#include <gtest/gtest.h>

using namespace orvix;
using namespace linktest;

namespace {

constexpr const char* kPhone = "0101234567";

struct Case {
    const char* name;
    Via via;
    int kind;
    boardsim::Front front;
    int devices;       // multiplexer devices on the line
    int deviceCount;   // the DeviceCount setting
    boardsim::Fault fault;
    std::string modemReply;
    bool ok;
    std::string lastStep;                   // the step the check ended in
    std::vector<std::string> atLines;       // what the modem heard
    std::vector<int> selections;            // multiplexer devices selected
    std::vector<int> requests;              // what the board answered
};

const std::vector<int> kSerialQueries = {0x3F, QUERY_DEVICE_INFO, QUERY_SPECIAL_INFO};
const std::vector<int> kNetQueries = {0x13F, 0x100 + QUERY_DEVICE_INFO, 0x100 + QUERY_SPECIAL_INFO};

TEST(ConnectDevices, EveryLinkKindWithTheEngineDialogues) {
    UseBuiltinResources(OrvixBuiltinResources());
    using boardsim::Fault;
    using boardsim::Front;
    const std::vector<std::string> cdmaLines = {"AT", "AT+CRM=129", std::string("ATDT ") + kPhone};
    const std::vector<std::string> modemLines = {"AT", "AT&N10", std::string("ATDT ") + kPhone};
    // The steps in the interface language (the Korean of the built-in texts).
    const std::string special = ReasonText(Reason::StepSpecialInfo), handshake = ReasonText(Reason::StepHandshake),
                      deviceInfo = ReasonText(Reason::StepDeviceInfo), dialModem = ReasonText(Reason::StepDialModem);
    const Case cases[] = {
        {"serial", Via::Serial, LINK_SERIAL, Front::Board, 0, 2, Fault::None, "", true, special, {}, {}, kSerialQueries},
        {"silent board", Via::Serial, LINK_SERIAL, Front::Board, 0, 2, Fault::Silence, "", false, handshake, {}, {}, {0x3F, 0x3F}},
        {"garbled reply", Via::Serial, LINK_SERIAL, Front::Board, 0, 2, Fault::WrongTrailer, "", false, deviceInfo, {}, {}, {0x3F, QUERY_DEVICE_INFO, QUERY_DEVICE_INFO}},
        {"multiplexer 2", Via::Serial, LINK_MULTIPLEXER, Front::Multiplexer, 2, 2, Fault::None, "", true, special, {}, {1}, kSerialQueries},
        {"multiplexer 3", Via::Serial, LINK_MULTIPLEXER, Front::Multiplexer, 3, 3, Fault::None, "", true, special, {}, {1}, kSerialQueries},
        {"multiplexer 3 of 2", Via::Serial, LINK_MULTIPLEXER, Front::Multiplexer, 3, 2, Fault::None, "", false, "RX1001 Count Search", {}, {}, {}},
        {"cdma", Via::Serial, LINK_CDMA, Front::Modem, 0, 2, Fault::None, "", true, special, cdmaLines, {}, kSerialQueries},
        {"modem", Via::Serial, LINK_MODEM, Front::Modem, 0, 2, Fault::None, "", true, special, modemLines, {}, kSerialQueries},
        {"modem says ERROR", Via::Serial, LINK_MODEM, Front::Modem, 0, 2, Fault::None, "ERROR", false, dialModem, {}, {}, {}},
        {"tcp", Via::Tcp, LINK_NETWORK, Front::Board, 0, 2, Fault::None, "", true, special, {}, {}, kNetQueries},
        {"udp", Via::Udp, LINK_NETWORK, Front::Board, 0, 2, Fault::None, "", true, special, {}, {}, kNetQueries},
        {"tcp garbled", Via::Tcp, LINK_NETWORK, Front::Board, 0, 2, Fault::WrongChecksum, "", false, handshake, {}, {}, {0x13F, 0x13F}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boardsim::Config cfg;
        cfg.front = c.front;
        cfg.devices = c.devices;
        cfg.fault = c.fault;
        cfg.modemReply = c.modemReply;
        // Only the silent board is waited out; every other one must be heard.
        TransferRig rig(cfg, c.via, METHOD_RESPONSE, c.fault == Fault::Silence ? kSilentTimeoutMs : kHeardTimeoutMs);
        CBoardProtocol& p = rig.frame.m_protocol;
        p.m_nLinkKind = c.kind;
        p.m_nDeviceCount = c.deviceCount;
        p.m_strPhoneNumber = kPhone;
        rig.frame.m_comm.m_nDsrPollMs = 1;
        rig.frame.m_comm.m_nDsrRisePollMs = 1;
        CEngineDialogues dialogues(p);

        ConnectOutcome out = RunConnect(rig.frame, {kTransferPort, 115200}, &dialogues);
        EXPECT_EQ(!out.failed, c.ok);
        ASSERT_FALSE(out.steps.empty());
        EXPECT_EQ(out.steps.back(), "1: " + c.lastStep);
        EXPECT_EQ(rig.ui.messages.size(), c.ok ? 0u : 1u);
        if (c.ok) EXPECT_EQ(p.m_deviceInfo.appVersion, cfg.appVersion);
        // The end of Connect leaves no Cancel behind for the next command.
        EXPECT_FALSE(p.m_bCancelRequested);
        EXPECT_FALSE(p.IsBusy());
        if (!c.atLines.empty()) EXPECT_EQ(rig.board->AtLines(), c.atLines);
        if (c.kind == LINK_MULTIPLEXER) EXPECT_EQ(rig.board->Selections(), c.selections);
        // An unanswered last request may still be on its way to the board.
        if (!c.requests.empty()) {
            Eventually([&] { return rig.board->Requests() == c.requests; });
            EXPECT_EQ(rig.board->Requests(), c.requests);
        }
        // CDMA hangs up after Connect; a dial-up call stays until Disconnect.
        EXPECT_FALSE(p.m_bCdmaConnected);
        EXPECT_EQ(p.m_bModemConnected, c.kind == LINK_MODEM && c.ok);

        // Disconnect waits for the modem to hang up only while a call is up.
        std::vector<int> pauses;
        p.m_sleep = [&](int ms) { pauses.push_back(ms); };
        DisconnectLink(rig.frame, &dialogues);
        EXPECT_EQ(pauses, c.kind == LINK_MODEM && c.ok ? std::vector<int>{1000} : std::vector<int>{});
        p.m_sleep = [](int) {};
        EXPECT_EQ(rig.frame.m_bLinkOpen, 0);
        EXPECT_FALSE(p.m_bModemConnected);
        EXPECT_FALSE(rig.frame.m_comm.IsOpen());
    }
}

} // namespace
