// Faulty boards: each fault ends the exchange as failed,
// within the reply time-out, with the records left as they were. Every
// case runs against the C++ simulated board and against the Python one.
#include "pty_harness.h"
#include "sim_board.h"

#include "orvix/link/link_frame.h"
#include "platform/testing/recording_ui.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace orvix;
using namespace linktest;
using namespace std::chrono_literals;

namespace {

constexpr int kPort = 11;
// A board that answers nothing is waited for this long; one whose reply
// must come to be told damaged from silent gets the wait a board is
// given in the field, so that a busy machine cannot turn its reply into
// silence.
constexpr int kSilentTimeoutMs = 400;
constexpr int kReplyTimeoutMs = 10000;

enum class Op { Handshake, Device, Settings, Special, Font, NoAccident, Departments, Storage, Format, Init };

// What the engine says it heard: nothing from a silent board, a damaged
// reply from one whose bytes came but made none; a line that closed is
// lost whatever came before, and not checked here.
enum class Word { Silence, Damaged, Lost };

struct FaultCase {
    const char* name;
    boardsim::Fault fault;
    const char* pyFault;
    int query;  // as the boards number them (0x100 + n: network)
    Op op;
    Word word;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

int RunOp(CBoardProtocol& p, Op op) {
    switch (op) {
    case Op::Handshake: return p.Handshake();
    case Op::Device: return p.ReadDeviceInfo();
    case Op::Settings: return p.ReadBoardSettings();
    case Op::Special: return p.ReadSpecialInfo();
    case Op::Font: return p.ReadFontInfo();
    case Op::NoAccident: return p.ReadNoAccident();
    case Op::Departments: return p.ReadDepartments();
    case Op::Storage: return p.ReadStorageTable();
    case Op::Format: return p.FormatStorage();
    case Op::Init: return p.InitBoard();
    }
    return -1;
}

struct Snapshot {
    std::vector<uint8_t> device, settings, special, noAccident, departments;
    StorageTable storage;
    explicit Snapshot(const CBoardProtocol& p)
        : device(p.m_deviceInfo.Encode()), settings(p.m_boardSettings.Encode()), special(p.m_specialInfo.Encode()),
          noAccident(p.m_noAccident.Encode()), departments(EncodeDepartmentTable(*p.m_pDepartments)),
          storage(p.m_storage) {}
    bool operator==(const Snapshot&) const = default;
};

// Records a board read earlier: recognisable, and a device record whose
// version makes the settings reply 116 bytes long.
void FillPrevious(CBoardProtocol& p) {
    boardsim::Config cfg;
    p.m_deviceInfo.Decode(boardsim::DeviceBytes(cfg));
    p.m_boardSettings.Decode(std::vector<uint8_t>(BoardSettings::kSize, 0xC3));
    p.m_specialInfo.Decode(std::vector<uint8_t>(SpecialInfo::kSize, 0xC4));
    p.m_noAccident.Decode(std::vector<uint8_t>(NoAccidentRecord::kSize, 0xC5));
    for (auto& d : *p.m_pDepartments) d.Decode(std::vector<uint8_t>(DepartmentRecord::kSize, 0xC6));
    p.m_storage.state = 9;
    p.m_storage.count = 2;
    p.m_storage.entries[0] = 77;
}

class FaultInjection : public ::testing::TestWithParam<std::tuple<FaultCase, bool>> {};

} // namespace

TEST_P(FaultInjection, FailsWithinTheTimeOutAndKeepsTheRecords) {
    const auto [fc, python] = GetParam();
    const bool network = fc.query >= 0x100;
    // The Python board answers no network storage query at all.
    const Word word = python && fc.query == 0x105 ? Word::Silence : fc.word;
    const int timeoutMs = word == Word::Silence ? kSilentTimeoutMs : kReplyTimeoutMs;
    test::RecordingUi ui;
    Pty pty;
    std::unique_ptr<boardsim::SimBoard> sim;
    std::unique_ptr<PyBoard> py;
    std::string path;
    if (python) {
        char q[16];
        std::snprintf(q, sizeof q, "0x%X", fc.query);
        py = std::make_unique<PyBoard>(std::vector<std::string>{"--fault", fc.pyFault, "--fault-query", q});
        ASSERT_TRUE(py->Running());
        path = py->Path();
    } else {
        boardsim::Config cfg;
        cfg.fault = fc.fault;
        cfg.faultQueries = {fc.query};
        sim = std::make_unique<boardsim::SimBoard>(pty.TakeMaster(), cfg);
        sim->Start();
        path = pty.path;
    }
    StreamNetLink net(path);
    {
        CLinkFrame frame;
        CBoardProtocol& p = frame.m_protocol;
        p.m_nReplyTimeoutMs = timeoutMs;
        p.m_nFormatTimeoutMs = timeoutMs;
        if (network) {
            p.m_nLinkKind = LINK_NETWORK;
            frame.SetNetLink(&net);
        } else {
            MapPort(kPort, path);
            frame.m_nComPort = kPort;
        }
        ASSERT_TRUE(frame.EnsureLinkOpen());
        FillPrevious(p);
        const Snapshot before(p);

        auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(RunOp(p, fc.op), 0);
        auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
        // Ended by the fault or one time-out, never left waiting: the
        // margin is a busy machine's, not the exchange's.
        EXPECT_LT(took.count(), timeoutMs + 5000);
        EXPECT_TRUE(Snapshot(p) == before);
        EXPECT_FALSE(p.IsBusy());
        if (word == Word::Silence) EXPECT_EQ(p.LastHeard(), Heard::Nothing);
        if (word == Word::Damaged) EXPECT_EQ(p.LastHeard(), Heard::Damaged);
        frame.CloseLink();
    }
    if (sim) sim->Stop();
}

namespace {
using F = boardsim::Fault;
const FaultCase kCases[] = {
    {"SilentHandshake", F::Silence, "silence", 0x3F, Op::Handshake, Word::Silence},
    {"SilentDevice", F::Silence, "silence", 1, Op::Device, Word::Silence},
    {"TruncatedDevice", F::Truncate, "truncate", 1, Op::Device, Word::Damaged},
    {"DeviceTrailer", F::WrongTrailer, "trailer", 1, Op::Device, Word::Damaged},
    {"DeviceHead", F::WrongHead, "head", 1, Op::Device, Word::Damaged},
    {"SettingsGarbage", F::GarbageBeforeHead, "garbage", 0, Op::Settings, Word::Damaged},
    {"SettingsShortLength", F::WrongLength, "length", 0, Op::Settings, Word::Damaged},
    {"SettingsClosed", F::CloseMidReply, "close", 0, Op::Settings, Word::Lost},
    {"SpecialTrailer", F::WrongTrailer, "trailer", 8, Op::Special, Word::Damaged},
    {"NoAccidentClosed", F::CloseMidReply, "close", 4, Op::NoAccident, Word::Lost},
    {"DepartmentsTruncated", F::Truncate, "truncate", 9, Op::Departments, Word::Damaged},
    {"StorageCount", F::WrongLength, "length", 5, Op::Storage, Word::Damaged},
    {"StorageTruncated", F::Truncate, "truncate", 5, Op::Storage, Word::Damaged},
    {"StorageTrailer", F::WrongTrailer, "trailer", 5, Op::Storage, Word::Damaged},
    {"FormatTrailer", F::WrongTrailer, "trailer", 6, Op::Format, Word::Damaged},
    {"InitHead", F::WrongHead, "head", 2, Op::Init, Word::Damaged},
    {"NetSilentHandshake", F::Silence, "silence", 0x13F, Op::Handshake, Word::Silence},
    {"NetDeviceChecksum", F::WrongChecksum, "checksum", 0x101, Op::Device, Word::Damaged},
    {"NetDeviceLength", F::WrongLength, "length", 0x101, Op::Device, Word::Damaged},
    {"NetSettingsTruncated", F::Truncate, "truncate", 0x100, Op::Settings, Word::Damaged},
    {"NetNoAccidentClosed", F::CloseMidReply, "close", 0x104, Op::NoAccident, Word::Lost},
    {"NetStorageCount", F::WrongLength, "length", 0x105, Op::Storage, Word::Damaged},
};
} // namespace

INSTANTIATE_TEST_SUITE_P(Boards, FaultInjection, ::testing::Combine(::testing::ValuesIn(kCases), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_Python" : "_Sim");
                         });
