// The protocol engine against the simulated board over a pseudo-terminal:
// every query for the board versions and models that change the records.
#include "pty_harness.h"
#include "sim_board.h"
#include "transfer_rig.h"

#include "orvix/link/link_frame.h"
#include "platform/resources.h"
#include "resources/orvix_resources.h"
#include "platform/testing/recording_ui.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

using namespace orvix;
using namespace linktest;
using namespace std::chrono_literals;

namespace {

constexpr int kPort = 9;

// Reads four bytes, lowest first, so 00 C2 01 00 gives 0x0001C200, which is 115200. The top byte
// is made unsigned before its shift because a byte of 0x80 or more moved up 24 bits does not fit a
// signed int. The caller must make sure that at + 3 lies inside the vector.
uint32_t Le32At(const std::vector<uint8_t>& v, size_t at) {
    return v[at] | (v[at + 1] << 8) | (v[at + 2] << 16) | (static_cast<uint32_t>(v[at + 3]) << 24);
}

// A board on the far end of a pseudo-terminal and the frame on this end.
struct Rig {
    test::RecordingUi ui;
    // Declared before net because net's initializer reads pty.path, and members are built in the
    // order they are declared.
    Pty pty;
    std::unique_ptr<boardsim::SimBoard> board;
    // Declared before frame, which is handed a pointer to it: members go in reverse order, so the
    // link outlives the frame that uses it.
    StreamNetLink net{""};
    CLinkFrame frame;
    boardsim::Config config;

    // Starts the board first and leaves the link closed, so a test can still change the port map
    // or the time-outs before EnsureLinkOpen or CheckBoardLink opens it. One value sets both the
    // reply and the format time-out.
    explicit Rig(boardsim::Config c, bool network = false, int timeoutMs = linktest::kHeardTimeoutMs) : net(pty.path), config(c) {
        board = std::make_unique<boardsim::SimBoard>(pty.TakeMaster(), c);
        board->Start();
        frame.m_protocol.m_nReplyTimeoutMs = timeoutMs;
        frame.m_protocol.m_nFormatTimeoutMs = timeoutMs;
        if (network) {
            // The network form runs over the same pseudo-terminal: StreamNetLink opens its path as
            // a port, so only the protocol's framing differs and no socket is needed.
            frame.m_protocol.m_nLinkKind = LINK_NETWORK;
            frame.SetNetLink(&net);
        } else {
            // The profile entry must exist before the link is opened, since the frame is told only
            // the port number and not the path.
            MapPort(kPort, pty.path);
            frame.m_nComPort = kPort;
        }
    }
    // The link closes while the board is still running; the members themselves are destroyed only
    // after this body.
    ~Rig() {
        frame.CloseLink();
        board->Stop();
    }
};

// Fills the whole record with 0xAA, a value that none of the expected defaults has, so a field
// that the next read forgets to set shows up in the comparison.
BoardSettings PreviousBoard() {
    BoardSettings s;
    s.Decode(std::vector<uint8_t>(BoardSettings::kSize, 0xAA));
    return s;
}

// settingsLength and specialLength are the bytes the board sends for that version and model. They
// can be shorter than the encoded record, and the test then checks what the client puts in the
// rest.
struct VersionCase {
    int16_t version;
    uint32_t model;
    size_t settingsLength;
    size_t specialLength;
};

class SerialQueries : public ::testing::TestWithParam<VersionCase> {};

} // namespace

