// The modem and multiplexer dialogues against the simulated devices on a
// pseudo-terminal, and the one loop over the targets of a link.
#include "transfer_rig.h"

#include "orvix/link/for_each_target.h"

#include <gtest/gtest.h>

using namespace orvix;
using namespace linktest;

namespace {

// Called before rig.Open(), so the link kind is set by the time the link opens. It returns the rig
// it was given, which lets a test chain straight on to frame.m_protocol.
TransferRig& Prepare(TransferRig& rig, int kind) {
    CBoardProtocol& p = rig.frame.m_protocol;
    p.m_nLinkKind = kind;
    p.m_nBlockSize = 256;
    p.m_strPhoneNumber = "0101234567";
    rig.frame.m_comm.m_nDsrPollMs = 1;
    rig.frame.m_comm.m_nDsrRisePollMs = 1;
    return rig;
}

// The per-target work of a file transfer: header, file, end.
int SendFileTo(CBoardProtocol& p, const std::string& path, uint32_t size) {
    p.PrepareTransfer();
    // A failed begin and a failed file send both count as no reply, whatever their cause. A
    // refusal shows up through the answer to the end, which TargetResultOfEnd translates; the
    // refusing multiplexer device gets its TARGET_REFUSED that way.
    if (!p.BeginTransfer(size)) return TARGET_NO_REPLY;
    if (p.SendFile({}, path) != SEND_OK) return TARGET_NO_REPLY;
    return TargetResultOfEnd(p.EndTransfer());
}

} // namespace

TEST(Cdma, ARingBeforeTheOkIsSkippedAndTheCallIsHungUpAfter) {
    boardsim::Config cfg;
    cfg.front = boardsim::Front::Modem;
    cfg.callBeforeOk = true;
    TransferRig rig(cfg, Via::Serial, METHOD_RESPONSE, kHeardTimeoutMs);
    CBoardProtocol& p = Prepare(rig, LINK_CDMA).frame.m_protocol;
    ASSERT_TRUE(rig.Open());
    std::vector<uint8_t> file = Pattern(700, 4);
    TempFile tmp(file);
    TargetsReport r = ForEachTarget(rig.frame, {}, [&](const Target&) {
        return SendFileTo(p, tmp.path, static_cast<uint32_t>(file.size()));
    });
    EXPECT_TRUE(r.AllConfirmed());
    EXPECT_EQ(rig.board->StoredFile(), file);
    // The whole command list is compared, so a ring taken for a failed answer would show up as a
    // repeated AT or a second dial.
    EXPECT_EQ(rig.board->AtLines(), (std::vector<std::string>{"AT", "AT+CRM=129", "ATDT 0101234567"}));
    EXPECT_FALSE(p.m_bCdmaConnected) << "hung up after the last target";
}

TEST(DialUp, NoCarrierRedialsAndTheCallStaysUp) {
    boardsim::Config cfg;
    cfg.front = boardsim::Front::Modem;
    cfg.noCarrierDials = 1;
    TransferRig rig(cfg, Via::Serial, METHOD_RESPONSE, kHeardTimeoutMs);
    CBoardProtocol& p = Prepare(rig, LINK_MODEM).frame.m_protocol;
    ASSERT_TRUE(rig.Open());
    std::vector<int> pauses;
    // Records the pause in place of sleeping, so the two seconds before the redial cost no test
    // time and can be checked.
    p.m_sleep = [&](int ms) { pauses.push_back(ms); };
    EXPECT_EQ(p.DialModem(), 1);
    EXPECT_TRUE(p.m_bModemConnected);
    // One failed dial and one good one: DialModem starts over from AT and does not merely repeat
    // ATDT, which makes twice three lines.
    EXPECT_EQ(rig.board->AtLines(),
              (std::vector<std::string>{"AT", "AT&N10", "ATDT 0101234567", "AT", "AT&N10", "ATDT 0101234567"}));
    EXPECT_EQ(pauses, std::vector<int>{2000});
    EXPECT_EQ(p.DialModem(), 1) << "a call that is up is not dialled again";
    EXPECT_EQ(rig.board->AtLines().size(), 6u);
    p.HangUpModem();
    EXPECT_FALSE(p.m_bModemConnected);
}

TEST(Modem, RepliesAndNumbersThatDoNotFit) {
    // line is the number of reply characters ModemCommand should keep; 0 marks the rows whose
    // phone number has to be turned down before anything goes out. dial is the expected result of
    // the dial function for that kind.
    struct Case { int kind; std::string reply; std::string phone; int dial; size_t line; };
    const Case cases[] = {
        {LINK_CDMA, std::string(20, 'K'), "0101234567", 0, 17},   // cut after 17 characters
        {LINK_MODEM, std::string(200, 'K'), "0101234567", 0, 65},
        {LINK_MODEM, "OK", "010;ATH", 0, 0},                      // not a dial string: nothing is sent
        {LINK_CDMA, "OK", "01\r0", 0, 0},
    };
    for (const Case& c : cases) {
        boardsim::Config cfg;
        cfg.front = boardsim::Front::Modem;
        cfg.modemReply = c.reply;
        TransferRig rig(cfg, Via::Serial, METHOD_RESPONSE, 400);
        CBoardProtocol& p = Prepare(rig, c.kind).frame.m_protocol;
        p.m_strPhoneNumber = c.phone;
        ASSERT_TRUE(rig.Open());
        std::string reply;
        p.m_bExchangeActive = true;
        if (c.line > 0) {
            // The return value is the length kept, and the text has to match it: 17 of the 20
            // characters for CDMA, 65 of the 200 for the plain modem.
            EXPECT_EQ(p.ModemCommand("AT\r", reply, 2), static_cast<int>(c.line));
            EXPECT_EQ(reply, c.reply.substr(0, c.line));
        }
        int dial = c.kind == LINK_CDMA ? p.DialCdmaModem() : p.DialModem();
        EXPECT_EQ(dial, c.dial);
        // A dial normally opens with AT, so an empty list means the number was checked before the
        // first command and not just before ATDT.
        if (c.line == 0) EXPECT_TRUE(rig.board->AtLines().empty()) << c.phone;
    }
}

