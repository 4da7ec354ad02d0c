// One silence, one word: a board that stores the data but never answers the
// end, and one that falls silent in the middle of the data, over a
// pseudo-terminal, loopback TCP and UDP and a multiplexer, for every way a
// scenario goes to a board (one container, 32 KB chunks, item files, the
// registered send, the developer tool's send of a file). Every way says "no
// reply from the board", a multiplexer
// goes on to no other device, and no way waits longer than the board's
// silence allows: one reply time-out for the end, three in the data, with
// a busy machine's margin. The waits are timed from the board's first
// unanswered request, so that how long the data before it take on a busy
// machine is no part of the bound.
#include "board_test_util.h"
#include "transfer_rig.h"

#include "orvix/compiler/registered_send.h"
#include "orvix/compiler/transmit_scenario.h"
#include "orvix/link/file_send.h"
#include "platform/file_io.h"
#include "platform/reasons.h"
#include "platform/resources.h"
#include "resources/orvix_resources.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <ostream>
#include <string>

using namespace orvix;
using namespace linktest;

namespace {

enum class Road { Serial, Tcp, Udp, Multiplexer };
enum class Way { Single, Chunks, ItemFiles, Registered, Send };
enum class Silence { AtTheEnd, MidData };

struct RoadCase {
    Road road;
    Way way;
    Silence silence;
};

const char* Name(Road r) {
    switch (r) {
    case Road::Serial: return "Serial";
    case Road::Tcp: return "Tcp";
    case Road::Udp: return "Udp";
    case Road::Multiplexer: return "Multiplexer";
    }
    return "";
}
const char* Name(Way w) {
    switch (w) {
    case Way::Single: return "Single";
    case Way::Chunks: return "Chunks";
    case Way::ItemFiles: return "ItemFiles";
    case Way::Registered: return "Registered";
    case Way::Send: return "Send";
    }
    return "";
}

// Every road with every way; the registered send speaks the serial
// download only.
std::vector<RoadCase> AllRoads() {
    std::vector<RoadCase> out;
    for (Silence s : {Silence::AtTheEnd, Silence::MidData})
        for (Road r : {Road::Serial, Road::Tcp, Road::Udp, Road::Multiplexer})
            for (Way w : {Way::Single, Way::Chunks, Way::ItemFiles, Way::Registered, Way::Send})
                if (!(w == Way::Registered && (r == Road::Tcp || r == Road::Udp))) out.push_back({r, w, s});
    return out;
}

constexpr int kTimeoutMs = 1000;
// What a busy machine may add to the sender's waits: its turns at the
// processor, not a wait of its own. Far less than the field's reply
// time-out, so a sender that waited with that instead still fails.
constexpr double kBusyMarginSeconds = 5.0;
// The board falls silent this far into its downloads: inside the first
// file, past its first blocks.
constexpr long kSilentAfter = 1000;
constexpr int kDevices = 3;

void PrintTo(const RoadCase& k, std::ostream* os) {
    *os << (k.silence == Silence::AtTheEnd ? "end unanswered" : "silent mid-data") << ", " << Name(k.road) << ", "
        << Name(k.way);
}

class SilentBoard : public ::testing::TestWithParam<RoadCase> {};

// Scenario 1 of a list, its source in `folder`, and the build record that
// makes a pack at its place current for a board of `imageFormat`: a send
// goes straight to that pack. The caller writes the pack, then the record.
struct CurrentRegistered {
    CDirectScenarioList list;
    RegisteredSendJob job;
    RegisteredPackPaths paths;
    std::string record;  // what paths.record is to hold
};

void MakeCurrentRegistered(const std::string& folder, int imageFormat, CurrentRegistered& out) {
    const std::string source = folder + "Show.orx";
    ASSERT_TRUE(WriteFileAtomic(source, std::string("scenario")));
    out.list.m_entries.push_back({1, 0, "d", source, FileModifiedText(source)});
    out.job.workFolder = folder;
    out.job.pack = InProcessPacker();
    out.paths = PackPathsOf(folder, 1);
    RegisteredBuild build;
    build.source = source;
    build.sourceTime = FileModifiedText(source);
    build.imageFormat = imageFormat;
    build.panelX = out.job.env.settings.PANELX;
    build.panelY = out.job.env.settings.PANELY;
    build.moduleX = out.job.env.settings.MODULEX;
    build.moduleY = out.job.env.settings.MODULEY;
    out.record = FormatRegisteredBuild(build);
}

} // namespace

