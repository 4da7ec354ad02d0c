// External-information pushes to simulated boards over pseudo-terminals
// (one, three ports, a multiplexer) and loopback TCP, checked on the board.
#include "transfer_rig.h"

#include <algorithm>

#include "orvix/link/external_push.h"

using namespace orvix;
using linktest::TransferRig;
using linktest::Via;
using linktest::kHeardTimeoutMs;

namespace {

// Data of the newest download only: empty when there is none or when the newest is incomplete,
// even if an earlier one was whole. A caller comparing it with a non-empty frame so fails on a
// broken transfer too.
std::vector<uint8_t> Stored(boardsim::SimBoard& b, int device = 1) {
    auto d = b.Downloads(device);
    return d.empty() || !d.back().complete ? std::vector<uint8_t>{} : d.back().data;
}

// Fills just department 0, in step with deptCount 1. The tests push this block and also encode it
// with ExtBlockFrame for the expected bytes, so both sides start from the same values.
ExtNoAccidentBlock SampleBlock() {
    ExtNoAccidentBlock b;
    b.targetManHours = 240000;
    b.deptCount = 1;
    b.departments[0].id = 7;
    b.departments[0].targetDays = 300;
    return b;
}

} // namespace

TEST(ExternalPush, WeatherLinesInBitOrderAndFlagsCleared) {
    TransferRig rig({}, Via::Serial, METHOD_RESPONSE, kHeardTimeoutMs);
    ASSERT_TRUE(rig.Open());
    int busy = 0;
    ExternalValues v;
    // All three values are set but the flags are 5, binary 101, so the -40 in the middle must not
    // go out: the flags choose the lines, not the values.
    v.m_nTempC = 230;
    v.m_nTempF = -40;
    v.m_nHumidity = 550;
    v.m_nWeatherFlags = 5;
    EXPECT_EQ(PushExternalValues({rig.frame, busy}, v, 0, 1, EXT_KIND_TEXT), PUSH_DONE);
    EXPECT_EQ(rig.board->ValueLines(), (std::vector<std::string>{"<outc1> 230", "<outc3> 550"}));
    EXPECT_EQ(v.m_nWeatherFlags, 0u);
    // The caller's count and the protocol's flag must both be given back, since either one left
    // set makes the next push skip.
    EXPECT_EQ(busy, 0);
    EXPECT_FALSE(rig.frame.m_protocol.m_bExchangeActive);
    // Counter lines go only in counter mode.
    v.m_nCounterFlags = 7;
    v.m_nCounterTarget = 100;
    v.m_nCounterBegin = 231225;
    // A skip leaves the counter flags pending, which is why the same v can send its lines once the
    // mode is on.
    EXPECT_EQ(PushCounterLines({rig.frame, busy}, v), PUSH_SKIPPED);
    v.m_bCounterMode = 1;
    EXPECT_EQ(PushExternalValues({rig.frame, busy}, v, 0, 1, EXT_KIND_TEXT), PUSH_DONE);
    EXPECT_EQ(rig.board->ValueLines().back(), "<beginv> 231225");
    // The board's list keeps growing: 2 weather lines from before and 3 for counter flags 7. A
    // weather line sent twice would make it more.
    EXPECT_EQ(rig.board->ValueLines().size(), 5u);
}

TEST(ExternalPush, AnUnansweredLineEndsThePushAndKeepsTheLaterBits) {
    boardsim::Config c;
    c.lineAnswer = {'x', 'y'};  // bytes, but never the acknowledgement
    TransferRig rig(c, Via::Serial, METHOD_RESPONSE, kHeardTimeoutMs);
    ASSERT_TRUE(rig.Open());
    int busy = 0;
    ExternalValues v;
    // Flags 6 are bits 1 and 2. Bit 1 goes first and fails, bit 2 is never tried, and 6 - 2 leaves
    // 4.
    v.m_nWeatherFlags = 6;
    EXPECT_EQ(PushWeatherLines({rig.frame, busy}, v), PUSH_FAILED);
    EXPECT_EQ(rig.board->ValueLines().size(), 1u);
    EXPECT_EQ(v.m_nWeatherFlags, 4u);  // the sent one is cleared, the next is kept
    EXPECT_EQ(busy, 0);
}