TEST(Multiplexer, EveryDeviceInTurnAlsoAfterARefusingOne) {
    boardsim::Config cfg;
    cfg.front = boardsim::Front::Multiplexer;
    cfg.devices = 3;
    cfg.refusingDevices = {2};
    TransferRig rig(cfg, Via::Serial, METHOD_RESPONSE, kHeardTimeoutMs);
    CBoardProtocol& p = Prepare(rig, LINK_MULTIPLEXER).frame.m_protocol;
    ASSERT_TRUE(rig.Open());
    // The search of the Connect command.
    ASSERT_EQ(p.AdapterAttention(), 1);
    p.m_nFoundDevices = p.CountDevices();
    ASSERT_EQ(p.m_nFoundDevices, 3);
    ASSERT_EQ(p.SelectDevice(1), 1);
    p.m_nCurrentDevice = 1;

    std::vector<uint8_t> file = Pattern(900, 8);
    TempFile tmp(file);
    std::vector<int> devices;
    TargetsReport r = ForEachTarget(rig.frame, {}, [&](const Target& t) {
        devices.push_back(t.device);
        return SendFileTo(p, tmp.path, static_cast<uint32_t>(file.size()));
    });
    EXPECT_EQ(devices, (std::vector<int>{1, 2, 3}));
    // The first entry stems from the SelectDevice(1) above. With m_nCurrentDevice at 1 the loop
    // does not select that device again, which would give 1, 1, 2, 3.
    EXPECT_EQ(rig.board->Selections(), (std::vector<int>{1, 2, 3}));
    ASSERT_EQ(r.outcomes.size(), 3u);
    EXPECT_EQ(r.outcomes[0].result, TARGET_CONFIRMED);
    // The default policy goes on past a refusal: device 2 is recorded as refused and device 3
    // still gets the file. A port that fails to open stops the loop under the same policy, as the
    // MultiPort test shows.
    EXPECT_EQ(r.outcomes[1].result, TARGET_REFUSED);
    EXPECT_EQ(r.outcomes[2].result, TARGET_CONFIRMED);
    EXPECT_FALSE(r.AllConfirmed());
    EXPECT_EQ(rig.board->StoredFile(1), file);
    EXPECT_TRUE(rig.board->StoredFile(2).empty());
    EXPECT_EQ(rig.board->StoredFile(3), file);
}

TEST(Multiplexer, DeviceCountsOtherThanOneDigitAreNone) {
    // A letter and a two-digit count both give 0, so 12 is neither read as twelve nor cut to 1.
    for (const char* reply : {"A", "12", ""}) {
        boardsim::Config cfg;
        cfg.front = boardsim::Front::Multiplexer;
        cfg.countReply = reply;
        if (!*reply) cfg.devices = 0;
        TransferRig rig(cfg, Via::Serial, METHOD_RESPONSE, 300);
        CBoardProtocol& p = Prepare(rig, LINK_MULTIPLEXER).frame.m_protocol;
        ASSERT_TRUE(rig.Open());
        EXPECT_EQ(p.CountDevices(), 0) << reply;
    }
}

TEST(ForEachTarget, MultiPortOpensEachPortAndAPortThatFailsStopsOrGoesOn) {
    test::RecordingUi ui;
    Pty a, b;
    boardsim::SimBoard boardA(a.TakeMaster(), {}), boardB(b.TakeMaster(), {});
    boardA.Start();
    boardB.Start();
    // Ports 21 and 23 lead to the two simulated boards. The path behind 22 does not exist, so
    // opening it fails between two ports that work.
    MapPort(21, a.path);
    MapPort(22, "/nonexistent/orvix-port");
    MapPort(23, b.path);
    CLinkFrame frame;
    CBoardProtocol& p = frame.m_protocol;
    p.m_nReplyTimeoutMs = kHeardTimeoutMs;
    p.m_nLinkKind = LINK_MULTIPORT;
    p.m_nPortCount = 3;
    p.m_portList[0] = 21;
    p.m_portList[1] = 22;
    p.m_portList[2] = 23;
    p.m_nBlockSize = 128;
    p.m_sleep = [](int) {};
    const std::vector<uint8_t> packet = {0x1F, 0x0F, 1, 0};
    auto work = [&](const Target&) { return SendBoardCommand(frame, packet); };

    TargetPolicy goOn;
    goOn.onPortFailure = OnTargetFailure::NextTarget;
    TargetsReport r = ForEachTarget(frame, goOn, work);
    ASSERT_EQ(r.outcomes.size(), 3u);
    EXPECT_EQ(r.outcomes[0].result, TARGET_CONFIRMED);
    EXPECT_EQ(r.outcomes[1].result, TARGET_LINK_FAILED);
    EXPECT_EQ(r.outcomes[2].result, TARGET_CONFIRMED);
    EXPECT_EQ(boardA.StoredFile(), packet);
    EXPECT_EQ(boardB.StoredFile(), packet);

    // The default policy stops at the failing port. The two outcomes are those of port 21 and of
    // the failed port 22; 23 is not tried.
    TargetsReport stop = ForEachTarget(frame, {}, work);
    EXPECT_TRUE(stop.linkFailed);
    EXPECT_EQ(stop.outcomes.size(), 2u);
    frame.CloseLink();
    boardA.Stop();
    boardB.Stop();
}