TEST_P(SilentBoard, SaysNoReplyAndEndsWithinTheTimeOut) {
    const RoadCase& k = GetParam();
    UseBuiltinResources(OrvixBuiltinResources());
    boardsim::Config cfg;
    cfg.norFlash = 0;
    cfg.imageFormat = 16;
    cfg.capabilities = k.way == Way::ItemFiles ? 0x02 : 0x01;
    if (k.way == Way::Chunks) {
        cfg.modelCode = 0xDC10;
        cfg.capabilities = 0x30;
    }
    if (k.silence == Silence::AtTheEnd) {
        // The data is stored; the end (and the stored notice after it) is
        // never answered.
        cfg.fault = boardsim::Fault::Silence;
        cfg.faultQueries = {0xA8, 0xA9, 0x11D};
    } else {
        cfg.silentAfterBytes = kSilentAfter;
        cfg.silentAfterDevices = {1};
    }
    if (k.road == Road::Multiplexer) {
        cfg.front = boardsim::Front::Multiplexer;
        cfg.devices = kDevices;
    }
    const Via via = k.road == Road::Tcp ? Via::Tcp : k.road == Road::Udp ? Via::Udp : Via::Serial;
    TransferRig rig(cfg, via, METHOD_RESPONSE, kHeardTimeoutMs);
    CBoardProtocol& p = rig.frame.m_protocol;
    p.m_nBlockSize = 256;
    rig.frame.m_comm.m_nDsrPollMs = 1;
    rig.frame.m_comm.m_nDsrRisePollMs = 1;
    rig.frame.m_nBaudRate = 115200;
    if (k.road == Road::Multiplexer) ASSERT_TRUE(rig.OpenMultiplexer(kDevices, 1));
    else ASSERT_TRUE(rig.Open());
    ASSERT_EQ(p.ReadDeviceInfo(), 1);
    ASSERT_EQ(p.ReadBoardSettings(), 1);
    // The set-up above needs its replies; the send is where the board falls
    // silent, and its waits are what the test times.
    rig.ReplyTimeouts(kTimeoutMs);

    TempFolder dir("orvix-silent-");
    ASSERT_FALSE(dir.path.empty());
    const std::string folder = dir.path + "/";
    // A packed container of a few blocks: only a whole one is sent.
    const std::string pack = folder + "Orvix.kzp";
    const std::vector<uint8_t> data = orvix::test::PutPackedContainer(pack, Pattern(5000, 17));
    ASSERT_FALSE(data.empty());

    int result = TARGET_CONFIRMED;
    std::string text;  // what the user is told
    SendReport report;
    std::chrono::steady_clock::time_point ended;
    switch (k.way) {
    case Way::Single: {
        SingleSendOptions o;
        o.packPath = pack;
        o.deleteFirst = false;
        report = SendSingleContainer(rig.frame, o);
        break;
    }
    case Way::Chunks: {
        ChunkSendOptions o;
        o.containerPath = folder + "Orvix.rs1";
        ASSERT_TRUE(WriteFileAtomic(o.containerPath, Pattern(40000, 5)));
        ChunkEnvironment env;
        env.chunkFolder = folder;
        env.pack = InProcessPacker();
        env.blockSize = p.m_nBlockSize;
        env.showProgress = false;
        int total = 0;
        ASSERT_GT(SplitScenarioChunks(o.chunks, o.containerPath, &total, env), 0);
        o.chunkFolder = folder;
        o.totalSize = static_cast<uint32_t>(total);
        o.deleteFirst = false;
        report = SendChunkedContainer(rig.frame, o);
        break;
    }
    case Way::ItemFiles: {
        std::vector<TransferEntry> entries(2);
        entries[0].fileNumber = 25;
        entries[0].sendPath = folder + "25.kzp";
        entries[0].packedSize = static_cast<int>(orvix::test::PutWholeItemFiles(folder, 25, Pattern(5000, 25)).size());
        ASSERT_GT(entries[0].packedSize, 0);
        entries[1].sendPath = pack;
        for (TransferEntry& e : entries) e.send = true;
        ItemTransferOptions o;
        o.indexPath = folder + "index.dat";
        o.recordFolder = folder + "records/";
        o.deleteFirst = false;
        report = SendItemFiles(rig.frame, entries, o);
        EXPECT_FALSE(entries[0].onBoard);
        break;
    }
    case Way::Registered: {
        // An entry whose pack is current for this board: the send goes
        // straight to the download.
        CurrentRegistered reg;
        ASSERT_NO_FATAL_FAILURE(MakeCurrentRegistered(folder, p.m_boardSettings.imageFormat, reg));
        ASSERT_TRUE(WriteFileAtomic(reg.paths.packed, data));
        ASSERT_TRUE(WriteFileAtomic(reg.paths.record, reg.record));
        const RegisteredSendReport r = SendRegisteredScenario(rig.frame, reg.list, 1, reg.job);
        ended = std::chrono::steady_clock::now();
        EXPECT_EQ(r.pack, RegisteredPackResult::Reused) << r.why;
        EXPECT_EQ(r.step, k.silence == Silence::AtTheEnd ? RegisteredSendStep::End : RegisteredSendStep::Blocks);
        result = r.result;
        text = RegisteredSendText(1, r);
        break;
    }
    case Way::Send: {
        // The tool's send: the file with the serial block sender, or the
        // network file sender.
        FileSendOptions o;
        o.path = pack;
        o.sender = k.road == Road::Tcp || k.road == Road::Udp ? FileSender::Net : FileSender::File;
        report.targets = SendFileToTargets(rig.frame, o);
        report.outcome = report.targets.AllConfirmed() ? SendOutcome::Success : SendOutcome::Failed;
        break;
    }
    }
    if (k.way != Way::Registered) {
        ended = std::chrono::steady_clock::now();
        EXPECT_EQ(report.outcome, SendOutcome::Failed);
        result = FailedResultOf(report);
        // The tool prints the outcome's word; the windows say the rest.
        text = k.way == Way::Send ? "\n" + TargetResultText(result) : TransmitFailureText(result);
        // One target, whatever the road: a multiplexer goes on to no other
        // device after a silent one.
        ASSERT_EQ(report.targets.outcomes.size(), 1u);
        EXPECT_EQ(report.targets.outcomes[0].result, result);
    }
    EXPECT_EQ(result, TARGET_NO_REPLY) << TargetResultWord(result);
    EXPECT_TRUE(text.ends_with("\n" + TargetResultText(TARGET_NO_REPLY))) << text;
    EXPECT_FALSE(p.m_bExchangeActive);

    // The bound: each wait the board leaves unanswered costs one time-out;
    // the end is waited for once, the data at most three times. From the
    // board's first unanswered request on, the sender does nothing but wait
    // and ask again. (The board's thread may take up the last bytes only
    // after the sender has given up, on a busy machine: that is waited for.)
    const int waits = k.silence == Silence::AtTheEnd ? 1 : kSilentWaits;
    ASSERT_TRUE(Eventually([&] { return rig.board->FirstWithheld() != std::chrono::steady_clock::time_point{}; }))
        << "the board answered everything";
    const double silent = std::chrono::duration<double>(ended - rig.board->FirstWithheld()).count();
    EXPECT_LT(silent, waits * kTimeoutMs / 1000.0 + kBusyMarginSeconds)
        << "the sender waited " << silent << " s on the silent board";

    // The board that is silent to the end holds the data of the first file
    // it was sent; the other has only part of it.
    if (k.silence == Silence::AtTheEnd) {
        EXPECT_TRUE(Eventually([&] {
            const std::vector<boardsim::Download> d = rig.board->Downloads(1);
            return !d.empty() && d.front().complete;
        }));
    }
    const std::vector<boardsim::Download> downloads = rig.board->Downloads(1);
    ASSERT_FALSE(downloads.empty());
    EXPECT_EQ(downloads.front().complete, k.silence == Silence::AtTheEnd);
    if (k.road == Road::Multiplexer) {
        for (int device = 2; device <= kDevices; ++device)
            EXPECT_TRUE(rig.board->Downloads(device).empty()) << "device " << device;
        EXPECT_EQ(rig.board->Selections(), std::vector<int>{1});
    }
}