TEST(ExternalPush, BlocksReachTheBoardWhole) {
    std::vector<PriceItem> three(3);
    // Only the middle item differs from the defaults, so items sent out of order or dropped show
    // up in the comparison.
    three[1].price = 118025;
    const ExtNoAccidentBlock block = SampleBlock();
    AirQualityBlock air;
    air.bytes[8] = '4';
    struct Case { const char* label; std::function<int(PushContext)> push; std::vector<uint8_t> frame; };
    // The lambdas hold the locals above by reference, which works because they run inside this
    // test. The empty table's frame is spelled out byte by byte; the others come from the frame
    // encoders, so those rows check delivery rather than layout.
    const Case cases[] = {
        {"empty price table", [](PushContext c) { return PushPriceTable(c, {}); }, {0x1F, 0x50, 0x00, 0x00}},
        {"price table of 3", [&](PushContext c) { return PushPriceTable(c, three); }, PriceTableFrame(three)},
        {"accident-free block", [&](PushContext c) { return PushNoAccidentBlock(c, block); }, ExtBlockFrame(block)},
        {"air block", [&](PushContext c) { return PushAirQualityBlock(c, air); }, AirBlockFrame(air)},
    };
    for (Via via : {Via::Serial, Via::Tcp}) {
        for (const auto& c : cases) {
            // A fresh rig for every case, so that a frame left by the case before cannot pass for
            // this one's.
            TransferRig rig({}, via, METHOD_RESPONSE, kHeardTimeoutMs);
            ASSERT_TRUE(rig.Open());
            int busy = 0;
            EXPECT_EQ(c.push({rig.frame, busy}), PUSH_DONE) << c.label;
            // The same frame arrives by different ways: as a completed download over serial, as a
            // single network data command over TCP. Each has its own record on the board.
            if (via == Via::Serial) {
                EXPECT_EQ(Stored(*rig.board), c.frame) << c.label;
            } else {
                EXPECT_EQ(rig.board->LastNetData(), c.frame) << c.label;
            }
        }
    }
    // A table longer than one network data command goes in transfer frames.
    TransferRig rig({}, Via::Tcp, METHOD_RESPONSE, kHeardTimeoutMs);
    rig.frame.m_protocol.m_deviceInfo.appVersion = boardsim::Config{}.appVersion;  // as Connect read it
    ASSERT_TRUE(rig.Open());
    int busy = 0;
    std::vector<PriceItem> many(200);
    // The change sits in the last of 200 items, so a table cut short between frames cannot compare
    // equal.
    many[199].diff = -7;
    EXPECT_EQ(PushPriceTable({rig.frame, busy}, many), PUSH_DONE);
    auto d = rig.board->Downloads();
    // Stops the test here, since back() on an empty list is undefined.
    ASSERT_FALSE(d.empty());
    EXPECT_TRUE(d.back().network);
    EXPECT_EQ(d.back().data, PriceTableFrame(many));
}

// One push must serve every target of the link: first three boards on ports of their own, then
// three devices behind one multiplexer. A target left out shows as an empty Stored.
TEST(ExternalPush, EveryPortAndEveryDeviceAfterItsOwnHandshake) {
    const ExtNoAccidentBlock block = SampleBlock();
    const auto frame = ExtBlockFrame(block);
    {
        TransferRig rig({}, Via::Serial, METHOD_RESPONSE, kHeardTimeoutMs);
        // Declared before the boards, so destroyed after them: each board works on the master end
        // taken from its terminal.
        std::vector<std::unique_ptr<linktest::Pty>> ptys;
        std::vector<std::unique_ptr<boardsim::SimBoard>> boards;
        CBoardProtocol& p = rig.frame.m_protocol;
        p.m_nLinkKind = LINK_MULTIPORT;
        p.m_nPortCount = 3;
        for (int i = 0; i < 3; ++i) {
            ptys.push_back(std::make_unique<linktest::Pty>());
            boards.push_back(std::make_unique<boardsim::SimBoard>(ptys.back()->TakeMaster(), boardsim::Config{}));
            boards.back()->Start();
            // Ports 21, 22 and 23 lead to the three terminals, and the port list names the same
            // numbers. Both are ready before Open, which needs them to find the boards.
            linktest::MapPort(21 + i, ptys.back()->path);
            p.m_portList[static_cast<size_t>(i)] = static_cast<uint32_t>(21 + i);
        }
        ASSERT_TRUE(rig.Open());
        int busy = 0;
        EXPECT_EQ(PushNoAccidentBlock({rig.frame, busy}, block), PUSH_DONE);
        for (auto& b : boards) {
            EXPECT_EQ(Stored(*b), frame);
            // Guards front() below, which needs at least one request.
            ASSERT_FALSE(b->Requests().empty());
            EXPECT_EQ(b->Requests().front(), 0x3F);  // the handshake first
        }
        // The link is closed while the boards still run and their terminals still exist; only then
        // are the boards stopped.
        rig.frame.CloseLink();
        for (auto& b : boards) b->Stop();
    }
    {
        boardsim::Config c;
        c.front = boardsim::Front::Multiplexer;
        c.devices = 3;
        TransferRig rig(c, Via::Serial, METHOD_RESPONSE, kHeardTimeoutMs);
        rig.frame.m_protocol.m_nLinkKind = LINK_MULTIPLEXER;
        // The protocol is told the device count directly, with no search, so it has to agree with
        // the 3 in the board's configuration.
        rig.frame.m_protocol.m_nFoundDevices = 3;
        ASSERT_TRUE(rig.Open());
        int busy = 0;
        EXPECT_EQ(PushNoAccidentBlock({rig.frame, busy}, block), PUSH_DONE);
        // Each device is selected once, in ascending order; a second selection or another order
        // fails.
        EXPECT_EQ(rig.board->Selections(), (std::vector<int>{1, 2, 3}));
        for (int dev = 1; dev <= 3; ++dev) EXPECT_EQ(Stored(*rig.board, dev), frame) << dev;
    }
}