// Runs each serial query once on one open link, comparing every decoded record with the bytes the
// simulated board builds from the same configuration. The order of the calls matters, because the
// last check compares the board's whole request log.
TEST_P(SerialQueries, EveryQueryReadsTheBoardsRecords) {
    const VersionCase vc = GetParam();
    boardsim::Config cfg;
    cfg.appVersion = vc.version;
    cfg.modelCode = vc.model;
    Rig rig(cfg);
    CBoardProtocol& p = rig.frame.m_protocol;
    ASSERT_TRUE(rig.frame.EnsureLinkOpen());

    EXPECT_EQ(p.Handshake(), 1);
    ASSERT_EQ(p.ReadDeviceInfo(), 1);
    EXPECT_EQ(p.m_deviceInfo.appVersion, vc.version);
    EXPECT_EQ(p.m_deviceInfo.modelCode, vc.model);
    EXPECT_EQ(p.m_deviceInfo.machineNumber, 1234567890u);
    EXPECT_EQ(p.m_deviceInfo.variant, 0x5A);
    // The field is expected only from version 204 on: 343 and 344 give 0x13, while 183 gives 0,
    // and so does model 0xDC05 at version 100.
    EXPECT_EQ(p.m_deviceInfo.capabilities, vc.version >= 204 ? 0x13 : 0);

    // The record of a board read before must leave no trace.
    p.m_boardSettings = PreviousBoard();
    ASSERT_EQ(p.ReadBoardSettings(), 1);
    const BoardSettings& s = p.m_boardSettings;
    // sim is the full record, whatever the version; the length checked below says how much of it
    // is really sent.
    auto sim = boardsim::SettingsBytes(cfg);
    auto got = s.Encode();
    const size_t len = vc.settingsLength;
    EXPECT_EQ(boardsim::SettingsLengthFor(cfg), len);
    EXPECT_EQ(s.PasswordText(), "sim4321");
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + 20, sim.begin()));
    // A model from 0xDC00 to 0xDCFF gets the full record whatever its version, so 0xDC05 at
    // version 100 is compared whole although its version alone would mean a short record.
    const bool dc = vc.model >= 0xDC00 && vc.model <= 0xDCFF;
    if (dc || vc.version >= 344) {
        EXPECT_EQ(got, sim);
    } else if (vc.version >= 183) {
        EXPECT_EQ(s.bootDelay, 0);
        got[110] = sim[110];
        EXPECT_EQ(got, sim);
    } else {
        // Short record: the tail is the defaults, never the earlier board's.
        EXPECT_EQ(s.norFlash, 0);
        EXPECT_EQ(s.bootDelay, 0);
        EXPECT_EQ(s.modem56k, 0);
        EXPECT_EQ(s.kept98, (std::array<uint8_t, 10>{}));
        EXPECT_EQ(s.kept111, (std::array<uint8_t, 5>{}));
        EXPECT_EQ(s.kept84, (std::array<uint8_t, 5>{}));
        EXPECT_EQ(s.blockLimit, 8);
        EXPECT_EQ(s.blockWidth, 16);
        EXPECT_EQ(s.blockCountY, 1);
        // The rate takes bytes 36 to 39. The 36-byte record of version 128 ends just before them,
        // so the default is expected; at 129 the record has 40 bytes and the board's own value
        // must come through.
        EXPECT_EQ(s.baudRate, vc.version <= 128 ? 115200u : Le32At(sim, 36));
        EXPECT_EQ(s.runMode, 0);
        EXPECT_EQ(s.moduleZeroPoint, 100);
        EXPECT_EQ(s.videoHue, 100);
        EXPECT_EQ(s.videoInput, 3);
        EXPECT_EQ(s.videoScale, 4);
        EXPECT_EQ(s.moduleBlue, 100);
        EXPECT_EQ(s.moduleExtra, 0);
        // The expected rectangle changes where the record grows, from 40 bytes at version 170 to
        // 76 bytes at 171.
        if (vc.version <= 170) {
            EXPECT_EQ((std::array<int, 4>{s.videoLeft, s.videoTop, s.videoRight, s.videoBottom}),
                      (std::array<int, 4>{10, 10, 90, 90}));
        } else {
            EXPECT_EQ((std::array<int, 4>{s.videoLeft, s.videoTop, s.videoRight, s.videoBottom}),
                      (std::array<int, 4>{0, 0, 712, 478}));
            EXPECT_EQ(s.kept52, (std::array<uint8_t, 4>{}));
        }
    }

    ASSERT_EQ(p.ReadSpecialInfo(), 1);
    auto special = boardsim::SpecialBytes(cfg);
    auto gotSpecial = p.m_specialInfo.Encode();
    // A 16-byte reply must leave the second half of the record at zero, so the expected bytes are
    // cleared from 16 on. The 32-byte replies of versions 357 and 400 are compared unchanged.
    if (vc.specialLength == 16) std::fill(special.begin() + 16, special.end(), 0);
    EXPECT_EQ(gotSpecial, special);

    ASSERT_EQ(p.ReadFontInfo(), 1);
    EXPECT_EQ(p.m_fontInfo.Encode(), boardsim::FontBytes());
    ASSERT_EQ(p.ReadNoAccident(), 1);
    EXPECT_EQ(p.m_noAccident.Encode(), boardsim::NoAccidentBytes());

    // A copy taken before the read: the reply fills entries 0 to 19 only, and the loop further
    // down checks that entries 20 to 31 kept what they held.
    auto before = *p.m_pDepartments;
    ASSERT_EQ(p.ReadDepartments(), 1);
    auto depts = boardsim::DepartmentBytes();
    // Entries are 64 bytes long, so offset 3 * 64 + 31 = 223 is the last byte of the name in entry
    // 3.
    depts[3 * 64 + 31] = 0;  // a name without a zero gets one
    std::vector<uint8_t> first20;
    for (size_t i = 0; i < 20; ++i) {
        auto e = (*p.m_pDepartments)[i].Encode();
        first20.insert(first20.end(), e.begin(), e.end());
    }
    EXPECT_EQ(first20, depts);
    for (size_t i = 20; i < 32; ++i) EXPECT_EQ((*p.m_pDepartments)[i], before[i]);

    ASSERT_EQ(p.ReadStorageTable(), 1);
    EXPECT_EQ(p.m_storage.state, 2);
    EXPECT_EQ(p.m_storage.totalKb, 4096u);
    EXPECT_EQ(p.m_storage.freeKb, 1000u);
    EXPECT_EQ(p.m_storage.thirdWord, 0x33u);
    // Asserted rather than expected, so that the three entries are not looked at when the count is
    // wrong.
    ASSERT_EQ(p.m_storage.count, 3);
    EXPECT_EQ((std::array<uint16_t, 3>{p.m_storage.entries[0], p.m_storage.entries[1], p.m_storage.entries[2]}),
              (std::array<uint16_t, 3>{1, 2, 7}));
    // The state goes from 2 to 3 without another table read, so the format call itself must update
    // m_storage.
    EXPECT_EQ(p.FormatStorage(), 1);
    EXPECT_EQ(p.m_storage.state, 3);
    EXPECT_EQ(p.InitBoard(), 1);
    EXPECT_FALSE(p.IsBusy());
    // One code per call, in the order made above: 0x3F is the handshake, 1 the device info, 0 the
    // board settings, and so on to 2 for the init. An extra or repeated query would lengthen the
    // list and fail here.
    EXPECT_EQ(rig.board->Requests(), (std::vector<int>{0x3F, 1, 0, 8, 3, 4, 9, 5, 6, 2}));
}