INSTANTIATE_TEST_SUITE_P(EveryRoad, SilentBoard, ::testing::ValuesIn(AllRoads()), [](const auto& info) {
    const RoadCase& k = info.param;
    return std::string(k.silence == Silence::AtTheEnd ? "EndUnanswered" : "SilentMidData") + "_" + Name(k.road) +
           "_" + Name(k.way);
});

// A registered scenario's packed file garbled after it was packed: the
// send ends at the pack with the word of a damaged file, and the board is
// sent no download header, let alone the file.
TEST(TransmitGarbled, ARegisteredScenariosGarbledPackReachesNoBoard) {
    UseBuiltinResources(OrvixBuiltinResources());
    TransferRig rig({}, Via::Serial, METHOD_RESPONSE, kHeardTimeoutMs);
    ASSERT_TRUE(rig.Open());
    CBoardProtocol& p = rig.frame.m_protocol;
    ASSERT_TRUE(p.Handshake());
    ASSERT_EQ(p.ReadDeviceInfo(), 1);
    ASSERT_EQ(p.ReadBoardSettings(), 1);
    TempFolder dir("orvix-garbled-pack-");
    ASSERT_FALSE(dir.path.empty());
    const std::string folder = dir.path + "/";
    CurrentRegistered reg;
    ASSERT_NO_FATAL_FAILURE(MakeCurrentRegistered(folder, p.m_boardSettings.imageFormat, reg));
    const RegisteredPackPaths& paths = reg.paths;
    ASSERT_FALSE(orvix::test::PutPackedContainer(paths.packed, Pattern(5000, 17)).empty());
    ASSERT_TRUE(WriteFileAtomic(paths.record, reg.record));
    {
        // One byte flipped where it lies, as a disk fault would.
        std::fstream f(paths.packed, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(40);
        f.put('\x5A');
        ASSERT_TRUE(f.good());
    }
    const int headers = rig.board->Headers();
    const RegisteredSendReport r = SendRegisteredScenario(rig.frame, reg.list, 1, reg.job);
    EXPECT_EQ(r.pack, RegisteredPackResult::Reused) << r.why;
    EXPECT_EQ(r.step, RegisteredSendStep::Pack);
    EXPECT_EQ(r.why, paths.packed + ": " + ReasonText(Reason::SendFileNotWhole));
    EXPECT_EQ(rig.board->Headers(), headers);
    EXPECT_TRUE(rig.board->Downloads().empty());
}