TEST(ExternalPush, NothingGoesOutWhileAnotherExchangeRunsOrTheLinkIsClosed) {
    TransferRig rig({}, Via::Serial, METHOD_RESPONSE, kHeardTimeoutMs);
    ASSERT_TRUE(rig.Open());
    ExternalValues v;
    v.m_nWeatherFlags = 1;
    struct Case { int busy; bool exchange; bool open; };
    // One reason to skip per case: the caller's count, the protocol's flag, the closed link. The
    // closed link comes last because the rig is shared and nothing opens it again.
    for (const Case& c : {Case{1, false, true}, Case{0, true, true}, Case{0, false, false}}) {
        int busy = c.busy;
        rig.frame.m_protocol.m_bExchangeActive = c.exchange;
        if (!c.open) rig.frame.CloseLink();
        EXPECT_EQ(PushWeatherLines({rig.frame, busy}, v), PUSH_SKIPPED);
        // A skipped push must not touch the count or the flag, which belong to whoever holds the
        // link; clearing them would let another exchange in halfway.
        EXPECT_EQ(busy, c.busy);
        EXPECT_EQ(rig.frame.m_protocol.m_bExchangeActive, c.exchange);
        rig.frame.m_protocol.m_bExchangeActive = false;
    }
    // No request at all means that not even a handshake went out before the skip was decided.
    EXPECT_TRUE(rig.board->Requests().empty());
    EXPECT_TRUE(rig.board->ValueLines().empty());
    // The flag survives three skips, so the value is still due at the next push.
    EXPECT_EQ(v.m_nWeatherFlags, 1u);
}

// Runs the send once against a willing board and once against one that refuses the end of the
// download. The report may confirm only the first, and the busy count comes back to 0 in both.
TEST(ExternalPush, ModeSendConfirmsOnlyAStoredFrame) {
    for (bool refuse : {false, true}) {
        boardsim::Config c;
        if (refuse) c.fault = boardsim::Fault::RefuseEnd;
        TransferRig rig(c, Via::Serial, METHOD_RESPONSE, kHeardTimeoutMs);
        ASSERT_TRUE(rig.Open());
        int busy = 0;
        TargetsReport r = SendAppMode({rig.frame, busy}, 1);
        EXPECT_EQ(r.AllConfirmed(), !refuse);
        if (!refuse) {
            EXPECT_EQ(Stored(*rig.board), (std::vector<uint8_t>{0x1F, 0x78, 0x01}));
        }
        EXPECT_EQ(busy, 0);
    }
}

#include "orvix/link/external_report.h"
#include "platform/resources.h"
#include "resources/orvix_resources.h"