// The versions stand in pairs on both sides of a change: 128 and 129, 170 and 171, 343 and 344.
// Keep both of a pair when adding cases, or a limit that is off by one goes unnoticed.
INSTANTIATE_TEST_SUITE_P(Versions, SerialQueries,
                         ::testing::Values(VersionCase{128, 0xB000, 36, 16}, VersionCase{129, 0xB000, 40, 16},
                                           VersionCase{170, 0xB000, 40, 16}, VersionCase{171, 0xB000, 76, 16},
                                           VersionCase{175, 0xB000, 76, 16}, VersionCase{183, 0xB000, 116, 16},
                                           VersionCase{343, 0xB000, 116, 16}, VersionCase{344, 0xB000, 116, 16},
                                           VersionCase{357, 0xB000, 116, 32}, VersionCase{100, 0xDC05, 116, 16},
                                           VersionCase{400, 0xDC10, 116, 32}),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores and must
                             // differ within the suite; version 100 with model 0xDC05 becomes
                             // v100_modelDC05.
                             char name[32];
                             std::snprintf(name, sizeof name, "v%d_model%X", info.param.version, info.param.model);
                             return std::string(name);
                         });

TEST(NetworkQueries, EveryNetworkFormReadsTheBoardsRecords) {
    // The two versions on either side of the change in byte 110, the only difference expected
    // between them here besides the version itself.
    for (int16_t version : {343, 344}) {
        SCOPED_TRACE(version);
        boardsim::Config cfg;
        cfg.appVersion = version;
        Rig rig(cfg, true);
        CBoardProtocol& p = rig.frame.m_protocol;
        ASSERT_TRUE(rig.frame.EnsureLinkOpen());
        EXPECT_EQ(p.Handshake(), 1);
        EXPECT_EQ(p.NetHandshakeQuick(), 1);
        ASSERT_EQ(p.ReadDeviceInfo(), 1);
        EXPECT_EQ(p.m_deviceInfo.appVersion, version);
        p.m_boardSettings = PreviousBoard();
        ASSERT_EQ(p.ReadBoardSettings(), 1);
        auto sim = boardsim::SettingsBytes(cfg);
        // Below 344 byte 110 must read as 0 over the network too. Here the expected record is
        // altered, so this also checks that the 0xAA of the previous board is gone.
        if (version < 344) sim[110] = 0;
        EXPECT_EQ(p.m_boardSettings.Encode(), sim);
        ASSERT_EQ(p.ReadSpecialInfo(), 1);
        // Compared without clearing the second half: the network reply brings the whole record at
        // 343, where the serial one stops at 16 bytes.
        EXPECT_EQ(p.m_specialInfo.Encode(), boardsim::SpecialBytes(cfg));
        ASSERT_EQ(p.ReadFontInfo(), 1);
        EXPECT_EQ(p.m_fontInfo.Encode(), boardsim::FontBytes());
        ASSERT_EQ(p.ReadNoAccident(), 1);
        EXPECT_EQ(p.m_noAccident.Encode(), boardsim::NoAccidentBytes());
        ASSERT_EQ(p.ReadStorageTable(), 1);
        EXPECT_EQ(p.m_storage.state, 2);
        EXPECT_EQ(p.m_storage.count, 3);
        EXPECT_EQ(p.m_storage.entries[2], 7);
        EXPECT_EQ(p.InitBoard(), 1);
        const std::vector<uint8_t> clock = {0x1F, 0x02, 25, 3, 15, 10, 30, 0, 0, 0};
        EXPECT_EQ(p.SendNetData(clock.data(), static_cast<int>(clock.size())), 1);
        EXPECT_EQ(rig.board->LastNetData(), clock);
        // One byte over the limit must be refused with -1 before anything is sent, which the
        // single 0x200 in the request log confirms.
        std::vector<uint8_t> tooBig(NET_DATA_MAX + 1, 1);
        EXPECT_EQ(p.SendNetData(tooBig.data(), static_cast<int>(tooBig.size())), -1);
        // The network codes are the serial ones plus 0x100, so 0x3F is logged as 0x13F and 5 as
        // 0x105. Both handshake forms log 0x13F, and 0x200 is the data send.
        EXPECT_EQ(rig.board->Requests(),
                  (std::vector<int>{0x13F, 0x13F, 0x101, 0x100, 0x108, 0x103, 0x104, 0x105, 0x102, 0x200}));
    }
}

