// Transmit > Scenario end to end against the simulated board: the checks,
// the packing, the single container over a pseudo-terminal, loopback TCP
// and UDP, the 0xDC family's prefix, the item files with the delete list
// and "index.dat", the faults and Cancel. What the board stored is checked
// by an independent reader (check_transmit.py).
#include "tool_run.h"
#include "transfer_rig.h"

#include "board_test_util.h"
#include "orvix/compiler/transmit_scenario.h"
#include "orvix/render/container.h"
#include "orvix/files/scenario_file.h"
#include "orvix/link/for_each_target.h"
#include "orvix/link/send_checks.h"
#include "orvix/model/testing/fake_compile_services.h"
#include "platform/file_io.h"
#include "platform/profile.h"
#include "platform/reasons.h"
#include "platform/resources.h"
#include "platform/testing/one_language.h"
#include "resources/orvix_resources.h"
#include "tools/tool_language.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <set>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace orvix;
using namespace linktest;
namespace fs = std::filesystem;

namespace {

// Whether the board was asked to initialise (and so clear its storage),
// over serial or the network.
bool AskedToInitialise(boardsim::SimBoard& board) {
    for (int q : board.Requests())
        if (q == QUERY_INIT || q == 0x100 + QUERY_INIT) return true;
    return false;
}

// A compile that writes a fixed container, as the real one would.
class ContainerCompile final : public ICompileServices, public CompileMembers {
public:
    std::vector<uint8_t> container = Pattern(5000, 3);
    bool ok = true;
    int imageFormat = -1;
    std::function<void()> onCompile;  // what the compile asks of the board
    bool CompileScenario(std::string path, int format) override {
        imageFormat = format;
        if (onCompile) onCompile();
        m_transferFiles.clear();
        m_compiledContainer = ok ? DigestOf(container) : ContentDigest{};
        return ok && WriteFileAtomic(path, container);
    }
    // Chunk mode: the real cut and packing into `chunkFolder`.
    std::string chunkFolder;
    int blockSize = 256;
    std::function<void(const std::string& container)> beforeSplit;
    int SplitScenarioChunks(std::vector<ChunkRecord>& records, const std::string& path, int* total) override {
        if (beforeSplit) beforeSplit(path);
        ChunkEnvironment env;
        env.chunkFolder = chunkFolder;
        env.pack = InProcessPacker();
        env.blockSize = blockSize;
        env.showProgress = false;
        return orvix::SplitScenarioChunks(records, path, total, env);
    }
    CompileMembers& CompileData() override { return *this; }
};

struct Folder {
    std::string path;
    Folder() {
        static int serial = 0;
        path = testing::TempDir() + "orvix-transmit-" + std::to_string(getpid()) + "-" + std::to_string(++serial) + "/";
        fs::create_directories(path);
    }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    TransmitPaths Paths() const { return {path + "Orvix.rs1", path + "Orvix.kzp", path + "Orvix.kz1"}; }
};

std::string RunCommand(const std::string& cmd, int* status) {
    std::string out;
    FILE* f = popen(cmd.c_str(), "r");
    char buf[256];
    while (f && fgets(buf, sizeof buf, f)) out += buf;
    *status = f ? pclose(f) : -1;
    return out;
}

// The independent reader: the stored bytes inflate to the container.
void ExpectStoredContainer(const std::vector<uint8_t>& stored, const std::vector<uint8_t>& container, const char* prefix) {
    TempFile s(stored), c(container);
    std::string cmd = std::string("/usr/bin/python3 ") + CHECK_TRANSMIT + " stored " + s.path + " --expect " + c.path;
    if (prefix) cmd += std::string(" --prefix ") + prefix;
    int status = 0;
    std::string out = RunCommand(cmd + " 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
}

std::string IndexNumbers(const std::string& path) {
    int status = 0;
    std::string out = RunCommand(std::string("/usr/bin/python3 ") + CHECK_TRANSMIT + " index " + path + " 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

std::string Log(const orvix::test::RecordingUi& ui) {
    std::string s;
    for (const auto& m : ui.messages) s += m.caption + " | " + m.text + "\n";
    return s;
}

void Quick(TransferRig& rig) {
    rig.frame.m_protocol.m_nBlockSize = 256;
    rig.frame.m_comm.m_nDsrPollMs = 1;
    rig.frame.m_comm.m_nDsrRisePollMs = 1;
}

struct SingleCase {
    const char* name;
    Via via;
    uint32_t modelCode;
    const char* prefix;  // the 0xDC family's 8 bytes
};

class SingleContainer : public ::testing::TestWithParam<SingleCase> {};

} // namespace

TEST_P(SingleContainer, StoresExactlyThePackedContainer) {
    const SingleCase& k = GetParam();
    boardsim::Config cfg;
    cfg.modelCode = k.modelCode;
    cfg.capabilities = 0x01;  // neither item files nor chunked storage
    TransferRig rig(cfg, k.via, METHOD_RESPONSE, kHeardTimeoutMs);
    Quick(rig);
    ASSERT_TRUE(rig.Open());
    Folder dir;
    ContainerCompile compile;
    int pauses = 0;
    rig.frame.m_protocol.m_sleep = [&](int ms) { pauses += ms; };
    TransmitPlan plan = PrepareTransmit(rig.frame, compile, dir.Paths(), InProcessPacker());
    ASSERT_EQ(plan.status, PrepareStatus::Ready) << Log(rig.ui);
    EXPECT_EQ(plan.containerSize, compile.container.size());
    EXPECT_FALSE(plan.mode.itemFileMode);
    EXPECT_EQ(pauses, k.prefix ? 4000 : 0);  // the two pauses around the rename

    SingleSendOptions o;
    o.packPath = dir.Paths().pack;
    o.compiled = plan.compiled;
    o.packedTwice = plan.packedTwice;
    EXPECT_EQ(o.packedTwice, k.prefix != nullptr);
    int progressCalls = 0;
    o.progress = [&](int, long) { ++progressCalls; };
    SendReport r = SendSingleContainer(rig.frame, o);
    EXPECT_EQ(r.outcome, SendOutcome::Success) << Log(rig.ui);
    EXPECT_GT(progressCalls, 1);
    ExpectStoredContainer(rig.board->StoredFile(), compile.container, k.prefix);
}

INSTANTIATE_TEST_SUITE_P(Transmit, SingleContainer,
                         ::testing::Values(SingleCase{"Serial", Via::Serial, 0xB000, nullptr},
                                           SingleCase{"Tcp", Via::Tcp, 0xB000, nullptr},
                                           SingleCase{"Udp", Via::Udp, 0xB000, nullptr},
                                           SingleCase{"SerialDc", Via::Serial, 0xDC10, "14A3DC0400002004"},
                                           SingleCase{"TcpDc", Via::Tcp, 0xDC10, "14A3DC0400002004"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Board checks: each failing step reports its own code, and nothing is
// compiled after a failure.
TEST(TransmitChecks, FailingStepsGiveTheirCodes) {
    struct Case {
        std::vector<int> silent;
        int before;  // the request answered just before the silent one; -1 none
        int code;
    };
    for (const Case& k : {Case{{0x3F}, -1, 1}, Case{{1}, 0x3F, 2}, Case{{0}, 1, 3}}) {
        boardsim::Config cfg;
        cfg.fault = boardsim::Fault::Silence;
        cfg.faultQueries = k.silent;
        // The checks before the silent one run in the same call: they are
        // heard, and the wait goes short once the board has taken the last.
        TransferRig rig(cfg, Via::Serial, METHOD_RESPONSE, k.before < 0 ? kSilentTimeoutMs : kHeardTimeoutMs);
        if (k.before >= 0) rig.ShortAfterTheBoardTakes(k.before);
        Quick(rig);
        ASSERT_TRUE(rig.Open());
        Folder dir;
        ContainerCompile compile;
        TransmitPlan plan = PrepareTransmit(rig.frame, compile, dir.Paths(), InProcessPacker());
        EXPECT_EQ(plan.status, PrepareStatus::BoardFailed);
        EXPECT_EQ(plan.failStep, k.code);
        EXPECT_EQ(compile.imageFormat, -1);
        EXPECT_NE(Log(rig.ui).find(" : " + std::to_string(k.code)), std::string::npos) << Log(rig.ui);
    }
}

// A packer that fails or leaves nothing: reported, and an older packed
// container is not left to be sent.
TEST(TransmitChecks, FailedPackIsReportedAndLeavesNoOldPack) {
    boardsim::Config cfg;
    cfg.capabilities = 0x01;
    TransferRig rig(cfg, Via::Serial, METHOD_RESPONSE, kHeardTimeoutMs);
    Quick(rig);
    ASSERT_TRUE(rig.Open());
    Folder dir;
    ASSERT_TRUE(WriteFileAtomic(dir.Paths().pack, std::string("old packed data")));
    ContainerCompile compile;
    ChunkPacker nothing = [](const std::string&, std::span<const uint8_t>, std::string& out) {
        out.clear();
        return true;
    };
    TransmitPlan plan = PrepareTransmit(rig.frame, compile, dir.Paths(), nothing);
    EXPECT_EQ(plan.status, PrepareStatus::PackFailed);
    EXPECT_FALSE(fs::exists(dir.Paths().pack));
    EXPECT_NE(Log(rig.ui).find("Couldn't Res File Compress"), std::string::npos);
}

// A failed compile is told in one box: the compile's own, which names the
// item and why; the transmission's general box only when the compile said
// nothing.
TEST(TransmitChecks, AFailedCompileIsToldInOneBox) {
    const struct {
        const char* name;
        const char* said;  // what the compile says; null: nothing
    } cases[] = {
        {"the compile says why", "The board data could not be made.\nitem 2: gone.bmp: cannot open the file"},
        {"the compile says nothing", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        boardsim::Config cfg;
        cfg.capabilities = 0x01;
        TransferRig rig(cfg, Via::Serial, METHOD_RESPONSE, kHeardTimeoutMs);
        Quick(rig);
        ASSERT_TRUE(rig.Open());
        Folder dir;
        ContainerCompile compile;
        compile.ok = false;
        if (c.said) compile.onCompile = [&] { Ui().ShowMessage(c.said, kAppCaption, MsgIcon::Error); };
        const size_t before = rig.ui.messages.size();
        TransmitPlan plan = PrepareTransmit(rig.frame, compile, dir.Paths(), InProcessPacker());
        EXPECT_EQ(plan.status, PrepareStatus::CompileFailed);
        ASSERT_EQ(rig.ui.messages.size(), before + 1) << Log(rig.ui);
        if (c.said) EXPECT_EQ(rig.ui.messages.back().text, c.said);
        else EXPECT_EQ(rig.ui.messages.back().caption, LoadResString(61505));
    }
}

// The fault table: the success outcome only when the board holds the data.
TEST(TransmitFaults, NoFaultIsReportedAsSuccess) {
    struct Case {
        const char* name;
        boardsim::Fault fault;
        std::vector<int> queries;
        bool answered;  // the fault is a reply the sender must hear
    };
    const Case cases[] = {
        {"dropped block", boardsim::Fault::DropBlock, {}, false},
        {"bad crc", boardsim::Fault::CorruptCrc, {}, true},
        {"refused end", boardsim::Fault::RefuseEnd, {}, true},
        {"garbled end", boardsim::Fault::CorruptReply, {0xA8}, true},
        {"close mid transfer", boardsim::Fault::CloseMidTransfer, {}, false},
        {"silence", boardsim::Fault::Silence, {0x28}, false},
    };
    for (const Case& k : cases) {
        boardsim::Config cfg;
        cfg.capabilities = 0x01;
        // The fault hits every try of the transfer; the checks before it
        // are not transfer replies.
        cfg.fault = k.fault;
        cfg.faultQueries = k.queries;
        cfg.faultBlock = 2;
        cfg.faultCount = 1000;
        TransferRig bad(cfg, Via::Serial, METHOD_RESPONSE, kHeardTimeoutMs);
        Quick(bad);
        ASSERT_TRUE(bad.Open());
        Folder dir;
        ContainerCompile compile;
        ASSERT_EQ(PrepareTransmit(bad.frame, compile, dir.Paths(), InProcessPacker()).status, PrepareStatus::Ready)
            << k.name;
        bad.ReplyTimeouts(k.answered ? kHeardTimeoutMs : kSilentTimeoutMs);
        SingleSendOptions o;
        o.packPath = dir.Paths().pack;
        o.deleteFirst = false;
        SendReport r = SendSingleContainer(bad.frame, o);
        EXPECT_NE(r.outcome, SendOutcome::Success) << k.name;
        EXPECT_FALSE(bad.frame.m_protocol.m_bExchangeActive) << k.name;
    }
}

// Cancel during the data: the cancelled outcome, nothing confirmed.
TEST(TransmitFaults, CancelMidTransfer) {
    boardsim::Config cfg;
    cfg.capabilities = 0x01;
    TransferRig rig(cfg, Via::Serial, METHOD_RESPONSE, kHeardTimeoutMs);
    Quick(rig);
    ASSERT_TRUE(rig.Open());
    Folder dir;
    ContainerCompile compile;
    compile.container = Pattern(60000, 9);
    ASSERT_EQ(PrepareTransmit(rig.frame, compile, dir.Paths(), InProcessPacker()).status, PrepareStatus::Ready);
    SingleSendOptions o;
    o.packPath = dir.Paths().pack;
    int blocks = 0;
    o.progress = [&](int w, long) {
        if (w != 0 && ++blocks == 3) rig.frame.m_protocol.SetBusy(false);
    };
    SendReport r = SendSingleContainer(rig.frame, o);
    EXPECT_EQ(r.outcome, SendOutcome::Cancelled);
    EXPECT_TRUE(rig.board->StoredFile().empty());
}

// A multiplexer with three devices, the second refusing: every device is
// served, the refusal is the outcome, and each answer gets its box (the
// refusal at once, the success after the last device).
TEST(TransmitTargets, MultiplexerServesEveryDevice) {
    UseBuiltinResources(OrvixBuiltinResources());
    boardsim::Config cfg;
    cfg.capabilities = 0x01;
    cfg.front = boardsim::Front::Multiplexer;
    cfg.devices = 3;
    cfg.refusingDevices = {2};
    TransferRig rig(cfg, Via::Serial, METHOD_RESPONSE, kHeardTimeoutMs);
    Quick(rig);
    CBoardProtocol& p = rig.frame.m_protocol;
    p.m_nLinkKind = LINK_MULTIPLEXER;
    ASSERT_TRUE(rig.Open());
    ASSERT_EQ(p.AdapterAttention(), 1);
    p.m_nFoundDevices = p.CountDevices();
    ASSERT_EQ(p.m_nFoundDevices, 3);
    Folder dir;
    ContainerCompile compile;
    ASSERT_EQ(PrepareTransmit(rig.frame, compile, dir.Paths(), InProcessPacker()).status, PrepareStatus::Ready);
    rig.ui.messages.clear();
    SingleSendOptions o;
    o.packPath = dir.Paths().pack;
    o.deleteFirst = false;
    std::vector<std::pair<int, int>> answers;
    o.onResult = [&](const Target& t, int result) {
        answers.push_back({t.device, result});
        ShowTransmitResult(p, t, result);
    };
    SendReport r = SendSingleContainer(rig.frame, o);
    EXPECT_EQ(r.outcome, SendOutcome::Refused);
    ASSERT_EQ(r.targets.outcomes.size(), 3u);
    EXPECT_EQ(answers, (std::vector<std::pair<int, int>>{{1, TARGET_CONFIRMED}, {2, TARGET_REFUSED}, {3, TARGET_CONFIRMED}}));
    ASSERT_EQ(rig.ui.messages.size(), 2u) << Log(rig.ui);
    EXPECT_EQ(rig.ui.messages[0].text, LoadResString(61501) + "\n" + TargetResultText(TARGET_REFUSED));
    EXPECT_EQ(rig.ui.messages[0].caption, LoadResString(61500) + " : RX1001-2");
    EXPECT_EQ(rig.ui.messages[1].text, LoadResString(61499));
    EXPECT_EQ(rig.ui.messages[1].caption, LoadResString(61500) + " : RX1001-3");
    ExpectStoredContainer(rig.board->StoredFile(1), compile.container, nullptr);
    ExpectStoredContainer(rig.board->StoredFile(3), compile.container, nullptr);
    EXPECT_TRUE(rig.board->StoredFile(2).empty());
    EXPECT_EQ(rig.board->Downloads(2).size(), 1u);
}

// A multiplexer whose second device does not answer its initialisation
// after the first took the scenario: one failure box of the transmission
// (not an information box of "Initialize Board"), captioned with the
// silent device, saying that it and the devices after it were sent nothing
// (never that nothing was sent at all) and naming what became of every
// device: the first took it, the second did not answer, the third was
// never sent to.
TEST(TransmitTargets, MultiplexerInitFailureSaysWhichDevicesTookIt) {
    UseBuiltinResources(OrvixBuiltinResources());
    boardsim::Config cfg;
    cfg.capabilities = 0x01;
    cfg.front = boardsim::Front::Multiplexer;
    cfg.devices = 3;
    cfg.deafDevices = {2};
    TransferRig rig(cfg, Via::Serial, METHOD_RESPONSE, kHeardTimeoutMs);
    Quick(rig);
    CBoardProtocol& p = rig.frame.m_protocol;
    p.m_nLinkKind = LINK_MULTIPLEXER;
    ASSERT_TRUE(rig.Open());
    ASSERT_EQ(p.AdapterAttention(), 1);
    p.m_nFoundDevices = p.CountDevices();
    ASSERT_EQ(p.m_nFoundDevices, 3);
    Folder dir;
    ContainerCompile compile;
    ASSERT_EQ(PrepareTransmit(rig.frame, compile, dir.Paths(), InProcessPacker()).status, PrepareStatus::Ready);
    rig.ui.messages.clear();
    SingleSendOptions o;
    o.packPath = dir.Paths().pack;
    o.deleteFirst = true;
    // Only the deaf device's waits are short: the first device's replies
    // must be heard, however busy the machine.
    o.onTarget = [&](const Target& t) { rig.ReplyTimeouts(t.device == 2 ? kSilentTimeoutMs : kHeardTimeoutMs); };
    o.onResult = [&](const Target& t, int result) { ShowTransmitResult(p, t, result); };
    SendReport r = SendSingleContainer(rig.frame, o);
    EXPECT_EQ(r.outcome, SendOutcome::InitFailed);
    ASSERT_EQ(rig.ui.messages.size(), 1u) << Log(rig.ui);
    const test::RecordedMessage& box = rig.ui.messages[0];
    EXPECT_EQ(box.caption, LoadResString(61500) + " : RX1001-2");
    EXPECT_EQ(box.icon, MsgIcon::Error);
    EXPECT_EQ(box.text, LoadResString(62395) + "\n\nRX1001-1 : " + TargetResultText(TARGET_CONFIRMED) +
                            "\nRX1001-2 : " + TargetResultText(TARGET_NO_REPLY) + "\nRX1001-3 : " +
                            LoadResString(IDS_RESULT_NOT_SENT));
    ExpectStoredContainer(rig.board->StoredFile(1), compile.container, nullptr);
    EXPECT_TRUE(rig.board->StoredFile(2).empty());
    EXPECT_TRUE(rig.board->StoredFile(3).empty());
}

// A board that answers its initialisation with a damaged reply: the
// transmission's box says the board answered and its reply came damaged,
// with that word, and neither that it did not answer nor that its cable
// is at fault; nothing is stored.
TEST(TransmitTargets, AGarbledInitialisationReplyIsNotCalledSilence) {
    UseBuiltinResources(OrvixBuiltinResources());
    boardsim::Config cfg;
    cfg.capabilities = 0x01;
    cfg.fault = boardsim::Fault::WrongTrailer;
    cfg.faultQueries = {2};  // the initialise request
    cfg.faultCount = 1000;
    TransferRig rig(cfg, Via::Serial, METHOD_RESPONSE, kHeardTimeoutMs);
    Quick(rig);
    ASSERT_TRUE(rig.Open());
    Folder dir;
    ContainerCompile compile;
    ASSERT_EQ(PrepareTransmit(rig.frame, compile, dir.Paths(), InProcessPacker()).status, PrepareStatus::Ready);
    rig.ui.messages.clear();
    SingleSendOptions o;
    o.packPath = dir.Paths().pack;
    o.deleteFirst = true;
    SendReport r = SendSingleContainer(rig.frame, o);
    EXPECT_EQ(r.outcome, SendOutcome::InitFailed);
    ASSERT_EQ(rig.ui.messages.size(), 1u) << Log(rig.ui);
    EXPECT_EQ(rig.ui.messages[0].text, LoadResString(IDS_BOARD_REPLY_DAMAGED) + "\n\n" +
                                           TargetResultText(TARGET_DAMAGED_REPLY));
    EXPECT_TRUE(rig.board->StoredFile().empty());
}

// ---- 32 KB chunks ---------------------------------------------------------

namespace {

// The large boards: the 0xDC family with chunked storage (memory size code 3).
boardsim::Config ChunkBoard(int16_t appVersion = 400) {
    boardsim::Config cfg;
    cfg.modelCode = 0xDC10;
    cfg.capabilities = 0x30;
    cfg.appVersion = appVersion;
    cfg.norFlash = 0;
    return cfg;
}

TransmitPlan PrepareChunks(TransferRig& rig, ContainerCompile& compile, const Folder& dir) {
    compile.chunkFolder = dir.path;
    compile.blockSize = rig.frame.m_protocol.m_nBlockSize;
    return PrepareTransmit(rig.frame, compile, dir.Paths(), InProcessPacker());
}

ChunkSendOptions ChunkOptions(const TransmitPlan& plan, const Folder& dir) {
    ChunkSendOptions o;
    o.containerPath = dir.Paths().container;
    o.chunkFolder = dir.path;
    o.chunks = plan.chunks;
    o.totalSize = plan.totalSize;
    o.compiled = plan.compiled;
    o.deleteFirst = false;
    return o;
}

// The independent reader: the packed chunks the board holds inflate to the
// container's 32 KB pieces.
void ExpectHeldChunks(const std::vector<std::vector<uint8_t>>& chunks, const std::vector<uint8_t>& container) {
    TempFile c(container);
    std::vector<std::unique_ptr<TempFile>> files;
    std::string cmd = std::string("/usr/bin/python3 ") + CHECK_TRANSMIT + " chunks " + c.path;
    for (const auto& chunk : chunks) {
        files.push_back(std::make_unique<TempFile>(chunk));
        cmd += " " + files.back()->path;
    }
    int status = 0;
    std::string out = RunCommand(cmd + " 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
}

struct ChunkCase {
    const char* name;
    Via via;
    int16_t appVersion;
    int width;  // block numbers on the serial link
};

class ChunkMode : public ::testing::TestWithParam<ChunkCase> {};

} // namespace

// The board holds exactly the compiled container; a second transmit with
// one chunk changed sends that chunk only, every other chunk costing one
// information and one query frame.
TEST_P(ChunkMode, BoardHoldsTheContainerAndSecondSendOnlyTheChangedChunk) {
    const ChunkCase& k = GetParam();
    TransferRig rig(ChunkBoard(k.appVersion), k.via, METHOD_RESPONSE, kHeardTimeoutMs);
    Quick(rig);
    rig.frame.m_protocol.m_nBlockSize = 1024;
    ASSERT_TRUE(rig.Open());
    Folder dir;
    ContainerCompile compile;
    compile.container = Pattern(100000, 21);
    TransmitPlan plan = PrepareChunks(rig, compile, dir);
    ASSERT_EQ(plan.status, PrepareStatus::Ready) << Log(rig.ui);
    EXPECT_TRUE(plan.chunkMode);
    EXPECT_EQ(plan.capacity, 0x28000000u);
    ASSERT_EQ(plan.chunks.size(), 4u);
    EXPECT_EQ(plan.totalSize, 100000u);
    EXPECT_EQ(plan.chunks[3].rawLength, 100000u - 3 * 32768);
    EXPECT_FALSE(fs::exists(dir.Paths().pack));  // chunks are packed one by one
    ChunkSendOptions o = ChunkOptions(plan, dir);
    long range = -1, last = 0;
    o.progress = [&](int w, long l) {
        if (w == 0) range = l;
        else last = w == 1 ? l : last + 1;
    };
    SendReport r = SendChunkedContainer(rig.frame, o);
    ASSERT_EQ(r.outcome, SendOutcome::Success) << Log(rig.ui);
    EXPECT_EQ(rig.board->StoredFile(), compile.container);
    EXPECT_EQ(last, range);
    if (k.via != Via::Serial) return;  // the network link takes the container whole

    EXPECT_EQ(rig.frame.m_protocol.m_nBlockNumberWidth, k.width);
    ExpectHeldChunks(rig.board->PackedChunks(), compile.container);
    boardsim::Download first = rig.board->Downloads().back();
    EXPECT_TRUE(first.chunked);
    EXPECT_EQ(first.chunksSent, (std::vector<uint32_t>{0, 1, 2, 3}));

    compile.container[40000] ^= 0xFF;  // in chunk 1
    TransmitPlan again = PrepareChunks(rig, compile, dir);
    ASSERT_EQ(again.status, PrepareStatus::Ready) << Log(rig.ui);
    r = SendChunkedContainer(rig.frame, ChunkOptions(again, dir));
    boardsim::Download second = rig.board->Downloads().back();
    ASSERT_EQ(r.outcome, SendOutcome::Success) << Log(rig.ui);
    EXPECT_EQ(second.chunkInfos, 4);
    EXPECT_EQ(second.chunkQueries, 4);
    EXPECT_EQ(second.chunksSent, std::vector<uint32_t>{1});
    EXPECT_EQ(second.framesReceived.size(), (again.chunks[1].packedLength + 1023) / 1024);
    EXPECT_EQ(rig.board->StoredFile(), compile.container);
    ExpectHeldChunks(rig.board->PackedChunks(), compile.container);
}

INSTANTIATE_TEST_SUITE_P(Transmit, ChunkMode,
                         ::testing::Values(ChunkCase{"SerialWideNumbers", Via::Serial, 400, 4},
                                           ChunkCase{"SerialNarrowNumbers", Via::Serial, 300, 2},
                                           ChunkCase{"Tcp", Via::Tcp, 400, 0},
                                           ChunkCase{"Udp", Via::Udp, 400, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// The chunk transfer's fault table: the success outcome only when the board
// holds the exact container; the exchange is never left active.
TEST(ChunkFaults, NoFaultIsReportedAsSuccess) {
    struct Case {
        const char* name;
        boardsim::Fault fault;
        std::vector<int> queries;
        int count;
        bool sent;
        bool answered;  // no wait of the send is left unanswered
        bool removeChunk = false;
    };
    const Case cases[] = {
        {"block dropped once", boardsim::Fault::DropBlock, {0x119}, 1, true, false},
        {"block always dropped", boardsim::Fault::DropBlock, {0x119}, 1000, false, false},
        {"begin refused", boardsim::Fault::NakBegin, {0x118}, 1000, false, true},
        {"information unanswered", boardsim::Fault::Silence, {0x11E}, 1000, false, false},
        {"chunk end refused", boardsim::Fault::RefuseEnd, {0x11F}, 1000, false, true},
        {"end refused", boardsim::Fault::RefuseEnd, {0x11D}, 1000, false, true},
        {"line closes mid chunk", boardsim::Fault::CloseMidTransfer, {0x119}, 1, false, false},
        {"chunk file missing", boardsim::Fault::None, {}, 0, false, true, true},
    };
    for (const Case& k : cases) {
        boardsim::Config cfg = ChunkBoard();
        cfg.fault = k.fault;
        cfg.faultQueries = k.queries;
        cfg.faultCount = k.count;
        TransferRig rig(cfg, Via::Serial, METHOD_RESPONSE, kHeardTimeoutMs);
        Quick(rig);
        rig.frame.m_protocol.m_nBlockSize = 1024;
        ASSERT_TRUE(rig.Open());
        Folder dir;
        ContainerCompile compile;
        compile.container = Pattern(40000, 4);
        TransmitPlan plan = PrepareChunks(rig, compile, dir);
        ASSERT_EQ(plan.status, PrepareStatus::Ready) << k.name;
        if (k.removeChunk) fs::remove(dir.path + ChunkFileName(1, "kzp"));
        rig.ReplyTimeouts(k.answered ? kHeardTimeoutMs : kSilentTimeoutMs);
        SendReport r = SendChunkedContainer(rig.frame, ChunkOptions(plan, dir));
        if (k.sent) {
            EXPECT_EQ(r.outcome, SendOutcome::Success) << k.name << Log(rig.ui);
            EXPECT_EQ(rig.board->StoredFile(), compile.container) << k.name;
        } else {
            EXPECT_NE(r.outcome, SendOutcome::Success) << k.name;
            EXPECT_TRUE(rig.board->StoredFile().empty()) << k.name;
        }
        if (k.removeChunk) EXPECT_NE(Log(rig.ui).find(ChunkFileName(1, "kzp")), std::string::npos) << Log(rig.ui);
        EXPECT_FALSE(rig.frame.m_protocol.m_bExchangeActive) << k.name;
    }
}

// ---- Item files ---------------------------------------------------------

namespace {

struct ItemBoard {
    Folder dir;
    ContainerCompile compile;
    std::string board;
    // What the transfer keeps outside the board folder.
    std::string records;
    std::map<int, std::vector<uint8_t>> files;

    // Files 24 (current on the board), 25, 26 (parts of one animation, with
    // 27 between them), 27 a text.
    ItemBoard() {
        board = dir.path + "Mach/1234567890/";
        records = dir.path + "records/";
        fs::create_directories(board);
        auto add = [&](int n, int kind, int part, const std::string& key) {
            files[n] = orvix::test::PutWholeItemFiles(board, n, Pattern(700 + 50 * static_cast<size_t>(n),
                                                                        static_cast<uint32_t>(n)));
            EXPECT_FALSE(files[n].empty());
            BoardFileEntry& e = compile.m_workBoardIndex[static_cast<size_t>(n)];
            e = {n, static_cast<int>(files[n].size()), kind, 100 + n, part, 0, key};
        };
        add(24, 1, 0, "C:\\pics\\a.bmp");
        add(25, 256, 0, "C:\\pics\\b.gif");
        add(27, 0, 0, "");
        add(26, 256, 1, "C:\\pics\\b.gif");
        compile.m_nHighestFileNumber = 27;
        compile.m_itemFileNumbers[24] = 1;
        compile.m_sendList = {30, 30, 5, 2000, 26};
    }
};

} // namespace

TEST(TransmitItemFiles, ListGroupsPartsAndMarksCurrentFiles) {
    ItemBoard b;
    auto list = BuildTransferList(b.compile, b.board, "");
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].fileNumber, 24);
    EXPECT_FALSE(list[0].send);
    EXPECT_TRUE(list[0].onBoard);
    EXPECT_EQ(list[1].fileNumber, 25);
    EXPECT_EQ(list[2].fileNumber, 26);  // the animation's second part follows its first
    EXPECT_EQ(list[3].fileNumber, 27);
    EXPECT_EQ(TransferRow(list[2], false).name, "b.gif_0001");
    EXPECT_EQ(TransferRow(list[1], false).name, "b.gif");
    EXPECT_EQ(TransferRow(list[0], false).number, "1024");
    EXPECT_EQ(TransferRow(list[0], false).size, "2KB");
}

class ItemTransfer : public ::testing::TestWithParam<Via> {};

namespace {

// The item files 25, 26, 27 with 0x1F 0x08 in front, the container plain
// (inflating to the compiled one), then on a serial link the delete list:
// out-of-range and repeated numbers dropped, a number written again (26)
// taken off. Returns false (with failures) when the device lacks any.
const std::vector<uint8_t> kDeleteList = {0x1F, 0x09, 2, 0, 30, 0, 0xD0, 0x07};

void ExpectItemSequence(const std::vector<boardsim::Download>& downloads, const ItemBoard& b, bool serialDeleteList,
                        const std::string& what) {
    const size_t sent = serialDeleteList ? 5 : 4;  // the network's delete list is a data command
    ASSERT_GE(downloads.size(), sent) << what;
    size_t at = downloads.size() - sent;
    for (int n : {25, 26, 27}) {
        std::vector<uint8_t> want = {0x1F, 0x08};
        want.insert(want.end(), b.files.at(n).begin(), b.files.at(n).end());
        EXPECT_EQ(downloads[at].data, want) << what << " file " << n;
        EXPECT_TRUE(downloads[at].complete) << what;
        ++at;
    }
    ExpectStoredContainer(downloads[at++].data, b.compile.container, nullptr);
    if (serialDeleteList) {
        EXPECT_EQ(downloads[at].size, kDeleteList.size()) << what;
        EXPECT_EQ(downloads[at].data, kDeleteList) << what;
    }
}

} // namespace

TEST_P(ItemTransfer, FilesPrefixedContainerPlainDeleteListWholeIndexWritten) {
    boardsim::Config cfg;
    cfg.capabilities = 0x02;
    cfg.norFlash = 0;
    TransferRig rig(cfg, GetParam(), METHOD_RESPONSE, kHeardTimeoutMs);
    Quick(rig);
    ASSERT_TRUE(rig.Open());
    ItemBoard b;
    // The item-file compile reads the storage table.
    b.compile.onCompile = [&] { rig.frame.m_protocol.ReadStorageTable(); };
    TransmitPlan plan = PrepareTransmit(rig.frame, b.compile, b.dir.Paths(), InProcessPacker());
    ASSERT_EQ(plan.status, PrepareStatus::Ready) << Log(rig.ui);
    ASSERT_TRUE(plan.mode.itemFileMode);
    EXPECT_EQ(plan.storageCapacity, 4096u * 1024);
    ASSERT_EQ(b.compile.m_transferFiles.size(), 1u);
    auto entries = BuildTransferList(b.compile, b.board, b.compile.m_transferFiles[0]);
    ItemTransferOptions o;
    o.indexPath = b.board + "index.dat";
    o.recordFolder = b.records;
    o.sendList = &b.compile.m_sendList;
    std::vector<std::pair<int, int>> counters;
    o.fileCounter = [&](int k, int n) { counters.push_back({k, n}); };
    SendReport r = SendItemFiles(rig.frame, entries, o);
    ASSERT_EQ(r.outcome, SendOutcome::Success) << Log(rig.ui);
    EXPECT_EQ(counters.size(), 4u);
    ExpectItemSequence(rig.board->Downloads(), b, GetParam() == Via::Serial, "board");
    if (GetParam() != Via::Serial) EXPECT_EQ(rig.board->LastNetData(), kDeleteList);
    EXPECT_EQ(IndexNumbers(o.indexPath), "24 25 26 27");
}

// A packed file that went missing or was damaged after the compile is a
// file of this computer that cannot be read: the run ends there with that
// reason (never the board's silence), names the file, and nothing of it
// reaches the board; the board keeps what it had, and "index.dat" names
// only what it holds.
TEST(TransmitItemFiles, AFileDamagedAfterTheCompileIsALocalFileNeverSent) {
    const struct {
        const char* name;
        std::function<void(const std::string& kzp)> damage;
    } cases[] = {
        {"deleted", [](const std::string& kzp) { fs::remove(kzp); }},
        {"garbled",
         [](const std::string& kzp) {
             std::vector<uint8_t> b;
             ASSERT_TRUE(ReadWholeFile(kzp, b));
             b[b.size() / 2] ^= 0x5A;
             ASSERT_TRUE(WriteFileAtomic(kzp, b));
         }},
        {"cut short", [](const std::string& kzp) { fs::resize_file(kzp, fs::file_size(kzp) - 6); }},
        {"another item file's", [](const std::string& kzp) { fs::copy_file(kzp.substr(0, kzp.size() - 6) + "27.kzp", kzp,
                                                                            fs::copy_options::overwrite_existing); }},
    };
    for (const auto& c : cases) {
        for (Via via : {Via::Serial, Via::Tcp}) {
            SCOPED_TRACE(std::string(c.name) + (via == Via::Serial ? ", serial" : ", tcp"));
            boardsim::Config cfg;
            cfg.capabilities = 0x02;
            cfg.norFlash = 0;
            TransferRig rig(cfg, via, METHOD_RESPONSE, kHeardTimeoutMs);
            Quick(rig);
            ASSERT_TRUE(rig.Open());
            ItemBoard b;
            b.compile.onCompile = [&] { rig.frame.m_protocol.ReadStorageTable(); };
            ASSERT_EQ(PrepareTransmit(rig.frame, b.compile, b.dir.Paths(), InProcessPacker()).status,
                      PrepareStatus::Ready);
            auto entries = BuildTransferList(b.compile, b.board, b.compile.m_transferFiles[0]);
            const std::string kzp = b.board + "26.kzp";
            c.damage(kzp);
            ItemTransferOptions o;
            o.indexPath = b.board + "index.dat";
            o.recordFolder = b.records;
            std::vector<uint8_t> indexBefore, indexAfter;
            const bool hadIndex = ReadWholeFile(o.indexPath, indexBefore);
            const SendReport r = SendItemFiles(rig.frame, entries, o);
            EXPECT_EQ(r.outcome, SendOutcome::Failed);
            EXPECT_EQ(FailedResultOf(r), TARGET_LOCAL_FILE) << TargetResultWord(FailedResultOf(r));
            EXPECT_NE(Log(rig.ui).find(kzp), std::string::npos) << Log(rig.ui);
            // Every chosen file is checked before the board is touched: it
            // is not initialised and is sent nothing, not even 25.
            EXPECT_TRUE(rig.board->Downloads().empty());
            EXPECT_FALSE(AskedToInitialise(*rig.board));
            // "index.dat" is left as it was: the board holds what it held.
            EXPECT_EQ(ReadWholeFile(o.indexPath, indexAfter), hadIndex);
            EXPECT_EQ(indexAfter, indexBefore);
        }
    }
}

namespace {

// One byte of the file flipped where it lies: the same file changed on
// disk, as a disk fault or another program would change it.
void GarbleInPlace(const std::string& path) {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    ASSERT_FALSE(ec) << path;
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    ASSERT_TRUE(f) << path;
    const auto at = static_cast<std::streamoff>(size / 2);
    char c = 0;
    f.seekg(at);
    f.get(c);
    f.seekp(at);
    f.put(static_cast<char>(c ^ 0x5A));
    ASSERT_TRUE(f.good()) << path;
}

enum class Garbled { Container, ItemContainer, ItemFile, Chunk };
enum class Moment { BeforeTheRun, WhileTheBoardIsInitialised, WhileItsBlocksGo };
enum class Road { Serial, Tcp, Udp, Multiplexer };

} // namespace

// A file garbled on disk at the moments a tester picks: before the run the
// run is refused with the word of a file on this computer and the board is
// not touched; later, every board copy is the file as it was checked, since
// only the bytes read and checked once are sent. Over a multiplexer whose
// last device an earlier run left selected, a file garbled before the run
// is refused before any device is selected again: not a byte goes out.
TEST(TransmitGarbled, RefusedOrEveryBoardCopyWhole) {
    UseBuiltinResources(OrvixBuiltinResources());
    constexpr int kDevices = 3;
    for (Garbled what : {Garbled::Container, Garbled::ItemContainer, Garbled::ItemFile, Garbled::Chunk}) {
        for (Moment when : {Moment::BeforeTheRun, Moment::WhileTheBoardIsInitialised, Moment::WhileItsBlocksGo}) {
            for (Road road : {Road::Serial, Road::Tcp, Road::Multiplexer}) {
                if (road == Road::Multiplexer && when != Moment::BeforeTheRun) continue;
                const Via via = road == Road::Tcp ? Via::Tcp : Via::Serial;
                SCOPED_TRACE("file " + std::to_string(static_cast<int>(what)) + ", moment " +
                             std::to_string(static_cast<int>(when)) +
                             (road == Road::Serial ? ", serial" : road == Road::Tcp ? ", tcp" : ", multiplexer"));
                boardsim::Config cfg;
                cfg.norFlash = 0;
                cfg.capabilities = what == Garbled::Container ? 0x01 : what == Garbled::Chunk ? 0x30 : 0x02;
                if (what == Garbled::Chunk) cfg = ChunkBoard();
                if (road == Road::Multiplexer) {
                    cfg.front = boardsim::Front::Multiplexer;
                    cfg.devices = kDevices;
                }
                TransferRig rig(cfg, via, METHOD_RESPONSE, kHeardTimeoutMs);
                Quick(rig);
                if (road == Road::Multiplexer) ASSERT_TRUE(rig.OpenMultiplexer(kDevices, 1));
                else ASSERT_TRUE(rig.Open());
                ItemBoard b;  // its folder serves every case
                b.compile.container = Pattern(70000, 9);
                b.compile.onCompile = [&] { rig.frame.m_protocol.ReadStorageTable(); };
                TransmitPlan plan = what == Garbled::Chunk
                                        ? PrepareChunks(rig, b.compile, b.dir)
                                        : PrepareTransmit(rig.frame, b.compile, b.dir.Paths(), InProcessPacker());
                ASSERT_EQ(plan.status, PrepareStatus::Ready) << Log(rig.ui);
                // The file garbled, and the bytes its board copy must hold.
                std::string victim;
                switch (what) {
                case Garbled::Container:
                case Garbled::ItemContainer: victim = b.dir.Paths().pack; break;
                case Garbled::ItemFile: victim = b.board + "26.kzp"; break;
                case Garbled::Chunk:
                    // The network link takes the container whole; the serial
                    // kinds its packed chunks.
                    victim = via == Via::Serial ? b.dir.path + ChunkFileName(1, "kzp") : b.dir.Paths().container;
                    break;
                }
                bool garbled = false;
                auto garble = [&] {
                    if (!garbled) GarbleInPlace(victim);
                    garbled = true;
                };
                if (when == Moment::BeforeTheRun) garble();
                CBoardProtocol& p = rig.frame.m_protocol;
                if (road == Road::Multiplexer) {
                    ASSERT_EQ(p.SelectDevice(kDevices), 1);
                    p.m_nCurrentDevice = kDevices;
                }
                const uint64_t writtenBefore = rig.frame.m_comm.BytesWritten();
                auto onTarget = [&](const Target&) {
                    if (when == Moment::WhileTheBoardIsInitialised) garble();
                };
                // The first block of the garbled file's own send.
                bool victimUnderWay = what != Garbled::ItemFile;
                auto progress = [&](int w, long) {
                    if (w != 0 && when == Moment::WhileItsBlocksGo && victimUnderWay) garble();
                };
                SendReport r;
                std::vector<TransferEntry> entries;
                if (what == Garbled::Container) {
                    SingleSendOptions o;
                    o.packPath = victim;
                    o.onTarget = onTarget;
                    o.progress = progress;
                    r = SendSingleContainer(rig.frame, o);
                } else if (what == Garbled::Chunk) {
                    ChunkSendOptions o = ChunkOptions(plan, b.dir);
                    o.deleteFirst = true;
                    o.onTarget = onTarget;
                    o.progress = progress;
                    r = SendChunkedContainer(rig.frame, o);
                } else {
                    entries = BuildTransferList(b.compile, b.board, b.compile.m_transferFiles.at(0));
                    ItemTransferOptions o;
                    o.indexPath = b.board + "index.dat";
                    o.recordFolder = b.records;
                    o.onTarget = onTarget;
                    o.fileProgress = progress;
                    // Files 25, 26, 27, then the container.
                    o.fileCounter = [&](int k, int) { victimUnderWay = k == (what == Garbled::ItemContainer ? 4 : 2); };
                    r = SendItemFiles(rig.frame, entries, o);
                }
                EXPECT_TRUE(garbled);
                if (when == Moment::BeforeTheRun) {
                    EXPECT_EQ(r.outcome, SendOutcome::Failed);
                    EXPECT_EQ(FailedResultOf(r), TARGET_LOCAL_FILE) << TargetResultWord(FailedResultOf(r));
                    EXPECT_NE(Log(rig.ui).find(victim), std::string::npos) << Log(rig.ui);
                    EXPECT_FALSE(AskedToInitialise(*rig.board));
                    EXPECT_TRUE(rig.board->Downloads().empty());
                    // Nothing more left this end: no selection, no frame.
                    if (road == Road::Multiplexer) {
                        EXPECT_EQ(rig.frame.m_comm.BytesWritten(), writtenBefore);
                        EXPECT_EQ(p.m_nCurrentDevice, kDevices);
                        for (int device = 1; device <= kDevices; ++device)
                            EXPECT_TRUE(rig.board->Downloads(device).empty()) << "device " << device;
                    }
                    continue;
                }
                ASSERT_EQ(r.outcome, SendOutcome::Success) << Log(rig.ui);
                EXPECT_TRUE(AskedToInitialise(*rig.board));
                switch (what) {
                case Garbled::Container: ExpectStoredContainer(rig.board->StoredFile(), b.compile.container, nullptr); break;
                case Garbled::Chunk:
                    EXPECT_EQ(rig.board->StoredFile(), b.compile.container);
                    if (via == Via::Serial) ExpectHeldChunks(rig.board->PackedChunks(), b.compile.container);
                    break;
                default: ExpectItemSequence(rig.board->Downloads(), b, false, "board"); break;
                }
            }
        }
    }
}

// An item's packed file is held to the item file the compile made: another
// whole item file at its number, of the same packed size (a copy from
// another run), is refused before the board is reached, while an item file
// changed on disk after its packing does not matter: the board is sent the
// packed file, which still unpacks to exactly what was made.
TEST(TransmitItemFiles, PackedFilesAreHeldToTheItemFilesTheCompileMade) {
    const struct {
        const char* name;
        bool refused;
        std::function<void(ItemBoard&)> change;
    } cases[] = {
        {"as made", false, [](ItemBoard&) {}},
        {"another whole item file at its number", true,
         [](ItemBoard& b) {
             ASSERT_EQ(test::PutWholeItemFiles(b.board, 26, Pattern(700 + 50 * 26, 99)).size(), b.files.at(26).size());
         }},
        {"its item file changed after the packing", false, [](ItemBoard& b) { GarbleInPlace(b.board + "26.knt"); }},
    };
    for (const auto& c : cases) {
        for (Via via : {Via::Serial, Via::Tcp}) {
            SCOPED_TRACE(std::string(c.name) + (via == Via::Serial ? ", serial" : ", tcp"));
            boardsim::Config cfg;
            cfg.capabilities = 0x02;
            cfg.norFlash = 0;
            TransferRig rig(cfg, via, METHOD_RESPONSE, kHeardTimeoutMs);
            Quick(rig);
            ASSERT_TRUE(rig.Open());
            ItemBoard b;
            b.compile.onCompile = [&] {
                rig.frame.m_protocol.ReadStorageTable();
                for (int n : {24, 25, 26, 27}) {
                    std::vector<uint8_t> knt;
                    ASSERT_TRUE(ReadWholeFile(b.board + std::to_string(n) + ".knt", knt));
                    b.compile.m_compiledItemFiles[n] = DigestOf(knt);
                }
            };
            ASSERT_EQ(PrepareTransmit(rig.frame, b.compile, b.dir.Paths(), InProcessPacker()).status,
                      PrepareStatus::Ready);
            auto entries = BuildTransferList(b.compile, b.board, b.compile.m_transferFiles.at(0));
            c.change(b);
            ItemTransferOptions o;
            o.indexPath = b.board + "index.dat";
            const SendReport r = SendItemFiles(rig.frame, entries, o);
            if (!c.refused) {
                ASSERT_EQ(r.outcome, SendOutcome::Success) << Log(rig.ui);
                ExpectItemSequence(rig.board->Downloads(), b, false, "board");
                continue;
            }
            EXPECT_EQ(r.outcome, SendOutcome::Failed);
            EXPECT_EQ(FailedResultOf(r), TARGET_LOCAL_FILE) << TargetResultWord(FailedResultOf(r));
            EXPECT_NE(Log(rig.ui).find(b.board + "26.kzp: " + ReasonText(Reason::SendFileNotCompiled)),
                      std::string::npos)
                << Log(rig.ui);
            EXPECT_FALSE(AskedToInitialise(*rig.board));
            EXPECT_TRUE(rig.board->Downloads().empty());
        }
    }
}

namespace {

// A packer that first lets `change` at the file it is about to read, and
// then packs what it finds there: a working file changed on disk between
// the compile and the packer's read.
ChunkPacker PackerAfter(std::function<void(const std::string& dataPath)> change) {
    ChunkPacker pack = InProcessPacker();
    return [pack, change](const std::string& dataPath, std::span<const uint8_t>, std::string& packed) {
        change(dataPath);
        std::vector<uint8_t> now;
        return ReadWholeFile(dataPath, now) && pack(dataPath, now, packed);
    };
}

bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

enum class Changed { Nothing, Container, InnerPackGarbled, InnerPackRepacked, PackIsTheContainer };
enum class Sent { Single, SingleDc, Chunks, ItemFiles };

} // namespace

// A working file changed between the compile and the packer's or the
// chunker's read: the packed file or the chunks are whole, but they are
// not what the compile made, so the run is refused with the word of a file
// on this computer, saying why, before a byte goes out; the board is not
// even initialised, and over a multiplexer of three no device is selected.
// In the 0xDC family the inner packing, changed between
// its rename and the second pack, is caught the same way, whether it was
// garbled or packed again whole from other bytes. A packed file put back
// as the very container it packs is not a packing of it either: the board
// would keep unpacked bytes where it unpacks. Left alone, every road
// still ends with the board holding exactly the compiled container.
TEST(TransmitChanged, AFileChangedAfterTheCompileNeverReachesTheBoard) {
    UseBuiltinResources(OrvixBuiltinResources());
    const struct {
        Sent sent;
        Changed changed;
    } cases[] = {
        {Sent::Single, Changed::Nothing},           {Sent::Single, Changed::Container},
        {Sent::SingleDc, Changed::Nothing},         {Sent::SingleDc, Changed::Container},
        {Sent::SingleDc, Changed::InnerPackGarbled}, {Sent::SingleDc, Changed::InnerPackRepacked},
        {Sent::Chunks, Changed::Nothing},           {Sent::Chunks, Changed::Container},
        {Sent::ItemFiles, Changed::Nothing},        {Sent::ItemFiles, Changed::Container},
        {Sent::Single, Changed::PackIsTheContainer}, {Sent::ItemFiles, Changed::PackIsTheContainer},
    };
    constexpr int kDevices = 3;
    for (const auto& c : cases) {
        for (Road road : {Road::Serial, Road::Tcp, Road::Udp, Road::Multiplexer}) {
            // The multiplexer's boards are read back one by one.
            if (road == Road::Multiplexer && c.sent == Sent::ItemFiles) continue;
            const Via via = road == Road::Tcp ? Via::Tcp : road == Road::Udp ? Via::Udp : Via::Serial;
            const char* roadName = road == Road::Serial ? ", serial"
                                   : road == Road::Tcp  ? ", tcp"
                                   : road == Road::Udp  ? ", udp"
                                                        : ", multiplexer";
            SCOPED_TRACE("send " + std::to_string(static_cast<int>(c.sent)) + ", change " +
                         std::to_string(static_cast<int>(c.changed)) + roadName);
            boardsim::Config cfg;
            cfg.norFlash = 0;
            cfg.capabilities = c.sent == Sent::ItemFiles ? 0x02 : 0x01;
            if (c.sent == Sent::SingleDc) cfg.modelCode = 0xDC10;
            if (c.sent == Sent::Chunks) cfg = ChunkBoard();
            const int devices = road == Road::Multiplexer ? kDevices : 1;
            if (road == Road::Multiplexer) {
                cfg.front = boardsim::Front::Multiplexer;
                cfg.devices = kDevices;
            }
            TransferRig rig(cfg, via, METHOD_RESPONSE, kHeardTimeoutMs);
            Quick(rig);
            if (road == Road::Multiplexer) ASSERT_TRUE(rig.OpenMultiplexer(kDevices, 1));
            else ASSERT_TRUE(rig.Open());
            ItemBoard b;
            b.compile.container = Pattern(70000, 4);
            b.compile.onCompile = [&] { rig.frame.m_protocol.ReadStorageTable(); };
            b.compile.chunkFolder = b.dir.path;
            b.compile.blockSize = rig.frame.m_protocol.m_nBlockSize;
            const std::string rs1 = b.dir.Paths().container;
            // What stands in the file's place: the same size, one byte
            // other, or for the inner packing a whole packing of such bytes.
            auto change = [&](const std::string& path) {
                const bool container = path == rs1 && c.changed == Changed::Container;
                const bool inner = EndsWith(path, ".kz1") && (c.changed == Changed::InnerPackGarbled ||
                                                               c.changed == Changed::InnerPackRepacked);
                if (!container && !inner) return;
                if (c.changed != Changed::InnerPackRepacked) return GarbleInPlace(path);
                std::vector<uint8_t> other = b.compile.container;
                other[12345] ^= 0x01;
                const std::vector<uint8_t> packed = test::PutPackedContainer(b.dir.path + "other.kzp", other);
                ASSERT_FALSE(packed.empty());
                ASSERT_TRUE(WriteFileAtomic(path, packed));
            };
            b.compile.beforeSplit = change;
            TransmitPlan plan = PrepareTransmit(rig.frame, b.compile, b.dir.Paths(), PackerAfter(change));
            ASSERT_EQ(plan.status, PrepareStatus::Ready) << Log(rig.ui);
            ASSERT_TRUE(plan.compiled.known);
            if (c.changed == Changed::PackIsTheContainer) {
                std::vector<uint8_t> container;
                ASSERT_TRUE(ReadWholeFile(rs1, container));
                ASSERT_TRUE(WriteFileAtomic(b.dir.Paths().pack, container));
            }
            const uint64_t writtenBefore = rig.frame.m_comm.BytesWritten();
            SendReport r;
            std::vector<TransferEntry> entries;
            if (c.sent == Sent::Chunks) {
                ChunkSendOptions o = ChunkOptions(plan, b.dir);
                o.deleteFirst = true;
                r = SendChunkedContainer(rig.frame, o);
            } else if (c.sent == Sent::ItemFiles) {
                entries = BuildTransferList(b.compile, b.board, b.compile.m_transferFiles.at(0));
                ItemTransferOptions o;
                o.indexPath = b.board + "index.dat";
                r = SendItemFiles(rig.frame, entries, o);
            } else {
                SingleSendOptions o;
                o.packPath = b.dir.Paths().pack;
                o.compiled = plan.compiled;
                o.packedTwice = plan.packedTwice;
                r = SendSingleContainer(rig.frame, o);
            }
            if (c.changed != Changed::Nothing) {
                EXPECT_EQ(r.outcome, SendOutcome::Failed);
                EXPECT_EQ(FailedResultOf(r), TARGET_LOCAL_FILE) << TargetResultWord(FailedResultOf(r));
                EXPECT_NE(Log(rig.ui).find(ReasonText(Reason::SendFileNotCompiled)), std::string::npos) << Log(rig.ui);
                EXPECT_FALSE(AskedToInitialise(*rig.board));
                for (int d = 1; d <= devices; ++d) {
                    EXPECT_TRUE(rig.board->Downloads(d).empty()) << "device " << d;
                    EXPECT_TRUE(rig.board->StoredFile(d).empty()) << "device " << d;
                }
                if (via == Via::Serial) EXPECT_EQ(rig.frame.m_comm.BytesWritten(), writtenBefore);
                continue;
            }
            ASSERT_EQ(r.outcome, SendOutcome::Success) << Log(rig.ui);
            for (int d = 1; d <= devices; ++d) {
                SCOPED_TRACE("device " + std::to_string(d));
                switch (c.sent) {
                case Sent::Single: ExpectStoredContainer(rig.board->StoredFile(d), b.compile.container, nullptr); break;
                case Sent::SingleDc:
                    ExpectStoredContainer(rig.board->StoredFile(d), b.compile.container, "14A3DC0400002004");
                    break;
                case Sent::Chunks: EXPECT_EQ(rig.board->StoredFile(d), b.compile.container); break;
                case Sent::ItemFiles: ExpectItemSequence(rig.board->Downloads(), b, false, "board"); break;
                }
            }
        }
    }
}

// A file too large to hold is read again as it goes: a slice changed on
// disk after the check, or a file cut short, stops the send there, and the
// board is never sent the end of the file, so it stores nothing of it. The
// file is said to have changed while it was being sent (it still opens).
TEST(TransmitGarbled, ALargeFileChangedAsItGoesNeverGetsItsEnd) {
    UseBuiltinResources(OrvixBuiltinResources());
    for (const bool cut : {false, true})
    for (Via via : {Via::Serial, Via::Tcp}) {
        SCOPED_TRACE(std::string(via == Via::Serial ? "serial" : "tcp") + (cut ? ", cut short" : ", changed"));
        TransferRig rig({}, via, METHOD_RESPONSE, kHeardTimeoutMs);
        Quick(rig);
        rig.frame.m_protocol.m_nBlockSize = 1024;
        ASSERT_TRUE(rig.Open());
        ASSERT_TRUE(rig.frame.m_protocol.Handshake());
        ASSERT_EQ(rig.frame.m_protocol.ReadDeviceInfo(), 1);
        Folder dir;
        ASSERT_GT(test::PutPackedContainer(dir.Paths().pack, Pattern(150000, 6)).size(), 100000u);
        DownloadSource data;
        ASSERT_EQ(OpenFileToSend(dir.Paths().pack, BlockSenderPolicy::File(), PackedContainerCheck(), data, 0), SEND_OK);
        ASSERT_FALSE(data.Held());
        bool garbled = false;
        auto progress = [&](int w, long) {
            if (w != 0 && !garbled) {
                // The middle: a later slice.
                if (cut) EXPECT_EQ(::truncate(dir.Paths().pack.c_str(), 70000), 0);
                else GarbleInPlace(dir.Paths().pack);
                garbled = true;
            }
        };
        CBoardProtocol& p = rig.frame.m_protocol;
        int sent = SEND_OK;
        if (via == Via::Tcp) {
            sent = p.NetSendData(progress, data, 11);
        } else {
            p.PrepareTransfer();
            ASSERT_TRUE(p.BeginTransfer(static_cast<uint32_t>(data.size())));
            sent = p.SendBlocks(data, BlockSenderPolicy::File(), progress);
        }
        EXPECT_TRUE(garbled);
        EXPECT_EQ(sent, SEND_NO_FILE);
        EXPECT_NE(Log(rig.ui).find(dir.Paths().pack), std::string::npos) << Log(rig.ui);
        EXPECT_NE(Log(rig.ui).find(ReasonText(Reason::SendFileChanged)), std::string::npos) << Log(rig.ui);
        EXPECT_EQ(Log(rig.ui).find(LoadResString(61496)), std::string::npos) << Log(rig.ui);
        const auto downloads = rig.board->Downloads();
        ASSERT_FALSE(downloads.empty());
        EXPECT_FALSE(downloads.back().complete);
        EXPECT_FALSE(downloads.back().ended);
        EXPECT_TRUE(rig.board->StoredFile().empty());
    }
}

// `send` of an item's packed file or a container: a garbled or missing one
// is sent to no board (exit 1, the word of a file on this computer, which
// the sender's own line says too, in words); a whole one arrives whole.
TEST(TransmitTool, SendOfAGarbledOrMissingFileSendsNothing) {
    Folder dir;
    const std::string kzp = dir.path + "25.kzp";
    const std::vector<uint8_t> packed = test::PutWholeItemFiles(dir.path, 25, Pattern(6000, 8));
    ASSERT_FALSE(packed.empty());
    std::vector<uint8_t> garbled = packed;
    garbled[garbled.size() / 2] ^= 0x5A;
    const std::string garbledKzp = dir.path + "garbled.kzp";
    ASSERT_TRUE(WriteFileAtomic(garbledKzp, garbled));
    // A container without the name that says so, its head garbled away.
    std::vector<uint8_t> headless = packed;
    headless[1] ^= 0xFF;
    const std::string headlessKzp = dir.path + "headless.kzp";
    ASSERT_TRUE(WriteFileAtomic(headlessKzp, headless));
    const std::string local = TargetResultWord(TARGET_LOCAL_FILE);
    struct Case {
        const char* name;
        Via via;
        std::string file, sender;
        int exit;
    };
    const Case cases[] = {
        {"whole, tcp", Via::Tcp, kzp, "net-scenario", 0},
        {"whole, serial", Via::Serial, kzp, "prefix", 0},
        {"garbled, tcp", Via::Tcp, garbledKzp, "net-scenario", 1},
        {"garbled, serial", Via::Serial, garbledKzp, "prefix", 1},
        {"head garbled, tcp", Via::Tcp, headlessKzp, "net", 1},
        {"missing, tcp", Via::Tcp, dir.path + "missing.kzp", "net-scenario", 1},
        {"missing, serial", Via::Serial, dir.path + "missing.kzp", "prefix", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TransferRig rig({}, c.via);
        const std::string link = c.via == Via::Tcp ? "--tcp 127.0.0.1:" + std::to_string(rig.board->Port())
                                                   : "--serial " + rig.pty->path;
        int exit = -2;
        const std::string out = RunTool(ToolEnv{}, std::string(ORVIX_BINARY_DIR) + "/bin/orvix-link-tool " + link +
                                                        " --timeout 10 send " + c.file + " --sender " + c.sender,
                                        exit);
        EXPECT_EQ(exit, c.exit) << out;
        const std::vector<std::string> lines = LinesOf(out);
        ASSERT_FALSE(lines.empty()) << out;
        EXPECT_EQ(out.find("sender result"), std::string::npos) << out;
        if (c.exit == 0) {
            std::vector<uint8_t> want = {0x1F, 0x08};
            want.insert(want.end(), packed.begin(), packed.end());
            EXPECT_TRUE(Eventually([&] { return rig.board->StoredFile() == want; })) << out;
            continue;
        }
        EXPECT_EQ(lines.back(), local) << out;
        EXPECT_NE(out.find(c.file), std::string::npos) << out;
        if (c.file != dir.path + "missing.kzp") EXPECT_NE(out.find("  sender: " + local), std::string::npos) << out;
        EXPECT_TRUE(rig.board->Downloads().empty()) << out;
    }
}

INSTANTIATE_TEST_SUITE_P(Transmit, ItemTransfer, ::testing::Values(Via::Serial, Via::Tcp, Via::Udp),
                         [](const auto& info) {
                             return info.param == Via::Serial ? "Serial" : info.param == Via::Tcp ? "Tcp" : "Udp";
                         });

namespace {

// Several targets of one link, item files or one container: a multiplexer
// with three devices or three ports each with its own board.
enum class Fan { Multiplexer, MultiPort };
enum class Payload { ItemFiles, Single };

struct FanCase {
    const char* name;
    Fan fan;
    Payload payload;
    int refusing;  // 1-based target that refuses every end, 0 none
    int silent = 0;  // 1-based multiplexer device that answers no transfer frame
};

class FanOut : public ::testing::TestWithParam<FanCase> {};

} // namespace

// Every target gets every file and the delete list; a refusing target does
// not stop the ones after it, and is the outcome. A target that does not
// answer ends the send, whatever is sent.
TEST_P(FanOut, EveryTargetGetsEverything) {
    const FanCase& k = GetParam();
    boardsim::Config cfg;
    cfg.capabilities = k.payload == Payload::ItemFiles ? 0x02 : 0x01;
    cfg.norFlash = 0;
    if (k.fan == Fan::Multiplexer) {
        cfg.front = boardsim::Front::Multiplexer;
        cfg.devices = 3;
        if (k.refusing) cfg.refusingDevices = {k.refusing};
        if (k.silent) cfg.silentDevices = {k.silent};
    }
    TransferRig rig(cfg, Via::Serial);
    Quick(rig);
    CBoardProtocol& p = rig.frame.m_protocol;
    // The other ports' boards (multi-port): ports 12 and 13.
    std::vector<std::unique_ptr<Pty>> ptys;
    std::vector<std::unique_ptr<boardsim::SimBoard>> others;
    if (k.fan == Fan::MultiPort) {
        p.m_nLinkKind = LINK_MULTIPORT;
        p.m_nPortCount = 3;
        p.m_portList = {};
        for (int i = 0; i < 3; ++i) p.m_portList[static_cast<size_t>(i)] = static_cast<uint32_t>(kTransferPort + i);
        for (int i = 1; i < 3; ++i) {
            boardsim::Config c = cfg;
            if (k.refusing == i + 1) c.refusingDevices = {1};
            ptys.push_back(std::make_unique<Pty>());
            others.push_back(std::make_unique<boardsim::SimBoard>(ptys.back()->TakeMaster(), c));
            MapPort(kTransferPort + i, ptys.back()->path);
            others.back()->Start();
        }
        if (k.refusing == 1) ADD_FAILURE() << "the first port's board is the rig's";
    } else {
        p.m_nLinkKind = LINK_MULTIPLEXER;
    }
    rig.frame.m_nBaudRate = 115200;
    ASSERT_TRUE(rig.Open());
    if (k.fan == Fan::Multiplexer) {
        ASSERT_EQ(p.AdapterAttention(), 1);
        p.m_nFoundDevices = p.CountDevices();
        ASSERT_EQ(p.m_nFoundDevices, 3);
    }
    auto downloads = [&](int target) {
        if (k.fan == Fan::Multiplexer) return rig.board->Downloads(target);
        return target == 1 ? rig.board->Downloads() : others[static_cast<size_t>(target - 2)]->Downloads();
    };

    ItemBoard b;
    b.compile.onCompile = [&] { p.ReadStorageTable(); };
    ASSERT_EQ(PrepareTransmit(rig.frame, b.compile, b.dir.Paths(), InProcessPacker()).status, PrepareStatus::Ready)
        << Log(rig.ui);
    SendReport r;
    std::vector<int> served;
    if (k.payload == Payload::ItemFiles) {
        auto entries = BuildTransferList(b.compile, b.board, b.compile.m_transferFiles[0]);
        ItemTransferOptions o;
        o.indexPath = b.board + "index.dat";
        o.recordFolder = b.records;
        o.sendList = &b.compile.m_sendList;
        o.deleteFirst = false;
        o.onTarget = [&](const Target& t) { served.push_back(t.index + 1); };
        r = SendItemFiles(rig.frame, entries, o);
        if (!k.silent) {
            EXPECT_EQ(IndexNumbers(o.indexPath), "24 25 26 27");
        }
    } else {
        SingleSendOptions o;
        o.packPath = b.dir.Paths().pack;
        o.deleteFirst = false;
        o.onTarget = [&](const Target& t) { served.push_back(t.index + 1); };
        r = SendSingleContainer(rig.frame, o);
    }
    if (k.silent) {
        std::vector<int> upTo;
        for (int t = 1; t <= k.silent; ++t) upTo.push_back(t);
        EXPECT_EQ(served, upTo);
        EXPECT_EQ(r.outcome, SendOutcome::Failed);
        ASSERT_EQ(r.targets.outcomes.size(), static_cast<size_t>(k.silent));
        EXPECT_EQ(r.targets.outcomes.back().result, TARGET_NO_REPLY);
        for (int target = k.silent + 1; target <= 3; ++target)
            EXPECT_TRUE(downloads(target).empty()) << "target " << target;
        return;
    }
    EXPECT_EQ(served, (std::vector<int>{1, 2, 3}));
    ASSERT_EQ(r.targets.outcomes.size(), 3u);
    if (k.refusing) EXPECT_NE(r.outcome, SendOutcome::Success);
    else EXPECT_EQ(r.outcome, SendOutcome::Success) << Log(rig.ui);
    for (int target = 1; target <= 3; ++target) {
        const std::string what = "target " + std::to_string(target);
        if (target == k.refusing) {
            EXPECT_NE(r.targets.outcomes[static_cast<size_t>(target - 1)].result, TARGET_CONFIRMED) << what;
            EXPECT_FALSE(downloads(target).empty()) << what;  // it was offered the data
            continue;
        }
        EXPECT_EQ(r.targets.outcomes[static_cast<size_t>(target - 1)].result, TARGET_CONFIRMED) << what;
        if (k.payload == Payload::ItemFiles) ExpectItemSequence(downloads(target), b, true, what);
        else ExpectStoredContainer(downloads(target).back().data, b.compile.container, nullptr);
    }
    for (auto& o : others) o->Stop();
}

INSTANTIATE_TEST_SUITE_P(Transmit, FanOut,
                         ::testing::Values(FanCase{"MultiplexerItemFiles", Fan::Multiplexer, Payload::ItemFiles, 0},
                                           FanCase{"MultiplexerItemFilesSecondRefuses", Fan::Multiplexer,
                                                   Payload::ItemFiles, 2},
                                           FanCase{"MultiPortItemFiles", Fan::MultiPort, Payload::ItemFiles, 0},
                                           FanCase{"MultiPortItemFilesSecondRefuses", Fan::MultiPort,
                                                   Payload::ItemFiles, 2},
                                           FanCase{"MultiPortSingle", Fan::MultiPort, Payload::Single, 0},
                                           FanCase{"MultiPortSingleThirdRefuses", Fan::MultiPort, Payload::Single, 3},
                                           FanCase{"MultiplexerItemFilesFirstSilent", Fan::Multiplexer,
                                                   Payload::ItemFiles, 0, 1},
                                           FanCase{"MultiplexerSingleFirstSilent", Fan::Multiplexer, Payload::Single,
                                                   0, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// A link with no target at all sends nothing and is never a success: a
// multiplexer whose device count comes garbled or cut (no device found),
// a multi-port link without ports.
TEST(TransmitTargets, NoTargetIsNoSuccess) {
    struct Case {
        const char* name;
        int kind;
        const char* countReply;
    };
    const Case cases[] = {
        {"count garbled", LINK_MULTIPLEXER, "X"},
        {"count of two digits", LINK_MULTIPLEXER, "12"},
        {"count cut", LINK_MULTIPLEXER, "\r"},
        {"no ports", LINK_MULTIPORT, ""},
    };
    for (const Case& k : cases) {
        boardsim::Config cfg;
        cfg.capabilities = 0x02;
        cfg.norFlash = 0;
        if (k.kind == LINK_MULTIPLEXER) {
            cfg.front = boardsim::Front::Multiplexer;
            cfg.countReply = k.countReply;
        }
        TransferRig rig(cfg, Via::Serial, METHOD_RESPONSE, kHeardTimeoutMs);
        Quick(rig);
        CBoardProtocol& p = rig.frame.m_protocol;
        p.m_nLinkKind = k.kind;
        p.m_nPortCount = 0;
        ASSERT_TRUE(rig.Open());
        if (k.kind == LINK_MULTIPLEXER) {
            ASSERT_EQ(p.AdapterAttention(), 1) << k.name;
            // A cut count leaves the rest of its reply unanswered.
            rig.ReplyTimeouts(kSilentTimeoutMs);
            p.m_nFoundDevices = p.CountDevices();
            rig.ReplyTimeouts(kHeardTimeoutMs);
            EXPECT_EQ(p.m_nFoundDevices, 0) << k.name;
        }
        ItemBoard b;
        ASSERT_EQ(PrepareTransmit(rig.frame, b.compile, b.dir.Paths(), InProcessPacker()).status, PrepareStatus::Ready)
            << k.name << Log(rig.ui);
        auto entries = BuildTransferList(b.compile, b.board, b.compile.m_transferFiles[0]);
        ItemTransferOptions io;
        io.indexPath = b.board + "index.dat";
        io.recordFolder = b.records;
        io.deleteFirst = false;
        EXPECT_EQ(SendItemFiles(rig.frame, entries, io).outcome, SendOutcome::Failed) << k.name;
        SingleSendOptions so;
        so.packPath = b.dir.Paths().pack;
        so.deleteFirst = false;
        EXPECT_EQ(SendSingleContainer(rig.frame, so).outcome, SendOutcome::Failed) << k.name;
        EXPECT_TRUE(rig.board->Downloads().empty()) << k.name;
    }
}

// Cancel during the second file: "index.dat" says at once what the board
// holds, and the delete list is not sent.
TEST(TransmitItemFiles, CancelDuringSecondFileRewritesIndex) {
    boardsim::Config cfg;
    cfg.capabilities = 0x02;
    cfg.norFlash = 0;
    TransferRig rig(cfg, Via::Serial, METHOD_RESPONSE, kHeardTimeoutMs);
    Quick(rig);
    ASSERT_TRUE(rig.Open());
    ItemBoard b;
    ASSERT_EQ(PrepareTransmit(rig.frame, b.compile, b.dir.Paths(), InProcessPacker()).status, PrepareStatus::Ready);
    auto entries = BuildTransferList(b.compile, b.board, b.compile.m_transferFiles[0]);
    ItemTransferOptions o;
    o.indexPath = b.board + "index.dat";
    o.recordFolder = b.records;
    o.sendList = &b.compile.m_sendList;
    int file = 0;
    o.fileCounter = [&](int k, int) { file = k; };
    o.fileProgress = [&](int w, long) {
        if (w != 0 && file == 2) rig.frame.m_protocol.SetBusy(false);
    };
    SendReport r = SendItemFiles(rig.frame, entries, o);
    EXPECT_EQ(r.outcome, SendOutcome::Cancelled);
    EXPECT_EQ(IndexNumbers(o.indexPath), "24 25");
    for (const auto& d : rig.board->Downloads())
        EXPECT_FALSE(d.data.size() >= 2 && d.data[0] == 0x1F && d.data[1] == 0x09);
}

// A board that refuses the container: the send fails, and what was stored
// before the failure is in "index.dat".
TEST(TransmitItemFiles, RefusedContainerFails) {
    boardsim::Config cfg;
    cfg.capabilities = 0x02;
    cfg.norFlash = 0;
    cfg.fault = boardsim::Fault::RefuseEnd;
    cfg.faultCount = 1000;
    TransferRig bad(cfg, Via::Serial, METHOD_RESPONSE, kHeardTimeoutMs);
    Quick(bad);
    ASSERT_TRUE(bad.Open());
    ItemBoard b;
    ASSERT_EQ(PrepareTransmit(bad.frame, b.compile, b.dir.Paths(), InProcessPacker()).status, PrepareStatus::Ready);
    auto entries = BuildTransferList(b.compile, b.board, b.compile.m_transferFiles[0]);
    for (auto& e : entries) e.send = e.fileNumber == 0 || e.fileNumber == 25;
    ItemTransferOptions o;
    o.indexPath = b.board + "index.dat";
    o.recordFolder = b.records;
    o.deleteFirst = false;
    SendReport r = SendItemFiles(bad.frame, entries, o);
    EXPECT_NE(r.outcome, SendOutcome::Success);
    EXPECT_EQ(IndexNumbers(o.indexPath), "24");
}

namespace {

// A small scenario (a picture, clocks, a schedule, a text) written by the
// independent scenario writer; "" (with a failure) when it could not be.
std::string SmallScenario(const Folder& fixture) {
    const std::string scenario = fixture.path + "small.orx";
    int made = 0;
    std::string why = RunCommand(std::string("/usr/bin/python3 -c \"import sys; sys.path.insert(0, '") + BOARD_DATA_DIR +
                                     "'); import orvix_compile_check as c; c.scenario(c.load_peer('" + ORX_PEER +
                                     "'), '" + fixture.path + "pics', '" + scenario + "')\" 2>&1",
                                 &made);
    EXPECT_EQ(made, 0) << why;
    return made == 0 ? scenario : std::string();
}

// Runs the developer tool's transmit against the rig's board, in English
// unless `env` says otherwise; `out` begins with the command line.
// `timeoutS` is the tool's reply time-out: long where every reply is to be
// heard, short where the board is set to leave one unanswered.
int ToolTransmit(TransferRig& rig, Via via, const std::string& scenario, const std::string& work,
                 const std::string& extra, std::string& out, const ToolEnv& env = {}, int timeoutS = 10) {
    std::string link = via == Via::Serial ? "--serial " + rig.pty->path + " --block-size 256"
                                          : "--tcp 127.0.0.1:" + std::to_string(rig.board->Port());
    std::string cmd = std::string(ORVIX_BINARY_DIR) + "/bin/orvix-link-tool " + link + " --timeout " +
                      std::to_string(timeoutS) + " transmit " + scenario + " --work " + work + extra;
    int exit = -1;
    out = RunTool(env, cmd, exit);
    out = cmd + "\n" + out;
    return exit;
}

bool IsItemFile(const boardsim::Download& d) { return d.data.size() > 2 && d.data[0] == 0x1F && d.data[1] == 0x08; }

} // namespace

// A second transmit of the loaded scenario to an item-file board: the
// board's storage now lists what the first sent and "index.dat" says so,
// so the pictures and the unchanged text stay unchosen: only the container
// goes.
TEST(TransmitTool, SecondTransmitSendsOnlyWhatChanged) {
    Folder fixture;
    const std::string scenario = SmallScenario(fixture);
    ASSERT_FALSE(scenario.empty());
    for (Via via : {Via::Tcp, Via::Serial}) {
        boardsim::Config cfg;
        cfg.capabilities = 0x02;
        cfg.norFlash = 0;
        cfg.imageFormat = 2;
        cfg.files = {};
        TransferRig rig(cfg, via);
        Folder work;
        std::string out;
        ASSERT_EQ(ToolTransmit(rig, via, scenario, work.path, " --changed-only --repeat 2", out), 0) << out;
        const auto all = rig.board->Downloads();
        // The first run: the item files, then the container; the second:
        // the container, every item file being on the board.
        std::vector<bool> kinds;
        for (const auto& d : all) kinds.push_back(IsItemFile(d));
        EXPECT_EQ(kinds, (std::vector<bool>{true, true, true, false, false})) << out;
        ASSERT_EQ(all.size(), 5u);
        std::vector<uint8_t> container;
        ASSERT_TRUE(ReadWholeFile(work.path + "Orvix.rs1", container));
        ExpectStoredContainer(all.back().data, container, nullptr);
        EXPECT_EQ(rig.board->ItemFiles(), (std::vector<uint16_t>{24, 25, 26}));
        EXPECT_EQ(IndexNumbers(work.path + "Mach/1234567890/index.dat"), "24 25 26");
        EXPECT_NE(out.find("(on the board)"), std::string::npos) << out;
    }
}

// Packed files of pictures damaged or deleted in the work folder after a
// transmit, as a disk fault or a careless copy would: the next transmit
// finds them, makes them again and sends them, and every item file the
// board gets is a whole container of the item file it was made from.
TEST(TransmitTool, DamagedPackedFilesArePackedAgainAndSentWhole) {
    Folder fixture;
    const std::string scenario = SmallScenario(fixture);
    ASSERT_FALSE(scenario.empty());
    boardsim::Config cfg;
    cfg.capabilities = 0x02;
    cfg.norFlash = 0;
    cfg.imageFormat = 2;
    cfg.files = {};
    TransferRig rig(cfg, Via::Tcp);
    Folder work;
    const std::string board = work.path + "Mach/1234567890/";
    std::string out;
    ASSERT_EQ(ToolTransmit(rig, Via::Tcp, scenario, work.path, " --changed-only", out), 0) << out;
    // The pictures: entries whose packed file holds no text.
    std::vector<int> pictures;
    std::vector<uint8_t> index;
    ASSERT_TRUE(ReadWholeFile(board + "index.dat", index));
    BoardFileIndex entries{};
    CBuildTools::ParseBoardIndex(entries, std::string(index.begin(), index.end()));
    for (const BoardFileEntry& e : entries)
        if (e.fileNumber && e.sourceKind != 64 && e.sourceKind != 128) pictures.push_back(e.fileNumber);
    ASSERT_FALSE(pictures.empty());
    const size_t before = rig.board->Downloads().size();
    for (size_t i = 0; i < pictures.size(); ++i) {
        const std::string kzp = board + std::to_string(pictures[i]) + ".kzp";
        if (i % 2) {
            fs::remove(kzp);
        } else {
            std::vector<uint8_t> b;
            ASSERT_TRUE(ReadWholeFile(kzp, b));
            for (size_t at = 16; at < b.size(); at += 7) b[at] ^= 0xA5;
            ASSERT_TRUE(WriteFileAtomic(kzp, b));
        }
    }
    ASSERT_EQ(ToolTransmit(rig, Via::Tcp, scenario, work.path, " --changed-only", out), 0) << out;
    const auto downloads = rig.board->Downloads();
    std::set<int> sent;
    for (size_t d = before; d < downloads.size(); ++d) {
        if (!IsItemFile(downloads[d])) continue;
        const std::span<const uint8_t> packed = std::span<const uint8_t>(downloads[d].data).subspan(2);
        // The stored name ("24.knt") says which item file it is.
        const auto nameEnd = std::find(packed.begin() + 12, packed.end(), uint8_t(0));
        const std::string name(packed.begin() + 12, nameEnd);
        std::vector<uint8_t> unpacked, knt;
        ASSERT_EQ(InflateContainer(packed, unpacked), CONTAINER_OK) << name;
        ASSERT_TRUE(ReadWholeFile(board + name, knt)) << name;
        EXPECT_EQ(unpacked, knt) << name;
        sent.insert(std::atoi(name.c_str()));
    }
    for (int n : pictures) {
        EXPECT_TRUE(sent.count(n)) << n << " not sent again\n" << out;
        EXPECT_TRUE(ItemFilesWhole(board + std::to_string(n) + ".knt", n)) << n;
    }
    EXPECT_NE(out.find(TargetResultWord(TARGET_CONFIRMED)), std::string::npos) << out;
}

// The same event gets the same words from every path of the tool: a board
// that refuses the end, over `send` and `transmit`; a line that closes in
// the middle of the data (not a refusal).
TEST(TransmitTool, EveryPathSaysTheSameWordForTheSameEvent) {
    struct Case {
        const char* name;
        Via via;
        boardsim::Fault fault;
        int query;
        bool transmit;
        int result;
    };
    const Case cases[] = {
        {"tcp send refused", Via::Tcp, boardsim::Fault::RefuseEnd, 0x11D, false, TARGET_REFUSED},
        {"tcp transmit refused", Via::Tcp, boardsim::Fault::RefuseEnd, 0x11D, true, TARGET_REFUSED},
        {"serial send, line closed", Via::Serial, boardsim::Fault::CloseMidTransfer, 0x300, false, TARGET_LINK_LOST},
        {"serial transmit, line closed", Via::Serial, boardsim::Fault::CloseMidTransfer, 0x300, true,
         TARGET_LINK_LOST},
    };
    Folder fixture;
    const std::string scenario = SmallScenario(fixture);
    ASSERT_FALSE(scenario.empty());
    const std::string file = fixture.path + "data.bin";
    ASSERT_TRUE(WriteFileAtomic(file, Pattern(3000, 3)));
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        boardsim::Config cfg;
        cfg.capabilities = 0x01;
        cfg.norFlash = 0;
        cfg.imageFormat = 2;
        cfg.fault = k.fault;
        cfg.faultQueries = {k.query};
        cfg.faultBlock = 0;
        cfg.faultCount = 100;
        TransferRig rig(cfg, k.via);
        Folder work;
        const std::string link = k.via == Via::Serial ? "--serial " + rig.pty->path + " --block-size 256"
                                                      : "--tcp 127.0.0.1:" + std::to_string(rig.board->Port());
        const std::string what = k.transmit ? "transmit " + scenario + " --keep-board-scenarios --work " + work.path
                                            : "send " + file;
        const std::string cmd =
            std::string(ORVIX_BINARY_DIR) + "/bin/orvix-link-tool " + link + " --timeout 2 " + what + " 2>&1";
        int status = 0;
        const std::string out = RunCommand(ToolEnv{}.Prefix() + cmd, &status);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << out;
        EXPECT_NE(out.find(std::string("target 1: ") + TargetResultWord(k.result) + "\n"), std::string::npos) << out;
    }
}

// A one-way serial link reads nothing from the board, not even its image
// format: the compile takes the scenario's, the board gets the packed
// container, and the run ends sent but not confirmed.
TEST(TransmitTool, SimplexCompilesForTheScenariosFormat) {
    Folder fixture;
    const std::string scenario = SmallScenario(fixture);
    ASSERT_FALSE(scenario.empty());
    boardsim::Config cfg;
    cfg.capabilities = 0x01;
    cfg.norFlash = 0;
    TransferRig rig(cfg, Via::Serial);
    Folder work;
    std::string out;
    // Sent whole, not confirmed: the exit status of its own, not a failure's.
    EXPECT_EQ(ToolTransmit(rig, Via::Serial, scenario, work.path, " --method simplex", out), 3) << out;
    EXPECT_NE(out.find(std::string("\n") + TargetResultWord(TARGET_UNCONFIRMED) + "\n"), std::string::npos) << out;
    std::vector<uint8_t> container;
    ASSERT_TRUE(ReadWholeFile(work.path + "Orvix.rs1", container)) << out;
    // Nothing comes back on a one-way line, so the tool may end before the
    // board's thread has taken the last bytes: wait for the last block. The
    // one-way end sends nothing after it.
    EXPECT_TRUE(Eventually([&] {
        const auto d = rig.board->Downloads();
        return !d.empty() && d.back().complete;
    })) << out;
    EXPECT_FALSE(rig.board->Downloads().back().ended) << out;
    const auto downloads = rig.board->Downloads();
    ASSERT_EQ(downloads.size(), 1u) << out;
    ExpectStoredContainer(downloads[0].data, container, nullptr);
}

// A board that does not answer is "no reply from the board" on every path
// of transmit too: silent from the start (the reading before the compile),
// or a device of a multiplexer silent at its initialisation after the one
// before it took the scenario. Each target of the run gets its line, the
// last line says what the run came to, and the box of the silent device
// says that it and the devices after it were sent nothing.
TEST(TransmitTool, ASilentBoardIsNoReplyOnEveryPath) {
    Folder fixture;
    const std::string scenario = SmallScenario(fixture);
    ASSERT_FALSE(scenario.empty());
    const std::string noReply = TargetResultWord(TARGET_NO_REPLY);
    boardsim::Config silent;
    silent.capabilities = 0x01;
    silent.fault = boardsim::Fault::Silence;
    silent.faultCount = 1000;
    boardsim::Config deafSecond;
    deafSecond.capabilities = 0x01;
    deafSecond.norFlash = 0;
    deafSecond.imageFormat = 2;
    deafSecond.front = boardsim::Front::Multiplexer;
    deafSecond.devices = 3;
    deafSecond.deafDevices = {2};
    struct Case {
        const char* name;
        boardsim::Config config;
        std::string link;
        std::vector<std::string> targets;
        std::string box;  // a text the run's boxes hold
    };
    const Case cases[] = {
        {"silent from the start", silent, "", {"target 1: " + noReply}, ModuleText("OrvixEng.dll", 61490)},
        {"second device silent at its initialisation", deafSecond, " --kind 1 --devices 3",
         {"target 1: " + std::string(TargetResultWord(TARGET_CONFIRMED)), "target 2: " + noReply,
          "target 3: " + ModuleText("OrvixEng.dll", IDS_RESULT_NOT_SENT)},
         ModuleText("OrvixEng.dll", 62395)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.box.empty());
        TransferRig rig(c.config, Via::Serial);
        Folder work;
        std::string out;
        EXPECT_EQ(ToolTransmit(rig, Via::Serial, scenario, work.path, c.link, out, {}, 2), 1) << out;
        const std::vector<std::string> lines = LinesOf(out);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), noReply) << out;
        EXPECT_EQ(out.find("preparation failed"), std::string::npos) << out;
        std::vector<std::string> targets;
        for (const std::string& l : lines)
            if (l.rfind("target ", 0) == 0) targets.push_back(l);
        EXPECT_EQ(targets, c.targets) << out;
        EXPECT_NE(out.find(c.box), std::string::npos) << out;
        EXPECT_FALSE(HasHangul(out)) << out;
    }
}

// A transmit that ends before a board took anything (its scenario does not
// read, its port or address does not open, the multiplexer or the first
// board does not answer, its board data cannot be made) ends as every run does: a line for each target it
// was to serve, the first with the run's word and the others not sent,
// then the verdict, exit 1; also over a multiplexer told its devices and
// over several ports.
TEST(TransmitTool, EveryEndBeforeABoardListsEachTargetAndTheVerdict) {
    Folder fixture;
    const std::string scenario = SmallScenario(fixture);
    ASSERT_FALSE(scenario.empty());
    const std::string unread = fixture.path + "unread.orx";
    ASSERT_TRUE(WriteFileAtomic(unread, Pattern(3000, 8)));
    // A loopback port nobody listens on.
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t length = sizeof a;
    getsockname(probe, reinterpret_cast<sockaddr*>(&a), &length);
    const std::string refused = "127.0.0.1:" + std::to_string(ntohs(a.sin_port));
    const std::string gone = fixture.path + "no-such-port";
    // Three terminals nothing answers on; a multiplexer whose first board
    // is switched off.
    Pty p1, p2, p3;
    const std::string three = p1.path + "," + p2.path + "," + p3.path;
    boardsim::Config firstDeaf;
    firstDeaf.front = boardsim::Front::Multiplexer;
    firstDeaf.devices = 3;
    firstDeaf.deafDevices = {1};
    TransferRig deaf(firstDeaf, Via::Serial);
    // Boards that answer, for a run whose board data cannot be made here
    // (its work folder holds a file where the compile writes).
    TransferRig one({}, Via::Serial);
    boardsim::Config three3;
    three3.front = boardsim::Front::Multiplexer;
    three3.devices = 3;
    TransferRig mux(three3, Via::Serial);
    struct Case {
        const char* name;
        std::string link, file;
        int result, targets;
        bool blockedWork = false;
    };
    const Case cases[] = {
        {"scenario that does not read", "--serial " + p1.path, unread, TARGET_LOCAL_FILE, 1},
        {"scenario that does not read, multiplexer of 3", "--serial " + p1.path + " --kind 1 --devices 3", unread,
         TARGET_LOCAL_FILE, 3},
        {"scenario that does not read, 3 ports", "--serial " + p1.path + " --ports " + three, unread, TARGET_LOCAL_FILE,
         3},
        {"missing port", "--serial " + gone, scenario, TARGET_LINK_FAILED, 1},
        {"missing port, multiplexer of 3", "--serial " + gone + " --kind 1 --devices 3", scenario, TARGET_LINK_FAILED,
         3},
        {"missing first port of 3", "--serial " + gone + " --ports " + gone + "," + p2.path + "," + p3.path, scenario,
         TARGET_LINK_FAILED, 3},
        {"connection refused", "--tcp " + refused, scenario, TARGET_LINK_FAILED, 1},
        {"silent multiplexer", "--serial " + p1.path + " --kind 1", scenario, TARGET_LINK_FAILED, 1},
        // Told its devices, the run goes to the first, which does not answer.
        {"silent multiplexer told 3 devices", "--serial " + p1.path + " --kind 1 --devices 3", scenario,
         TARGET_NO_REPLY, 3},
        {"board silent at the handshake", "--serial " + p1.path, scenario, TARGET_NO_REPLY, 1},
        {"board silent at the handshake, 3 ports", "--serial " + p1.path + " --ports " + three, scenario,
         TARGET_NO_REPLY, 3},
        {"first board silent behind a multiplexer of 3", "--serial " + deaf.pty->path + " --kind 1 --devices 3",
         scenario, TARGET_NO_REPLY, 3},
        {"board data that cannot be made", "--serial " + one.pty->path, scenario, TARGET_LOCAL_FILE, 1, true},
        {"board data that cannot be made, multiplexer of 3", "--serial " + mux.pty->path + " --kind 1 --devices 3",
         scenario, TARGET_LOCAL_FILE, 3, true},
    };
    const std::string notSent = ModuleText("OrvixEng.dll", IDS_RESULT_NOT_SENT);
    ASSERT_FALSE(notSent.empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder work;
        if (c.blockedWork) ASSERT_TRUE(WriteFileAtomic(work.path + "Mach", Pattern(10, 1)));
        int exit = -2;
        const std::string out = RunTool(ToolEnv{}, std::string(ORVIX_BINARY_DIR) + "/bin/orvix-link-tool " + c.link +
                                                       (c.blockedWork ? " --timeout 10" : " --timeout 1") +
                                                       " transmit " + c.file + " --work " + work.path,
                                        exit);
        EXPECT_EQ(exit, 1) << out;
        std::vector<std::string> targets = {"target 1: " + std::string(TargetResultWord(c.result))};
        for (int t = 2; t <= c.targets; ++t) targets.push_back("target " + std::to_string(t) + ": " + notSent);
        const std::vector<std::string> lines = LinesOf(out);
        EXPECT_EQ(TargetVerdicts(lines), targets) << out;
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), TargetResultWord(c.result)) << out;
    }
    ::close(probe);
}

// The texts the console tools print of their own: their lines, the result
// words of a board exchange and the refusals of a scenario file.
std::vector<TextEntry> ToolTexts() {
    std::vector<TextEntry> texts;
    for (const tool_language::LineEntry& e : tool_language::kLines) texts.push_back({e.textId, e.english});
    for (const TextEntry& e : TargetResultTexts()) texts.push_back(e);
    for (const TextEntry& e : ScenarioRefusalTexts()) texts.push_back(e);
    // What a card format and a card output say, in the GUI as in the tool.
    const TextEntry card[] = {{62914, "Successed to format SD card. "}, {62915, "Failed to format SD card. "},
                              {62916, "Drive : %s => Formatting..."},   {62917, "Create %s"},
                              {62918, "Completed Format"},              {62919, "Make to the scenario success."},
                              {62920, "Make to the scenario failure."}, {62921, "Couldn't create %s"}};
    for (const TextEntry& e : card) texts.push_back(e);
    return texts;
}

// The console tools speak one language for the whole run: the interface
// language of the program's profile, else the locale's (LC_ALL before
// LANG). The reasons they print (a board that does not answer, board data
// that could not be made) and the result words are all in it, none in
// another.
TEST(ConsoleTools, SpeakTheLanguageOfTheirEnvironmentAlone) {
    Folder fixture;
    const std::string scenario = SmallScenario(fixture);
    ASSERT_FALSE(scenario.empty());
    // A scenario whose animation is no GIF: its board data cannot be made.
    const std::string bad = fixture.path + "bad.orx";
    int made = -1;
    const std::string why = RunCommand(std::string("/usr/bin/python3 ") + ORX_PEER + " generate 140 " + bad + " " +
                                           fixture.path + "bad 2>&1",
                                       &made);
    ASSERT_EQ(made, 0) << why;
    // A profile whose interface language is Turkish.
    const std::string turkishHome = fixture.path + "config-tr";
    {
        fs::create_directories(turkishHome + "/" + kProfileKey);
        auto profile = MakeFileProfile(turkishHome + "/" + kProfileKey + "/Orvix.profile");
        ASSERT_TRUE(profile->WriteInt("Language", "language", 2));
        ASSERT_TRUE(profile->Flush());
    }
    const char* const modules[] = {"OrvixEng.dll", "OrvixKor.dll", "OrvixJpn.dll", "OrvixTur.dll"};
    struct Case {
        const char* name;
        ToolEnv env;
        std::string module;
    };
    const Case cases[] = {
        {"English locale", {"en_US.UTF-8", "", ""}, "OrvixEng.dll"},
        {"Korean locale", {"ko_KR.UTF-8", "", ""}, "OrvixKor.dll"},
        {"LC_ALL before LANG", {"ko_KR.UTF-8", "ja_JP.UTF-8", ""}, "OrvixJpn.dll"},
        {"the profile's language before the locale", {"ko_KR.UTF-8", "", turkishHome}, "OrvixTur.dll"},
    };
    // The texts of each run: the no-reply box and result of a silent board,
    // and the compile's failure.
    const unsigned ids[] = {61490, 62063, 61740};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boardsim::Config silent;
        silent.fault = boardsim::Fault::Silence;
        silent.faultCount = 1000;
        TransferRig rig(silent, Via::Serial);
        Folder work;
        std::string transmit;
        EXPECT_EQ(ToolTransmit(rig, Via::Serial, scenario, work.path, "", transmit, c.env, 2), 1) << transmit;
        int exit = -1;
        const std::string compile =
            RunTool(c.env,
                    std::string(ORVIX_BINARY_DIR) + "/bin/orvix-compile " + bad + " --format 16 --out " + work.path +
                        "bad.rs1 --text-boxes --temp " + work.path + "temp",
                    exit);
        EXPECT_EQ(exit, 1) << compile;
        const std::string out = transmit + compile;
        const std::vector<std::string> lines = LinesOf(transmit);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), ModuleText(c.module, 62063)) << out;
        for (const char* module : modules) {
            for (unsigned id : ids) {
                const std::string text = ModuleText(module, id);
                ASSERT_FALSE(text.empty()) << module << " " << id;
                EXPECT_EQ(out.find(text) != std::string::npos, module == c.module) << module << " " << id << "\n" << out;
            }
        }
    }
}

// The tools' own lines, and the outcomes of a board exchange and the
// refusals of a scenario file that the tools and the windows both say, are
// texts of the table that read whole in the four languages, as the
// program's reasons are.
TEST(ConsoleTools, TheirLinesAreTextsOfTheTableInFourLanguages) {
    const test::ModuleTexts modules(std::string(ORVIX_BINARY_DIR) + "/bin/Lang/");
    ASSERT_TRUE(modules.Loaded());
    const std::vector<TextEntry> texts = ToolTexts();
    std::vector<std::string> english;
    for (const TextEntry& e : texts) english.push_back(e.english);
    const std::set<std::string> vocabulary = test::EnglishVocabulary(english);
    std::set<unsigned> ids;
    for (const TextEntry& e : texts) {
        EXPECT_TRUE(ids.insert(e.textId).second) << e.textId << " twice";
        for (const std::string& fault : test::TextFaults(modules, e.textId, e.english, vocabulary))
            ADD_FAILURE() << fault;
    }
}

// Every line the tools print reads in the run's language alone, on the
// paths a person meets: a compile that fails (a missing picture, a damaged
// scenario, an animation that is no GIF, a compressor that leaves half a
// file), a transmit to a silent board and to an item-file board, the board
// information, a file sent, a board that cannot be reached, a port that
// does not exist, a storage table that comes cut, a board whose replies
// come damaged, a one-way link asked to read. Only names, numbers and
// paths stay as they are.
TEST(ConsoleTools, EveryLineReadsInOneLanguage) {
    Folder fixture;
    const std::string scenario = SmallScenario(fixture);
    ASSERT_FALSE(scenario.empty());
    int made = -1;
    const std::string missing = fixture.path + "missing.orx", bad = fixture.path + "bad.orx";
    std::string why = RunCommand(std::string("/usr/bin/python3 -c \"import sys; sys.path.insert(0, '") + BOARD_DATA_DIR +
                                     "'); import orvix_compile_check as c; c.missing_picture(c.load_peer('" + ORX_PEER +
                                     "'), '" + fixture.path + "gone/nope.bmp', '" + missing + "')\" 2>&1",
                                 &made);
    ASSERT_EQ(made, 0) << why;
    why = RunCommand(std::string("/usr/bin/python3 ") + ORX_PEER + " generate 140 " + bad + " " + fixture.path +
                         "bad 2>&1",
                     &made);
    ASSERT_EQ(made, 0) << why;
    // A scenario cut short: the reader refuses it.
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(ReadWholeFile(scenario, bytes));
    bytes.resize(bytes.size() / 2);
    const std::string damaged = fixture.path + "damaged.orx";
    ASSERT_TRUE(WriteFileAtomic(damaged, bytes));
    const std::string sent = fixture.path + "sent.bin";
    ASSERT_TRUE(WriteFileAtomic(sent, Pattern(3000, 7)));
    // A loopback port nobody listens on, held bound to the end.
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t length = sizeof a;
    getsockname(probe, reinterpret_cast<sockaddr*>(&a), &length);
    const std::string deadPort = std::to_string(ntohs(a.sin_port));
    // A compressor that leaves half a packed file and fails.
    const std::string halfPacker = fixture.path + "half-packer";
    {
        std::ofstream script(halfPacker);
        script << "#!/bin/sh\nf=\"$1\"\nprintf half > \"${f%???}kzp\"\nexit 3\n";
    }
    ASSERT_EQ(::chmod(halfPacker.c_str(), 0755), 0);
    // Card images: one too small to be formatted, one of FAT32 to take a
    // scenario, one of no file system at all.
    const std::string tinyCard = fixture.path + "tiny.img", fatCard = fixture.path + "fat.img",
                      blankCard = fixture.path + "blank.img";
    for (const auto& [image, bytes] : {std::pair{tinyCard, 16 << 10}, {fatCard, 40 << 20}, {blankCard, 40 << 20}}) {
        std::ofstream(image).close();
        ASSERT_EQ(::truncate(image.c_str(), bytes), 0) << image;
    }
    why = RunCommand("/sbin/mkfs.fat -F 32 -I " + fatCard + " 2>&1", &made);
    ASSERT_EQ(made, 0) << why;

    // The words that mark English: those of the texts the tools print.
    std::vector<std::string> englishTexts;
    for (const ReasonEntry& e : ReasonTable()) englishTexts.push_back(e.english);
    for (const TextEntry& e : ToolTexts()) englishTexts.push_back(e.english);
    for (unsigned id : {61480u, 61490u, 61501u, 61740u, 62914u, 62915u, 62916u, 62917u, 62918u, 62919u, 62920u, 62921u})
        englishTexts.push_back(ModuleText("OrvixEng.dll", id));
    const std::set<std::string> english = test::EnglishVocabulary(englishTexts);

    const std::string turkishHome = fixture.path + "config-tr";
    {
        fs::create_directories(turkishHome + "/" + kProfileKey);
        auto profile = MakeFileProfile(turkishHome + "/" + kProfileKey + "/Orvix.profile");
        ASSERT_TRUE(profile->WriteInt("Language", "language", 2));
        ASSERT_TRUE(profile->Flush());
    }
    struct Language {
        const char* name;
        ToolEnv env;
        test::LineLanguage language;
        const char* module;
    };
    const Language languages[] = {
        {"Korean", {"ko_KR.UTF-8", "", ""}, test::LineLanguage::Korean, "OrvixKor.dll"},
        {"Japanese", {"ja_JP.UTF-8", "", ""}, test::LineLanguage::Japanese, "OrvixJpn.dll"},
        {"Turkish from the profile", {"ko_KR.UTF-8", "", turkishHome}, test::LineLanguage::Turkish, "OrvixTur.dll"},
        {"English", {"en_US.UTF-8", "", ""}, test::LineLanguage::English, "OrvixEng.dll"},
    };
    const std::string compile = std::string(ORVIX_BINARY_DIR) + "/bin/orvix-compile ";
    const std::string linkTool = std::string(ORVIX_BINARY_DIR) + "/bin/orvix-link-tool ";
    const unsigned itemId = ReasonTable()[static_cast<size_t>(Reason::ItemNumber)].textId;
    for (const Language& l : languages) {
        SCOPED_TRACE(l.name);
        Folder work;
        std::vector<std::pair<std::string, std::string>> runs;  // what, output
        auto run = [&](const std::string& what, const std::string& command, int expected) {
            int exit = -1;
            const std::string out = RunTool(l.env, command, exit);
            EXPECT_EQ(exit, expected) << what << "\n" << out;
            runs.emplace_back(what, out);
            return out;
        };
        const std::string compileArgs = " --format 16 --out " + work.path + "out.rs1 --text-boxes --temp " +
                                        work.path + "temp";
        const std::string missingOut = run("missing picture", compile + missing + compileArgs, 1);
        // The item is named in the language.
        EXPECT_NE(missingOut.find(FillText(ModuleText(l.module, itemId), {1})), std::string::npos) << missingOut;
        run("damaged scenario", compile + damaged + compileArgs, 1);
        run("animation that is no GIF", compile + bad + compileArgs, 1);
        run("packing that fails", compile + scenario + compileArgs + " --pack --compressor " + halfPacker, 1);
        run("a compressor that is not there", compile + scenario + compileArgs + " --pack --compressor " +
                                                  fixture.path + "no-such-packer", 2);
        run("a card that cannot be formatted", compile + "--sd-format " + tinyCard + " --yes", 1);
        run("a scenario onto a card", compile + scenario + compileArgs + " --sd-image " + fatCard, 0);
        {
            // The reason names the card program, a name that stays as it
            // is: the outcome is what must be in the language.
            int exit = -1;
            const std::string out = RunTool(l.env, compile + scenario + compileArgs + " --sd-image " + blankCard, exit);
            EXPECT_EQ(exit, 1) << out;
            EXPECT_EQ(LinesOf(out).front(), ModuleText(l.module, 62920)) << out;
        }
        {
            boardsim::Config silent;
            silent.fault = boardsim::Fault::Silence;
            silent.faultCount = 1000;
            TransferRig rig(silent, Via::Serial);
            std::string out;
            EXPECT_EQ(ToolTransmit(rig, Via::Serial, scenario, work.path + "silent/", "", out, l.env, 2), 1) << out;
            runs.emplace_back("silent board", out.substr(out.find('\n') + 1));
        }
        {
            boardsim::Config items;
            items.capabilities = 0x02;
            items.norFlash = 0;
            items.imageFormat = 2;
            TransferRig rig(items, Via::Tcp);
            std::string out;
            EXPECT_EQ(ToolTransmit(rig, Via::Tcp, scenario, work.path + "items/", "", out, l.env), 0) << out;
            runs.emplace_back("item files", out.substr(out.find('\n') + 1));
        }
        {
            boardsim::Config cut;
            cut.capabilities = 0x02;
            cut.norFlash = 0;
            cut.fault = boardsim::Fault::Truncate;
            cut.faultQueries = {5};
            TransferRig rig(cut, Via::Serial);
            std::string out;
            EXPECT_EQ(ToolTransmit(rig, Via::Serial, scenario, work.path + "cut/", " --keep-board-scenarios", out,
                                   l.env, 2),
                      1)
                << out;
            runs.emplace_back("storage table cut", out.substr(out.find('\n') + 1));
        }
        {
            TransferRig rig(boardsim::Config{}, Via::Serial);
            run("information", linkTool + "--serial " + rig.pty->path + " --timeout 10 info", 0);
        }
        {
            TransferRig rig(boardsim::Config{}, Via::Serial);
            run("file sent", linkTool + "--serial " + rig.pty->path + " --block-size 256 --timeout 10 send " + sent, 0);
        }
        run("no one listens", linkTool + "--tcp 127.0.0.1:" + deadPort + " --timeout 1 info", 1);
        run("no such port", linkTool + "--serial " + fixture.path + "no-such-tty info", 1);
        {
            boardsim::Config damaging;
            damaging.fault = boardsim::Fault::CorruptReply;
            damaging.faultQueries = {0x11C};
            damaging.faultCount = 1000;
            TransferRig rig(damaging, Via::Tcp);
            run("damaged reply", linkTool + "--tcp 127.0.0.1:" + std::to_string(rig.board->Port()) +
                                     " --timeout 10 send " + sent, 1);
        }
        {
            TransferRig rig(boardsim::Config{}, Via::Serial);
            run("one-way link asked to read", linkTool + "--serial " + rig.pty->path + " --method simplex info", 1);
        }

        for (const auto& [what, out] : runs) {
            const std::vector<std::string> lines = LinesOf(out);
            EXPECT_FALSE(lines.empty()) << what;
            for (const std::string& line : lines) {
                const std::vector<std::string> foreign = test::ForeignWords(line, l.language, english);
                EXPECT_TRUE(foreign.empty()) << what << ": \"" << line << "\" has \"" << foreign.front() << "\"";
            }
        }
    }
    ::close(probe);
}

// The shipped sample "Every item type", damaged as files come damaged:
// its embedded picture's bitmap marked compressed (the reader refuses the
// file), its embedded animation's GIF no longer one (the compile fails on
// it). Each tool names the embedded file by its number and the name it was
// stored from, never the temporary copy the run made of it and removed.
TEST(ConsoleTools, DamagedEmbeddedFilesAreNamedAsStoredNeverByTheirCopy) {
    std::vector<uint8_t> sample;
    ASSERT_TRUE(ReadWholeFile(ORVIX_SOURCE_DIR "/resources/samples/Sample/Getting started/Every item type.orx", sample));
    ParsedScenario parsed;
    std::string error;
    ASSERT_EQ(ParseScenarioFile(sample, parsed, error), READ_OK) << error;
    auto dataOf = [&](ResourceKind kind) {
        for (size_t k = 0; k < parsed.keys.size(); ++k)
            if (parsed.keys[k].kind == kind) return std::pair{k + 1, static_cast<size_t>(parsed.resources[k].dataOffset)};
        return std::pair<size_t, size_t>{0, 0};
    };
    const auto [picture, pictureAt] = dataOf(ResourceKind::Picture);
    const auto [animation, animationAt] = dataOf(ResourceKind::Animation);
    ASSERT_NE(picture, 0u);
    ASSERT_NE(animation, 0u);
    ASSERT_EQ(std::string(sample.begin() + long(animationAt), sample.begin() + long(animationAt) + 3), "GIF");
    const std::string n = std::to_string(picture), a = std::to_string(animation);
    struct Case {
        const char* name;
        size_t at;
        std::vector<uint8_t> bytes;
        std::string says;
    };
    const Case cases[] = {
        {"picture marked RLE8", pictureAt + 16, {1, 0, 0, 0},
         "embedded picture " + n + " (sample.jpg) is stored compressed (compression 1)"},
        {"animation no GIF", animationAt, {'N', 'O', 'T', 'G', 'I', 'F'}, "embedded file " + a + " (blink.gif): "},
    };
    Folder work;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> damaged = sample;
        std::copy(c.bytes.begin(), c.bytes.end(), damaged.begin() + long(c.at));
        const std::string file = work.path + "damaged.orx";
        ASSERT_TRUE(WriteFileAtomic(file, damaged));
        int exit = -1;
        const std::string out = RunTool(ToolEnv{}, std::string(ORVIX_BINARY_DIR) + "/bin/orvix-compile " + file +
                                                       " --format 16 --out " + work.path + "out.rs1 --text-boxes",
                                        exit);
        EXPECT_EQ(exit, 1) << out;
        EXPECT_NE(out.find(c.says), std::string::npos) << out;
        // The run's own folder, where the copies were written, is named nowhere.
        EXPECT_EQ(out.find("orvix-compile-"), std::string::npos) << out;
    }
}

// An item-file board whose storage table comes garbled, cut or not at all,
// or that is not formatted (and the format is declined): the compile fails
// with its message, nothing is sent, and the run is no success.
TEST(TransmitTool, BadStorageTableFailsClearly) {
    UseBuiltinResources(OrvixBuiltinResources());
    struct Case {
        const char* name;
        Via via;
        boardsim::Fault fault;
        int query;
        uint8_t state = 2;
    };
    const Case cases[] = {
        {"serial cut", Via::Serial, boardsim::Fault::Truncate, 5},
        {"serial count beyond the table", Via::Serial, boardsim::Fault::WrongLength, 5},
        {"serial wrong trailer", Via::Serial, boardsim::Fault::WrongTrailer, 5},
        {"serial silent", Via::Serial, boardsim::Fault::Silence, 5},
        {"serial line closes", Via::Serial, boardsim::Fault::CloseMidReply, 5},
        {"tcp cut", Via::Tcp, boardsim::Fault::Truncate, 0x105},
        {"tcp count beyond the table", Via::Tcp, boardsim::Fault::WrongLength, 0x105},
        {"not formatted, format declined", Via::Serial, boardsim::Fault::None, 5, 1},
    };
    Folder fixture;
    const std::string scenario = SmallScenario(fixture);
    ASSERT_FALSE(scenario.empty());
    for (const Case& k : cases) {
        boardsim::Config cfg;
        cfg.capabilities = 0x02;
        cfg.norFlash = 0;
        cfg.imageFormat = 2;
        cfg.fault = k.fault;
        cfg.faultQueries = {k.query};
        cfg.storageState = k.state;
        TransferRig rig(cfg, k.via);
        Folder work;
        std::string out;
        // A cut, overlong or missing table leaves the rest of its reply
        // unanswered; a wrong trailer and a format question are heard.
        const bool heard = k.fault == boardsim::Fault::WrongTrailer || k.fault == boardsim::Fault::None;
        EXPECT_EQ(ToolTransmit(rig, k.via, scenario, work.path, " --keep-board-scenarios", out, {}, heard ? 10 : 2), 1)
            << k.name << out;
        EXPECT_NE(out.find("preparation failed"), std::string::npos) << k.name << out;
        if (k.fault == boardsim::Fault::None) {
            // Only a question came before: the transmission's own box says it failed.
            EXPECT_NE(out.find(ModuleText("OrvixEng.dll", 61480)), std::string::npos) << k.name << out;
        } else {
            // One box: the compile's own reason, no "could not be created" after it.
            EXPECT_NE(out.find(ModuleText("OrvixEng.dll", 61489)), std::string::npos) << k.name << out;
            EXPECT_EQ(out.find(ModuleText("OrvixEng.dll", 61480)), std::string::npos) << k.name << out;
        }
        EXPECT_EQ(out.find("\nsent"), std::string::npos) << k.name << out;
        EXPECT_TRUE(rig.board->Downloads().empty()) << k.name;
    }
}

// The developer tool runs the whole command on a scenario file: what the
// board stored inflates to the container the tool compiled.
TEST(TransmitTool, ScenarioFileToTheBoard) {
    struct Case {
        const char* name;
        Via via;
        uint8_t caps;
        const char* extra;
        int exit;
        uint32_t model = 0xB000;
        boardsim::Front front = boardsim::Front::Board;
        const char* link = "";  // link options after the port
        bool busy = false;
    };
    // The busy ones: the board ignores every byte for 900 ms after its
    // initialisation.
    const Case cases[] = {
        {"serial single", Via::Serial, 0x01, "", 0},
        {"tcp item files", Via::Tcp, 0x02, "", 0},
        {"serial chunks", Via::Serial, 0x30, "", 0, 0xDC10},
        {"serial cancelled", Via::Serial, 0x01, " --block-size 16 --cancel-after 2", 1},
        {"serial chunks cancelled", Via::Serial, 0x30, " --block-size 16 --cancel-after 2", 1, 0xDC10},
        {"busy serial single", Via::Serial, 0x01, "", 0, 0xB000, boardsim::Front::Board, "", true},
        {"busy serial item files", Via::Serial, 0x02, "", 0, 0xB000, boardsim::Front::Board, "", true},
        {"busy multiplexer chunks", Via::Serial, 0x30, "", 0, 0xDC10, boardsim::Front::Multiplexer, " --kind 1", true},
        {"busy modem single", Via::Serial, 0x01, "", 0, 0xB000, boardsim::Front::Modem, " --kind 4 --phone 0101234567", true},
        {"busy tcp single", Via::Tcp, 0x01, "", 0, 0xB000, boardsim::Front::Board, "", true},
    };
    Folder fixture;
    const std::string scenario = SmallScenario(fixture);
    ASSERT_FALSE(scenario.empty());
    for (const Case& k : cases) {
        boardsim::Config cfg;
        cfg.capabilities = k.caps;
        cfg.norFlash = 0;
        cfg.imageFormat = 2;
        cfg.modelCode = k.model;
        cfg.front = k.front;
        cfg.devices = 2;
        if (k.busy) cfg.busyAfterInitMs = 900;
        TransferRig rig(cfg, k.via);
        Folder work;
        std::string link = k.via == Via::Serial ? "--serial " + rig.pty->path + " --block-size 256" + k.link
                                                : "--tcp 127.0.0.1:" + std::to_string(rig.board->Port());
        std::string cmd = std::string(ORVIX_BINARY_DIR) + "/bin/orvix-link-tool " + link +
                          // The busy board leaves bytes unanswered for a while.
                          (k.busy ? " --timeout 2" : " --timeout 10") + " transmit " + scenario + " --work " + work.path + k.extra + " 2>&1";
        int status = 0;
        std::string out = RunCommand(ToolEnv{}.Prefix() + cmd, &status);
        ASSERT_TRUE(WIFEXITED(status)) << cmd;
        EXPECT_EQ(WEXITSTATUS(status), k.exit) << k.name << "\n" << out;
        if (k.exit != 0) {
            EXPECT_NE(out.find("cancelled"), std::string::npos) << out;
            continue;
        }
        std::vector<uint8_t> container;
        ASSERT_TRUE(ReadWholeFile(work.path + "Orvix.rs1", container));
        auto downloads = rig.board->Downloads();
        ASSERT_FALSE(downloads.empty());
        if (k.caps == 0x30) {
            for (int d = 1; d <= (k.front == boardsim::Front::Multiplexer ? 2 : 1); ++d) {
                EXPECT_EQ(rig.board->StoredFile(d), container) << k.name << " device " << d;
                ExpectHeldChunks(rig.board->PackedChunks(d), container);
            }
            continue;
        }
        // The container is the last file (the item-file board gets no
        // delete list from a first transmit).
        ExpectStoredContainer(downloads.back().data, container, nullptr);
    }
}

// The tool's transmit with a working file changed the moment it is renamed
// into place (a preloaded shim): the compiled container before the packer
// or the chunker reads it, or in the 0xDC family the inner packing before
// the second pack. Every run is refused with the word of a file on this
// computer and why, and the board is neither initialised nor sent a byte.
TEST(TransmitTool, AFileChangedAtItsRenameNeverReachesTheBoard) {
    const struct {
        const char* name;
        Via via;
        uint8_t caps;
        uint32_t model;
        const char* changed;
    } cases[] = {
        {"serial single", Via::Serial, 0x01, 0xB000, "Orvix.rs1"},
        {"tcp single", Via::Tcp, 0x01, 0xB000, "Orvix.rs1"},
        {"serial 0xDC single", Via::Serial, 0x01, 0xDC10, "Orvix.rs1"},
        {"serial 0xDC inner packing", Via::Serial, 0x01, 0xDC10, "Orvix.kz1"},
        {"serial chunks", Via::Serial, 0x30, 0xDC10, "Orvix.rs1"},
        {"tcp chunks", Via::Tcp, 0x30, 0xDC10, "Orvix.rs1"},
        {"tcp item files", Via::Tcp, 0x02, 0xB000, "Orvix.rs1"},
    };
    Folder fixture;
    const std::string scenario = SmallScenario(fixture);
    ASSERT_FALSE(scenario.empty());
    // The tool speaks English here, whatever module an earlier case of
    // this program made active.
    UseBuiltinResources({});
    const std::string local = TargetResultWord(TARGET_LOCAL_FILE);
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        boardsim::Config cfg;
        cfg.capabilities = k.caps;
        cfg.norFlash = 0;
        cfg.imageFormat = 2;
        cfg.modelCode = k.model;
        TransferRig rig(cfg, k.via);
        Folder work;
        ToolEnv env;
        // A sanitized tool takes a preloaded library after its runtime.
        env.more = std::string("LD_PRELOAD=") + CHANGE_AT_RENAME + " ORVIX_TEST_CHANGE_AT_RENAME=" + k.changed +
                   " ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0\"";
        std::string out;
        EXPECT_EQ(ToolTransmit(rig, k.via, scenario, work.path, "", out, env), 1) << out;
        EXPECT_EQ(LinesOf(out).back(), local) << out;
        EXPECT_NE(out.find(ReasonText(Reason::SendFileNotCompiled)), std::string::npos) << out;
        EXPECT_FALSE(AskedToInitialise(*rig.board)) << out;
        EXPECT_TRUE(rig.board->Downloads().empty()) << out;
    }
}

// ---- A board busy after its initialisation ----------------------------------

namespace {

enum class Mode { Single, Chunks, Items };
enum class Line { Serial, Multiplexer, Modem, Tcp };

struct BusyCase {
    const char* name;
    Line line;
    Mode mode;
    bool pauses;     // the transmission's pauses run (else they are skipped)
    bool delivered;  // every board holds an exact copy
};

class BusyBoard : public ::testing::TestWithParam<BusyCase> {};

} // namespace

// The board ignores every byte for 900 ms after answering the
// initialisation. With the pauses it gets the scenario whole on every link
// kind and in every mode; without them the chunk mode's begin frame falls
// into the busy time and the send fails.
TEST_P(BusyBoard, GetsTheScenarioThroughThePauses) {
    const BusyCase& k = GetParam();
    boardsim::Config cfg = k.mode == Mode::Chunks ? ChunkBoard() : boardsim::Config{};
    if (k.mode == Mode::Single) cfg.capabilities = 0x01;
    if (k.mode == Mode::Items) {
        cfg.capabilities = 0x02;
        cfg.norFlash = 0;
    }
    cfg.busyAfterInitMs = 900;
    if (k.line == Line::Multiplexer) {
        cfg.front = boardsim::Front::Multiplexer;
        cfg.devices = 2;
    }
    if (k.line == Line::Modem) cfg.front = boardsim::Front::Modem;
    TransferRig rig(cfg, k.line == Line::Tcp ? Via::Tcp : Via::Serial);
    Quick(rig);
    CBoardProtocol& p = rig.frame.m_protocol;
    if (k.mode == Mode::Chunks) p.m_nBlockSize = 1024;
    if (k.line == Line::Multiplexer) p.m_nLinkKind = LINK_MULTIPLEXER;
    if (k.line == Line::Modem) {
        p.m_nLinkKind = LINK_MODEM;
        p.m_strPhoneNumber = "0101234567";
    }
    ASSERT_TRUE(rig.Open());
    if (k.line == Line::Multiplexer) {
        ASSERT_EQ(p.AdapterAttention(), 1);
        p.m_nFoundDevices = p.CountDevices();
        ASSERT_EQ(p.m_nFoundDevices, 2);
    }
    ItemBoard b;  // the item files; its compile writes the container of the other modes too
    b.compile.container = Pattern(k.mode == Mode::Chunks ? 70000 : 5000, 31);
    b.compile.onCompile = [&] {
        if (k.mode == Mode::Items) p.ReadStorageTable();
    };
    b.compile.chunkFolder = b.dir.path;
    b.compile.blockSize = p.m_nBlockSize;
    TransmitPlan plan = PrepareTransmit(rig.frame, b.compile, b.dir.Paths(), InProcessPacker());
    ASSERT_EQ(plan.status, PrepareStatus::Ready) << Log(rig.ui);
    // The board's time: real pauses, or none at all.
    if (k.pauses) p.m_sleep = nullptr;

    SendReport r;
    if (k.mode == Mode::Single) {
        SingleSendOptions o;
        o.packPath = b.dir.Paths().pack;
        r = SendSingleContainer(rig.frame, o);
    } else if (k.mode == Mode::Chunks) {
        ASSERT_TRUE(plan.chunkMode);
        ChunkSendOptions o = ChunkOptions(plan, b.dir);
        o.deleteFirst = true;
        r = SendChunkedContainer(rig.frame, o);
    } else {
        auto entries = BuildTransferList(b.compile, b.board, b.compile.m_transferFiles[0]);
        ItemTransferOptions o;
        o.indexPath = b.board + "index.dat";
        o.recordFolder = b.records;
        o.sendList = &b.compile.m_sendList;
        r = SendItemFiles(rig.frame, entries, o);
    }
    if (!k.delivered) {
        EXPECT_GT(rig.board->IgnoredBytes(), 0) << "the begin frame came while the board was busy";
        EXPECT_NE(r.outcome, SendOutcome::Success);
        EXPECT_TRUE(rig.board->StoredFile().empty());
        return;
    }
    ASSERT_EQ(r.outcome, SendOutcome::Success) << Log(rig.ui);
    const int devices = k.line == Line::Multiplexer ? 2 : 1;
    for (int d = 1; d <= devices; ++d) {
        const std::string what = std::string(k.name) + " device " + std::to_string(d);
        if (k.mode == Mode::Single) ExpectStoredContainer(rig.board->StoredFile(d), b.compile.container, nullptr);
        else if (k.mode == Mode::Chunks) EXPECT_EQ(rig.board->StoredFile(d), b.compile.container) << what;
        else ExpectItemSequence(rig.board->Downloads(d), b, k.line != Line::Tcp, what);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Transmit, BusyBoard,
    ::testing::Values(BusyCase{"SerialSingle", Line::Serial, Mode::Single, true, true},
                      BusyCase{"SerialChunks", Line::Serial, Mode::Chunks, true, true},
                      BusyCase{"SerialItems", Line::Serial, Mode::Items, true, true},
                      BusyCase{"MultiplexerSingle", Line::Multiplexer, Mode::Single, true, true},
                      BusyCase{"MultiplexerChunks", Line::Multiplexer, Mode::Chunks, true, true},
                      BusyCase{"MultiplexerItems", Line::Multiplexer, Mode::Items, true, true},
                      BusyCase{"ModemSingle", Line::Modem, Mode::Single, true, true},
                      BusyCase{"ModemChunks", Line::Modem, Mode::Chunks, true, true},
                      BusyCase{"ModemItems", Line::Modem, Mode::Items, true, true},
                      BusyCase{"TcpSingle", Line::Tcp, Mode::Single, true, true},
                      BusyCase{"TcpChunks", Line::Tcp, Mode::Chunks, true, true},
                      BusyCase{"TcpItems", Line::Tcp, Mode::Items, true, true},
                      BusyCase{"SerialChunksWithoutPauses", Line::Serial, Mode::Chunks, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The probe and the header of the single container: a board that leaves
// the first ones unanswered gets them again, within the attempt or in the
// second attempt of the pair; one that answers neither attempt fails it.
TEST(TransmitSingle, ProbeAndHeaderAreSentAgainOnAMiss) {
    struct Case {
        const char* name;
        int probesLeft, headersLeft;
        bool delivered;
        int probes, headers;  // what the board saw
    };
    // The rig's 2 s reply time-out: two waits of 1 s for each send.
    const Case cases[] = {
        {"probe answered on its second send", 1, 0, true, 2, 1},
        {"header acknowledged on its second send", 0, 1, true, 1, 2},
        {"header acknowledged in the second attempt", 0, 2, true, 2, 3},
        {"header never acknowledged", 0, 4, false, 2, 4},
    };
    for (const Case& k : cases) {
        boardsim::Config cfg;
        cfg.capabilities = 0x01;
        cfg.unansweredProbes = k.probesLeft;
        cfg.unansweredHeaders = k.headersLeft;
        TransferRig rig(cfg, Via::Serial);
        Quick(rig);
        ASSERT_TRUE(rig.Open());
        Folder dir;
        ContainerCompile compile;
        ASSERT_EQ(PrepareTransmit(rig.frame, compile, dir.Paths(), InProcessPacker()).status, PrepareStatus::Ready);
        std::vector<std::pair<int, long>> progress;
        const int result = SendSingle(rig.frame, dir.Paths().pack, [&](int w, long l) { progress.push_back({w, l}); });
        const auto requests = rig.board->Requests();
        EXPECT_EQ(std::count(requests.begin(), requests.end(), 0x44), k.probes) << k.name;
        EXPECT_EQ(rig.board->Headers(), k.headers) << k.name;
        if (!k.delivered) {
            EXPECT_EQ(result, TARGET_NO_REPLY) << k.name;
            EXPECT_TRUE(rig.board->Downloads().empty()) << k.name;
            continue;
        }
        EXPECT_EQ(result, TARGET_CONFIRMED) << k.name;
        ExpectStoredContainer(rig.board->StoredFile(), compile.container, nullptr);
        // The progress counts the real blocks: the range first, the last
        // block last.
        std::vector<uint8_t> pack;
        ASSERT_TRUE(ReadWholeFile(dir.Paths().pack, pack));
        const long blocks = static_cast<long>((pack.size() + 255) / 256);
        ASSERT_FALSE(progress.empty());
        EXPECT_EQ(progress.front(), (std::pair<int, long>{0, blocks})) << k.name;
        EXPECT_EQ(progress.back(), (std::pair<int, long>{1, blocks})) << k.name;
    }
}

// One-way link: everything goes, nothing is read back, and the target
// reads "sent, not confirmed", never a plain success.
TEST(TransmitSingle, SimplexIsSentNotConfirmed) {
    UseBuiltinResources(OrvixBuiltinResources());
    boardsim::Config cfg;
    cfg.capabilities = 0x01;
    TransferRig rig(cfg, Via::Serial, METHOD_SIMPLEX);
    Quick(rig);
    ASSERT_TRUE(rig.Open());
    Folder dir;
    const std::vector<uint8_t> packed = test::PutPackedContainer(dir.Paths().pack, Pattern(1000, 4));
    ASSERT_FALSE(packed.empty());
    SingleSendOptions o;
    o.packPath = dir.Paths().pack;
    std::vector<int> results;
    o.onResult = [&](const Target& t, int result) {
        results.push_back(result);
        ShowTransmitResult(rig.frame.m_protocol, t, result);
    };
    SendReport r = SendSingleContainer(rig.frame, o);
    EXPECT_EQ(results, std::vector<int>{TARGET_UNCONFIRMED});
    ASSERT_FALSE(rig.ui.messages.empty());
    EXPECT_EQ(rig.ui.messages.back().text, SentUnconfirmedText());
    for (const auto& m : rig.ui.messages) EXPECT_NE(m.text, LoadResString(61499));
    EXPECT_EQ(r.targets.outcomes.at(0).result, TARGET_UNCONFIRMED);
    // The end waited for this download's bytes, from its probe on: the
    // probe, the header, every whole data frame (and any status query); a
    // one-way end sends no end frame.
    const CBoardProtocol& p = rig.frame.m_protocol;
    const uint64_t frames = (packed.size() + p.m_nBlockSize - 1) / p.m_nBlockSize;
    const uint64_t least = 5 + 13 + frames * (p.m_nBlockSize + 5);
    EXPECT_GE(p.m_nTransferBytes, least);
    EXPECT_LE(p.m_nTransferBytes, least + frames * 5);
}

// A network board that drops its connection after the initialisation and
// takes no other: "Not Connected !!!", and the dialog's send ends there.
TEST(TransmitTargets, NetworkBoardGoneAfterInitIsNotConnected) {
    UseBuiltinResources(OrvixBuiltinResources());
    boardsim::Config cfg;
    cfg.capabilities = 0x01;
    cfg.dropAfterInit = true;
    TransferRig rig(cfg, Via::Tcp, METHOD_RESPONSE, kHeardTimeoutMs);
    Quick(rig);
    rig.frame.m_nNetRetryLimitMs = 300;
    ASSERT_TRUE(rig.Open());
    Folder dir;
    ASSERT_FALSE(test::PutPackedContainer(dir.Paths().pack, Pattern(3000, 5)).empty());
    SingleSendOptions o;
    o.packPath = dir.Paths().pack;
    SendReport r = SendSingleContainer(rig.frame, o);
    EXPECT_EQ(r.outcome, SendOutcome::NotConnected);
    ASSERT_FALSE(rig.ui.messages.empty());
    EXPECT_EQ(rig.ui.messages.back().text, "Not Connected !!!");
    EXPECT_EQ(rig.ui.messages.back().icon, MsgIcon::Error);
    EXPECT_TRUE(rig.board->StoredFile().empty());
}