// The type the board reports decides the course: type 0 is stored with no download, type 2 is
// turned down, types 4 and 6 are sent a frame. The store callback may run only after success, and
// gets type and mode in one call.
TEST(ExternalModeSend, StoresTypeAndModeTogetherOnlyAfterSuccess) {
    // Comes before the table, whose expected texts are loaded from these resources.
    UseBuiltinResources(OrvixBuiltinResources());
    struct Case { uint16_t boardType; boardsim::Fault fault; std::vector<std::string> texts; bool stored; bool sent; };
    const Case cases[] = {
        {0, boardsim::Fault::None, {"Setting OK!"}, true, false},
        {2, boardsim::Fault::None, {kModeUnsupported}, false, false},
        {4, boardsim::Fault::None, {LoadResString(IDS_SEND_INFO_DONE)}, true, true},
        {6, boardsim::Fault::RefuseEnd, {LoadResString(IDS_SEND_INFO_FAILED)}, false, true},
    };
    for (const auto& c : cases) {
        boardsim::Config cfg;
        cfg.appType = c.boardType;
        cfg.fault = c.fault;
        // Ties the fault to one query, so the board still answers the others and RunModeSend can
        // learn its type.
        if (c.fault != boardsim::Fault::None) cfg.faultQueries = {0xA8};
        TransferRig rig(cfg, Via::Serial, METHOD_RESPONSE, kHeardTimeoutMs);
        ASSERT_TRUE(rig.Open());
        int busy = 0;
        std::vector<std::pair<int, int>> stores;
        int type = RunModeSend({rig.frame, busy}, 1, [&](int t, int m) { stores.emplace_back(t, m); });
        // The type is returned even when the mode was unsupported or the send failed; only a board
        // that never answers gives -1.
        EXPECT_EQ(type, c.boardType);
        std::vector<std::string> texts;
        for (const auto& m : rig.ui.messages) texts.push_back(m.text);
        // Comparing whole lists also proves that one message was shown, not several.
        EXPECT_EQ(texts, c.texts) << c.boardType;
        EXPECT_EQ(stores.size(), c.stored ? 1u : 0u) << c.boardType;
        if (c.stored) {
            EXPECT_EQ(stores[0], (std::pair<int, int>{c.boardType, 1}));
        }
        // For type 6 the download is on record though nothing was stored: the frame went out
        // before its end was refused.
        EXPECT_EQ(!rig.board->Downloads().empty(), c.sent) << c.boardType;
    }
    // A silent board: the first query's box, nothing stored.
    boardsim::Config silent;
    silent.fault = boardsim::Fault::Silence;
    // A silent board uses up the whole wait, so it is kept to 200 ms.
    TransferRig rig(silent, Via::Serial, METHOD_RESPONSE, 200);
    ASSERT_TRUE(rig.Open());
    int busy = 0;
    EXPECT_EQ(RunModeSend({rig.frame, busy}, 1, [](int, int) { FAIL(); }), -1);
    ASSERT_EQ(rig.ui.messages.size(), 1u);
    EXPECT_EQ(rig.ui.messages[0].text, kModeNoStatus);
}

TEST(ExternalTestLog, EnglishInterfaceShowsNoKorean) {
    ASSERT_TRUE(LoadResourceModule("Lang\\OrvixEng.dll"));
    ExternalValues v;
    v.m_extBlock.deptCount = 1;
    using L = std::vector<ExtLogLine>;
    EXPECT_EQ(ExternalTestLog(0, 0, "", v), (L{{LOG_ERROR, "Please enter the XML site."}}));
    EXPECT_EQ(ExternalTestLog(-1, 0, "http://x", v), (L{{LOG_ERROR, "'http://x'   The site cannot be found."}}));
    EXPECT_EQ(ExternalTestLog(-2, 0, "", v), (L{{LOG_ERROR, "The downloaded file could not be read."}}));
    // Three bytes make one direction: the three Korean syllables take 9 bytes, and "x!?" is read
    // as a fourth, unknown one, shown as E.
    EXPECT_EQ(WindDisplayText("남서북x!?"), "SWNE");
    // Every line of the two block reports, labels included.
    for (int type : {4, 6}) {
        const L log = ExternalTestLog(1, type, "", v);
        // A short log would let the loop below pass having checked little.
        ASSERT_GT(log.size(), 5u);
        EXPECT_EQ(log[0].text, "Found the site.");
        for (const ExtLogLine& line : log) {
            // Plain char may be signed, and then bytes from 0x80 up are negative and would count
            // as ASCII without the cast.
            const bool ascii = std::all_of(line.text.begin(), line.text.end(), [](char c) {
                return static_cast<unsigned char>(c) < 0x80;
            });
            // Units (micrograms, degrees) are symbols, not Korean.
            const bool unit = line.text.find("\xE3\x8E") != std::string::npos || line.text.find("\xE2\x84\x83") != std::string::npos;
            EXPECT_TRUE(ascii || unit) << type << ": " << line.text;
        }
    }
    // The chosen resources are shared by the whole process, so the built-in ones are put back for
    // the tests that follow.
    UseBuiltinResources(OrvixBuiltinResources());
}