TEST(SimplexMethod, ReadsNothingBackAndLeavesAnEmptyStorageTable) {
    boardsim::Config cfg;
    Rig rig(cfg);
    CBoardProtocol& p = rig.frame.m_protocol;
    ASSERT_TRUE(rig.frame.EnsureLinkOpen());
    // Fills the table while replies are still read, so that the empty table expected later cannot
    // be one that was never filled.
    ASSERT_EQ(p.ReadStorageTable(), 1);  // the previous board's table
    ASSERT_EQ(p.ReadDeviceInfo(), 1);
    auto device = p.m_deviceInfo;
    // Switched on the open link, after two answered queries; those two are the 5 and the 1 at the
    // start of the request log.
    p.m_nTransferMethod = METHOD_SIMPLEX;
    EXPECT_EQ(p.Handshake(), 1);
    // A marker the board would never report here: the read must return 1 and still leave it alone,
    // as no reply is taken in this method.
    p.m_deviceInfo.appVersion = 42;
    EXPECT_EQ(p.ReadDeviceInfo(), 1);
    EXPECT_EQ(p.m_deviceInfo.appVersion, 42);
    EXPECT_EQ(p.ReadStorageTable(), 1);
    EXPECT_EQ(p.m_storage, StorageTable{});
    EXPECT_EQ(p.FormatStorage(), 1);
    EXPECT_EQ(p.InitBoard(), 1);
    // Only the init query went out in simplex.
    auto until = std::chrono::steady_clock::now() + 10s;
    while (rig.board->Requests().size() < 3 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(1ms);
    // The handshake, device info, table and format calls made in simplex add nothing; only the
    // init, 2, follows the first two.
    EXPECT_EQ(rig.board->Requests(), (std::vector<int>{5, 1, 2}));
    (void)device;
}

TEST(Cancel, SetBusyEndsTheWaitWithinOnePoll) {
    boardsim::Config cfg;
    cfg.fault = boardsim::Fault::Silence;
    // The 10-second time-out is far above the 5 seconds allowed below, so a read that ends in time
    // can only have ended through the cancel.
    Rig rig(cfg, false, 10000);
    CBoardProtocol& p = rig.frame.m_protocol;
    ASSERT_TRUE(rig.frame.EnsureLinkOpen());
    long pumpsAtCancel = -1;
    rig.ui.onPump = [&] {
        // Cancels once, and only after the pump count has reached 20, so the wait is well under
        // way. If the count is 20 at the cancel it must still be 20 when the read returns.
        if (pumpsAtCancel < 0 && rig.ui.pumps >= 20) {
            p.SetBusy(false);  // what a Cancel button does
            pumpsAtCancel = rig.ui.pumps;
        }
    };
    p.m_deviceInfo.appVersion = 77;
    auto t0 = std::chrono::steady_clock::now();
    // A cancelled read returns 0, not 1, and leaves the earlier record as it was, which the marker
    // 77 shows.
    EXPECT_EQ(p.ReadDeviceInfo(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s);  // the time-out is 10 s
    EXPECT_EQ(rig.ui.pumps, pumpsAtCancel);  // no poll after the cancelling one
    EXPECT_EQ(p.m_deviceInfo.appVersion, 77);
    EXPECT_FALSE(p.IsBusy());
}

TEST(GarbageBeforeHead, IsSkippedWhereTheQuerySyncs) {
    boardsim::Config cfg;
    cfg.fault = boardsim::Fault::GarbageBeforeHead;
    // Only the device info and storage table replies get the garbage. A right machine number shows
    // that decoding began at the true head and not at the first byte that came in.
    cfg.faultQueries = {1, 5};
    Rig rig(cfg);
    ASSERT_TRUE(rig.frame.EnsureLinkOpen());
    EXPECT_EQ(rig.frame.m_protocol.ReadDeviceInfo(), 1);
    EXPECT_EQ(rig.frame.m_protocol.m_deviceInfo.machineNumber, 1234567890u);
    EXPECT_EQ(rig.frame.m_protocol.ReadStorageTable(), 1);
}

namespace {
// query is the request code that gets the fault and step is the number CheckBoardLink must return
// for it. With Fault::None the failure comes from a port that cannot be opened.
struct StepCase {
    boardsim::Fault fault;
    int query;
    int step;
    bool damaged = false;  // the reply came garbled: the box adds its word
};
class FailureBoxes : public ::testing::TestWithParam<StepCase> {};
} // namespace

TEST_P(FailureBoxes, NameTheStepThatFailed) {
    const StepCase sc = GetParam();
    UseBuiltinResources(OrvixBuiltinResources());
    boardsim::Config cfg;
    cfg.fault = sc.fault;
    cfg.faultQueries = {sc.query};
    // The steps before the failing one must still pass on a loaded machine:
    // they are heard, and only the silent step waits the short time-out.
    const bool silent = sc.fault == boardsim::Fault::Silence;
    Rig rig(cfg, false, silent && sc.query == 0x3F ? linktest::kSilentTimeoutMs : linktest::kHeardTimeoutMs);
    if (silent && sc.query != 0x3F) {
        // The handshake is recorded before its reply goes, and the wait
        // pumps between that reply's bytes: the next wait is the short one.
        rig.ui.onPump = [&rig] {
            // The log is looked up on each pump. Once the handshake is in it the same short value
            // is set again and again, which changes nothing further.
            const std::vector<int> asked = rig.board->Requests();
            if (std::find(asked.begin(), asked.end(), 0x3F) != asked.end())
                rig.frame.m_protocol.m_nReplyTimeoutMs = linktest::kSilentTimeoutMs;
        };
    }
    // Replaces the entry the Rig constructor wrote. It has to happen before CheckBoardLink, which
    // opens the link itself.
    if (sc.step == STEP_LINK) MapPort(kPort, "/nonexistent/tty");
    EXPECT_EQ(rig.frame.CheckBoardLink(true), sc.step);
    ASSERT_FALSE(rig.ui.messages.empty());
    const auto& box = rig.ui.messages.back();
    EXPECT_EQ(box.caption, "통신 에러 : " + std::to_string(sc.step));
    // A board that answered garbage is not said to be silent, nor is the
    // cable blamed for it: its first line says it answered.
    EXPECT_EQ(box.text, sc.damaged ? std::string("전광판이 응답했지만 그 응답이 손상되어 읽을 수 없습니다. 다시 시도하세요."
                                                 "\n\n전광판 응답이 손상됨")
                                   : std::string("전광판에서 응답이 없습니다.연결케이블을 확인하세요."));
    EXPECT_EQ(box.icon, MsgIcon::Error);
    // The board's password is part of the settings record, so no box may show it, not even when
    // that record arrived damaged.
    for (const auto& m : rig.ui.messages) {
        EXPECT_EQ(m.text.find("sim4321"), std::string::npos);
        EXPECT_EQ(m.caption.find("sim4321"), std::string::npos);
    }
}

// The test names are built from the step number alone, so two cases with the same step would
// clash.
INSTANTIATE_TEST_SUITE_P(Steps, FailureBoxes,
                         ::testing::Values(StepCase{boardsim::Fault::None, 0, STEP_LINK},
                                           StepCase{boardsim::Fault::Silence, 0x3F, STEP_HANDSHAKE},
                                           StepCase{boardsim::Fault::Silence, 1, STEP_DEVICE_INFO},
                                           StepCase{boardsim::Fault::WrongTrailer, 0, STEP_BOARD_SETTINGS, true}),
                         [](const auto& info) { return "step" + std::to_string(info.param.step); });

TEST(FailureBoxes, AllStepsPassingShowsNothing) {
    boardsim::Config cfg;
    Rig rig(cfg);
    // -1 means that no step failed; it cannot be 0 or more, as those values can name a step.
    EXPECT_EQ(rig.frame.CheckBoardLink(true), -1);
    EXPECT_TRUE(rig.ui.messages.empty());
}

TEST(Crc16, SimulatedBoardPythonAndClientAgree) {
    const std::vector<uint8_t> check = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    // 0x31C3 is the published check value of CRC-16/XMODEM for the digits 1 to 9, so the two C++
    // versions cannot agree merely by sharing an error.
    EXPECT_EQ(boardsim::Crc16Xmodem(check.data(), check.size()), 0x31C3);
    EXPECT_EQ(CBoardProtocol::Crc16(check.data(), check.size()), 0x31C3);
    std::vector<uint8_t> data(1000);
    uint32_t x = 12345;
    // A generator with a fixed start gives the same 1000 bytes on every run. The unsigned product
    // wraps by design, and bits 16 to 23 are used because the lowest bits of such a generator
    // repeat quickly.
    for (auto& b : data) { x = x * 1103515245 + 12345; b = static_cast<uint8_t>(x >> 16); }
    uint16_t crc = CBoardProtocol::Crc16(data.data(), data.size());
    EXPECT_EQ(crc, boardsim::Crc16Xmodem(data.data(), data.size()));
    char hex[8];
    std::snprintf(hex, sizeof hex, "%04X", crc);
    // The script's answer is compared as text, so it must print four upper-case digits with
    // leading zeros.
    EXPECT_EQ(PyBoard::Crc(data), hex);
}

TEST(PythonBoard, AnswersEveryQueryLikeTheSimulatedBoard) {
    struct { int16_t version; uint32_t model; } cases[] = {{128, 0xB000}, {175, 0xB000}, {344, 0xB000}, {100, 0xDC05}};
    for (auto c : cases) {
        SCOPED_TRACE(c.version);
        char model[16];
        std::snprintf(model, sizeof model, "0x%X", c.model);
        PyBoard py({"--version", std::to_string(c.version), "--model", model});
        ASSERT_TRUE(py.Running());
        boardsim::Config cfg;
        cfg.appVersion = c.version;
        cfg.modelCode = c.model;
        test::RecordingUi ui;
        MapPort(kPort, py.Path());
        CLinkFrame frame;
        frame.m_nComPort = kPort;
        CBoardProtocol& p = frame.m_protocol;
        p.m_nReplyTimeoutMs = linktest::kHeardTimeoutMs;
        // CheckBoardLink also reads the device info and the board settings, which is why both
        // records are compared below without a read of their own.
        ASSERT_EQ(frame.CheckBoardLink(true), -1);
        auto expectDevice = boardsim::DeviceBytes(cfg);
        // The expected record passes through the client's own Decode and Complete, so what is
        // compared is the script's bytes against the simulated board's.
        DeviceInfo d;
        d.Decode(expectDevice);
        d.Complete();
        EXPECT_EQ(p.m_deviceInfo, d);
        const size_t len = boardsim::SettingsLengthFor(cfg);
        auto got = p.m_boardSettings.Encode();
        auto sim = boardsim::SettingsBytes(cfg);
        // 36 bytes is the shortest settings record, so this part can be compared raw in every
        // case. The rest depends on the version and is checked through SettingsFromSerialReply,
        // given only the len bytes that are sent.
        EXPECT_TRUE(std::equal(got.begin(), got.begin() + 36, sim.begin()));
        EXPECT_EQ(SettingsFromSerialReply(std::span(sim).first(len), c.version, c.model), p.m_boardSettings);
        ASSERT_EQ(p.ReadSpecialInfo(), 1);
        auto special = boardsim::SpecialBytes(cfg);  // versions below 357 send 16 bytes
        EXPECT_EQ(p.m_specialInfo, SpecialInfoFromReply(std::span(special).first(16)));
        ASSERT_EQ(p.ReadFontInfo(), 1);
        EXPECT_EQ(p.m_fontInfo.Encode(), boardsim::FontBytes());
        ASSERT_EQ(p.ReadNoAccident(), 1);
        EXPECT_EQ(p.m_noAccident.Encode(), boardsim::NoAccidentBytes());
        ASSERT_EQ(p.ReadDepartments(), 1);
        EXPECT_EQ((*p.m_pDepartments)[3].name[31], 0);
        EXPECT_EQ((*p.m_pDepartments)[19].target, 1900);
        ASSERT_EQ(p.ReadStorageTable(), 1);
        EXPECT_EQ(p.m_storage.count, 3);
        EXPECT_EQ(p.m_storage.entries[2], 7);
        EXPECT_EQ(p.FormatStorage(), 1);
        EXPECT_EQ(p.m_storage.state, 3);
        EXPECT_EQ(p.InitBoard(), 1);
        EXPECT_TRUE(ui.messages.empty());
        frame.CloseLink();
    }
}

// The largest table a board sends (2048 files: a 4120-byte reply) is more
// than the receive ring holds at once; it must still be read whole when it
// arrives faster than the exchange takes it.
TEST(StorageTableReply, LargestTableIsReadWhole) {
    for (bool network : {false, true}) {
        SCOPED_TRACE(network ? "network" : "serial");
        boardsim::Config cfg;
        cfg.files.clear();
        // Each entry is its index plus 24, so a lost or doubled byte in the reply shifts the
        // values after it and shows in the last entry, 24 + 2048 - 1 = 2071.
        for (int i = 0; i < STORAGE_MAX_ENTRIES; ++i) cfg.files.push_back(static_cast<uint16_t>(24 + i));
        Rig rig(cfg, network);
        CBoardProtocol& p = rig.frame.m_protocol;
        ASSERT_TRUE(rig.frame.EnsureLinkOpen());
        // Repeated on the same link, because bytes left over from one long reply would spoil the
        // next.
        for (int round = 0; round < 3; ++round) {
            ASSERT_EQ(p.ReadStorageTable(), 1) << "round " << round;
            ASSERT_EQ(p.m_storage.count, STORAGE_MAX_ENTRIES);
            EXPECT_EQ(p.m_storage.entries[0], 24);
            EXPECT_EQ(p.m_storage.entries[STORAGE_MAX_ENTRIES - 1], 24 + STORAGE_MAX_ENTRIES - 1);
        }
    }
}