TEST(ExternalTestLog, LinesOfEveryResultAndApplicationType) {
    UseBuiltinResources(OrvixBuiltinResources());
    ExternalValues v;
    v.m_nTempC = 230;
    v.m_nWeatherFlags = 1;
    const std::string sep(110, '-');
    using L = std::vector<ExtLogLine>;
    EXPECT_EQ(ExternalTestLog(0, 0, "", v), (L{{LOG_ERROR, "Xml 사이트를 입력하세요."}}));
    EXPECT_EQ(ExternalTestLog(-1, 0, "http://x", v), (L{{LOG_ERROR, "'http://x'   해당 사이트를 찾을 수 없습니다."}}));
    // A password in the address is never shown.
    EXPECT_EQ(ExternalTestLog(-1, 0, "http://ann:secret@h/x", v)[0].text, "'http://ann:***@h/x'   해당 사이트를 찾을 수 없습니다.");
    EXPECT_EQ(ExternalTestLog(-2, 0, "", v), (L{{LOG_ERROR, "임시 파일 분석에 실패하였습니다."}}));
    EXPECT_EQ(ExternalTestLog(1, 0, "", v),
              (L{{LOG_INFO, "Found a Xml Site."}, {LOG_TEXT, sep}, {LOG_INFO, "Centigrade\t\t: 23.0C"}, {LOG_TEXT, sep}}));
    v.m_bCounterMode = 1;
    v.m_nCounterFlags = 4;
    v.m_nCounterBegin = 231225;
    // Begin dates are packed as two digits each of year, month and day: 231225 becomes 2023.12.25.
    // Index 2 is the first value line, after the heading and the separator.
    EXPECT_EQ(ExternalTestLog(2, 0, "", v)[2].text, "Begin Date\t: 2023.12.25");
    v.m_extBlock.rateManHours = 9575;
    v.m_extBlock.deptCount = 1;
    v.m_extBlock.departments[0].rate = 9575;
    L log = ExternalTestLog(1, 4, "", v);
    // Rates are in hundredths of a percent, so 9575 reads 95.75.
    EXPECT_EQ(log[4].text, "무재해목표대비달성율\t\t: 95.75 %");
    EXPECT_EQ(log.back().text, sep);
    EXPECT_EQ(log[log.size() - 3].text, "현재달성율\t: 95.75 %");
    // The wind: south and west as they are, any other syllable as east.
    EXPECT_EQ(WindDisplayText("남서"), "남서");
    // Two whole syllables of three bytes give two directions; the lone byte at the end is dropped,
    // not read past.
    EXPECT_EQ(WindDisplayText("가나\xEB"), "동동");
    PriceItem p;
    p.name = "gold";
    p.price = 118025;
    p.diff = -250;
    p.decimals = 2;
    v.m_priceItems = {p};
    // The item's decimals scale the number but do not set the digits shown: 118025 / 100 is
    // printed as 1180.2500, and -250 / 100 as -2.5000.
    EXPECT_EQ(ExternalTestLog(3, 0, "", v)[2].text, "gold\t: 1180.2500 [  -2.5000 ]");
}

// The progress callback of SendBlocks stands in for the timer: it tries a push in the middle of
// the transfer, on the same link and with the same busy count.
TEST(ExternalPush, ATimerPushDuringATransferSendsNothingAndTheTransferCompletes) {
    TransferRig rig({}, Via::Serial, METHOD_RESPONSE, kHeardTimeoutMs);
    ASSERT_TRUE(rig.Open());
    CBoardProtocol& p = rig.frame.m_protocol;
    // Small blocks give the callback more chances: 4000 bytes at 256 each make 16 blocks.
    p.m_nBlockSize = 256;
    const std::vector<uint8_t> file = linktest::Pattern(4000, 26);
    int busy = 1;  // the transmit command holds it
    ExternalValues v;
    v.m_nWeatherFlags = 7;
    std::vector<int> pushes;
    p.SetBusy(true);
    ASSERT_EQ(p.BeginTransfer(static_cast<uint32_t>(file.size())), 1);
    int r = p.SendBlocks(file, BlockSenderPolicy::File(), [&](int w, long) {
        if (w != 0) pushes.push_back(PushExternalValues({rig.frame, busy}, v, 0, 1, EXT_KIND_TEXT));
    });
    EXPECT_EQ(r, SEND_OK);
    // Has to come before Stored, which returns nothing for a download that was not completed.
    EXPECT_EQ(p.EndTransfer(), END_STORED);
    EXPECT_EQ(Stored(*rig.board), file);
    // Without this, the loop below would pass even if no push had been tried.
    ASSERT_FALSE(pushes.empty());
    for (int result : pushes) EXPECT_EQ(result, PUSH_SKIPPED);
    EXPECT_TRUE(rig.board->ValueLines().empty());
    // All three bits are kept, so the values can still go out once the transfer is over.
    EXPECT_EQ(v.m_nWeatherFlags, 7u);
}
