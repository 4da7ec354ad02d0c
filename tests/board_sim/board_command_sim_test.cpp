// The board commands against the simulated boards: what reaches the board,
// byte for byte, over a pseudo-terminal and loopback TCP, and the answer
// every board gets when it refuses, stays silent or cannot be reached.
#include "transfer_rig.h"

#include "orvix/link/board_commands.h"
#include "orvix/link/board_packages.h"
#include "orvix/link/board_settings_command.h"
#include "orvix/link/clock_send.h"
#include "orvix/link/connection.h"
#include "orvix/link/program_send.h"
#include "platform/reasons.h"
#include "platform/resources.h"
#include "resources/orvix_resources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>
#include <unistd.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <arpa/inet.h>

using namespace orvix;
using namespace linktest;

namespace {

struct Texts {
    Texts() { UseBuiltinResources(OrvixBuiltinResources()); }
};

// What the board holds after a command: the serial download's data, or the
// last network data command.
std::vector<uint8_t> Received(TransferRig& rig, Via via, int device = 1) {
    return via == Via::Serial ? rig.board->StoredFile(device) : rig.board->LastNetData();
}

BoardSettings SampleSettings() {
    BoardSettings s;
    std::vector<uint8_t> bytes = Pattern(BoardSettings::kSize, 77);
    s.Decode(bytes);  // every byte set, the kept ones included
    return s;
}

std::tm SampleTime() {
    std::tm t{};
    t.tm_year = 124;
    t.tm_mon = 2;
    t.tm_mday = 5;
    t.tm_hour = 14;
    t.tm_min = 7;
    t.tm_sec = 9;
    return t;
}

int Count(const test::RecordingUi& ui, unsigned text) {
    const std::string t = LoadResString(text);
    return static_cast<int>(std::count_if(ui.messages.begin(), ui.messages.end(),
                                          [&](const test::RecordedMessage& m) { return m.text == t; }));
}

// Waits the heard time-out until the command's end frame, the short one
// from the pause before it: for a board set to leave the end unanswered
// whose header acknowledgement the command still needs.
void ShortFromTheEnd(TransferRig& rig) {
    rig.frame.m_protocol.m_sleep = [&rig](int) { rig.ReplyTimeouts(kSilentTimeoutMs); };
}

} // namespace

TEST(BoardCommands, EveryCommandReachesTheBoardByteForByteOverEachLink) {
    Texts texts;
    DepartmentTable departments = DefaultDepartmentTable(240305);
    std::snprintf(reinterpret_cast<char*>(departments[19].name.data()), 32, "Last");
    struct Case {
        const char* name;
        BoardCommandKind kind;
        std::vector<uint8_t> packet;
        int blockSize;
    };
    const Case cases[] = {
        {"settings", BoardCommandKind::Settings, SettingsCommand(SampleSettings()), 512},
        {"settings in 64-byte blocks", BoardCommandKind::Settings, SettingsCommand(SampleSettings()), 64},
        {"size", BoardCommandKind::Size, SizeCommand(SpecialInfoFromReply(Pattern(32, 5))), 128},
        {"module calibration", BoardCommandKind::ModuleCalibration,
         CommandPacket(BOARD_CMD_MODULE_CALIBRATION, ModuleCalibrationBlock(SampleSettings())), 256},
        {"save calibration", BoardCommandKind::SaveCalibration, CommandPacket(BOARD_CMD_SAVE_CALIBRATION), 256},
        {"no-accident", BoardCommandKind::NoAccident, NoAccidentCommand(NoAccidentRecord::Defaults(240305)), 512},
        {"departments", BoardCommandKind::Departments, DepartmentsCommand(departments), 512},
    };
    for (Via via : {Via::Serial, Via::Tcp}) {
        for (const Case& c : cases) {
            if (via == Via::Tcp && c.kind == BoardCommandKind::Departments) continue;
            SCOPED_TRACE(std::string(c.name) + (via == Via::Serial ? " over the pty" : " over TCP"));
            TransferRig rig({}, via, METHOD_RESPONSE, kHeardTimeoutMs);
            rig.frame.m_protocol.m_nBlockSize = c.blockSize;
            ASSERT_TRUE(rig.Open());
            TargetsReport r = RunBoardCommand(rig.frame, c.kind, c.packet);
            EXPECT_TRUE(r.AllConfirmed());
            EXPECT_EQ(Received(rig, via), c.packet);
            if (via == Via::Serial) {
                const auto downloads = rig.board->Downloads();
                ASSERT_FALSE(downloads.empty());
                const size_t frames = (c.packet.size() + c.blockSize - 1) / c.blockSize;
                EXPECT_EQ(downloads.back().framesReceived.size(), frames);
            }
            const bool silent = via == Via::Tcp && c.kind == BoardCommandKind::SaveCalibration;
            EXPECT_EQ(Count(rig.ui, IDS_SEND_INFO_DONE), silent ? 0 : 1);
            EXPECT_EQ(rig.ui.messages.size(), silent ? 0u : 1u);
        }
    }
}

// A command packet goes as its data frames and then the end frame: a board
// that answers no missing-block query after it still gets the end. Over the
// network the link is opened again only after the commands the board drops
// its connection for.
TEST(BoardCommands, PacketsEndWithoutAMissingQueryAndReconnectOnlyWhereTheBoardDrops) {
    Texts texts;
    boardsim::Config quiet;
    quiet.fault = boardsim::Fault::Silence;
    quiet.faultQueries = {0x92};
    struct Serial {
        const char* name;
        BoardCommandKind kind;
        std::vector<uint8_t> packet;
        int blockSize;
    };
    const Serial serial[] = {
        {"departments in three blocks", BoardCommandKind::Departments, DepartmentsCommand(DefaultDepartmentTable(240305)), 512},
        {"settings in two blocks", BoardCommandKind::Settings, SettingsCommand(SampleSettings()), 64},
    };
    for (const Serial& c : serial) {
        SCOPED_TRACE(c.name);
        TransferRig rig(quiet, Via::Serial, METHOD_RESPONSE, kHeardTimeoutMs);
        rig.frame.m_protocol.m_nBlockSize = c.blockSize;
        ASSERT_TRUE(rig.Open());
        EXPECT_TRUE(RunBoardCommand(rig.frame, c.kind, c.packet).AllConfirmed());
        EXPECT_EQ(rig.board->StoredFile(), c.packet);
    }

    struct Net {
        const char* name;
        std::function<void(CLinkFrame&)> run;
        int reconnects;
    };
    const std::vector<uint8_t> block(32, 7);
    const Net net[] = {
        {"settings", [](CLinkFrame& f) { RunBoardCommand(f, BoardCommandKind::Settings, SettingsCommand(SampleSettings())); }, 1},
        {"size", [](CLinkFrame& f) { RunBoardCommand(f, BoardCommandKind::Size, SizeCommand(SpecialInfoFromReply(Pattern(32, 5)))); }, 1},
        {"test", [](CLinkFrame& f) { RunBoardCommand(f, BoardCommandKind::Test, TestCommand(1)); }, 1},
        {"save calibration", [](CLinkFrame& f) { RunBoardCommand(f, BoardCommandKind::SaveCalibration, CommandPacket(BOARD_CMD_SAVE_CALIBRATION)); }, 1},
        {"no-accident", [](CLinkFrame& f) { RunBoardCommand(f, BoardCommandKind::NoAccident, NoAccidentCommand(NoAccidentRecord::Defaults(240305))); }, 1},
        {"module calibration", [&](CLinkFrame& f) { RunBoardCommand(f, BoardCommandKind::ModuleCalibration, CommandPacket(BOARD_CMD_MODULE_CALIBRATION, block)); }, 0},
        {"video calibration", [&](CLinkFrame& f) { RunBoardCommand(f, BoardCommandKind::VideoCalibration, CommandPacket(BOARD_CMD_VIDEO_CALIBRATION, block)); }, 0},
        {"clock", [](CLinkFrame& f) { SendClock(f, SampleTime); }, 0},
    };
    for (const Net& c : net) {
        SCOPED_TRACE(c.name);
        TransferRig rig({}, Via::Tcp, METHOD_RESPONSE, kHeardTimeoutMs);
        ASSERT_TRUE(rig.Open());
        ASSERT_TRUE(Eventually([&] { return rig.board->Connections() == 1; }));
        // Every command opens the network link once before its packet.
        const int before = 2;
        c.run(rig.frame);
        EXPECT_TRUE(Eventually([&] { return rig.board->Connections() >= before + c.reconnects; }));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // room for a connection too many
        EXPECT_EQ(rig.board->Connections(), before + c.reconnects);
    }
    // The clock timer sends on the open link and leaves it as it is.
    TransferRig rig({}, Via::Tcp, METHOD_RESPONSE, kHeardTimeoutMs);
    ASSERT_TRUE(rig.Open());
    ASSERT_TRUE(Eventually([&] { return rig.board->Connections() == 1; }));
    const int before = 1;
    EXPECT_EQ(SendClockTick(rig.frame, false, ClockPacket(SampleTime())), ClockTickResult::Sent);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(rig.board->Connections(), before);
}

TEST(BoardCommands, TheClockPacketAndItsAnswers) {
    Texts texts;
    EXPECT_EQ(ClockCommand(SampleTime()),
              (std::vector<uint8_t>{0x1F, 0x02, 0x18, 0x03, 0x05, 0x0E, 0x07, 0x09, 0x00, 0x00}));
    for (Via via : {Via::Serial, Via::Tcp}) {
        TransferRig rig({}, via, METHOD_RESPONSE, kHeardTimeoutMs);
        ASSERT_TRUE(rig.Open());
        TargetsReport r = SendClock(rig.frame, SampleTime);
        EXPECT_TRUE(r.AllConfirmed());
        EXPECT_EQ(Received(rig, via), ClockCommand(SampleTime()));
        ASSERT_EQ(rig.ui.messages.size(), 1u);
        EXPECT_EQ(rig.ui.messages[0].text, LoadResString(IDS_SEND_TIME_DONE));
    }
}

// A board that refused the packet, or answered it with a garbled reply,
// gets "Sending to the board failed." (a board that answered is not sent to
// the cable); one that never answered (the download header, the end, the
// network command) gets the text that also sends the user to the cable.
// Never a success box. A garbled reply adds its word under the text.
TEST(BoardCommands, ARefusingOrSilentBoardGetsAFailureBoxNeverSuccess) {
    Texts texts;
    struct Case {
        const char* name; boardsim::Fault fault; std::vector<int> queries; Via via; unsigned text;
        bool damaged = false;
    };
    const Case cases[] = {
        {"refused end", boardsim::Fault::RefuseEnd, {0xA8}, Via::Serial, IDS_SEND_INFO_FAILED},
        {"silent header", boardsim::Fault::Silence, {0x28}, Via::Serial, IDS_SEND_INFO_LINK_FAILED},
        {"silent end", boardsim::Fault::Silence, {0xA8}, Via::Serial, IDS_SEND_INFO_LINK_FAILED},
        {"garbled end", boardsim::Fault::CorruptReply, {0xA8}, Via::Serial, IDS_SEND_INFO_FAILED, true},
        {"silent network", boardsim::Fault::Silence, {0x200}, Via::Tcp, IDS_SEND_INFO_LINK_FAILED},
        {"garbled network answer", boardsim::Fault::CorruptReply, {0x200}, Via::Tcp, IDS_SEND_INFO_FAILED, true},
    };
    auto box = [](const Case& c, unsigned text) {
        const std::string own = LoadResString(text);
        return c.damaged ? own + "\n\n" + TargetResultText(TARGET_DAMAGED_REPLY) : own;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boardsim::Config cfg;
        cfg.fault = c.fault;
        cfg.faultQueries = c.queries;
        cfg.faultCount = 100;
        // A board silent at the end acknowledged the header before it.
        const bool silentEnd = c.fault == boardsim::Fault::Silence && c.queries == std::vector<int>{0xA8};
        const int timeoutMs = c.fault == boardsim::Fault::Silence && !silentEnd ? kSilentTimeoutMs : kHeardTimeoutMs;
        {
            TransferRig rig(cfg, c.via, METHOD_RESPONSE, timeoutMs);
            if (silentEnd) ShortFromTheEnd(rig);
            ASSERT_TRUE(rig.Open());
            EXPECT_FALSE(RunBoardCommand(rig.frame, BoardCommandKind::Settings, SettingsCommand(SampleSettings())).AllConfirmed());
            ASSERT_EQ(rig.ui.messages.size(), 1u);
            EXPECT_EQ(rig.ui.messages[0].text, box(c, c.text));
            EXPECT_EQ(rig.ui.messages[0].icon, MsgIcon::Error);
            EXPECT_FALSE(rig.frame.m_protocol.m_bExchangeActive);
        }
        {
            TransferRig rig(cfg, c.via, METHOD_RESPONSE, timeoutMs);
            if (silentEnd) ShortFromTheEnd(rig);
            ASSERT_TRUE(rig.Open());
            EXPECT_FALSE(SendClock(rig.frame, SampleTime).AllConfirmed());
            ASSERT_EQ(rig.ui.messages.size(), 1u);
            // Refused or not, the clock's box says that sending the time failed.
            EXPECT_EQ(rig.ui.messages[0].text, box(c, IDS_SEND_TIME_FAILED));
            EXPECT_EQ(Count(rig.ui, IDS_SEND_TIME_DONE), 0);
        }
    }
}

// A board that paused answers an earlier command's request once it goes
// on, after that command gave up waiting: the next command's wait meets
// that late reply before its own. It is passed over, whole, never taken as
// this command's reply nor called damage, however long it is: Time's late
// header acknowledgement before Board Information's handshake reply, the
// board's late record (37 bytes), settings (by the board's version),
// storage table (by its own length field) or department list (1285 bytes)
// before a handshake, a header acknowledgement or a download probe's
// reply, a late short reply before a long reply's wait, and so on.
TEST(BoardCommands, ALateReplyToAnEarlierCommandIsPassedOver) {
    Texts texts;
    using Run = std::function<bool(CLinkFrame&)>;
    const Run time = [](CLinkFrame& f) { return SendClock(f, SampleTime).AllConfirmed(); };
    const Run information = [](CLinkFrame& f) {
        DeviceInfo d;
        return ReadBoardProperties(f, d);
    };
    const Run initialise = [](CLinkFrame& f) { return InitBoards(f).AllConfirmed(); };
    // A transmit's download probe, answered 16 06.
    const Run probe = [](CLinkFrame& f) {
        f.m_protocol.SendRaw(DOWNLOAD_PROBE.data(), static_cast<int>(DOWNLOAD_PROBE.size()));
        return f.m_protocol.WaitDownloadReply() == 1;
    };
    // Long reads whose wait is the command's first: the board's record,
    // its storage table.
    const Run record = [](CLinkFrame& f) { return f.m_protocol.ReadDeviceInfo() == 1; };
    const Run storage = [](CLinkFrame& f) {
        return f.m_protocol.ReadStorageTable() == 1 && f.m_protocol.m_storage.count == 3;
    };
    // An earlier exchange whose long reply the board keeps back: the
    // requests before it are answered, then the read whose reply is kept
    // gives up after the short time-out.
    using Read = int (CBoardProtocol::*)();
    auto keptBack = [](std::vector<Read> before, Read read) -> Run {
        return [before, read](CLinkFrame& f) {
            CBoardProtocol& p = f.m_protocol;
            for (Read r : before) EXPECT_EQ((p.*r)(), 1);
            p.m_nReplyTimeoutMs = kSilentTimeoutMs;
            return (p.*read)() == 1;
        };
    };
    // The board's record (37 bytes), its settings (their length by the
    // record's version), its storage table (by its own length field), its
    // department list (1285 bytes).
    const Run lateRecord = keptBack({&CBoardProtocol::Handshake}, &CBoardProtocol::ReadDeviceInfo);
    const Run lateSettings =
        keptBack({&CBoardProtocol::Handshake, &CBoardProtocol::ReadDeviceInfo}, &CBoardProtocol::ReadBoardSettings);
    const Run lateStorage = keptBack({&CBoardProtocol::Handshake}, &CBoardProtocol::ReadStorageTable);
    const Run lateDepartments = keptBack({&CBoardProtocol::Handshake}, &CBoardProtocol::ReadDepartments);
    constexpr int kHoldFirst = -1;  // the board holds before it reads the earlier request
    struct Case {
        const char* name;
        Run earlier, next;
        int lateReply;  // the query whose reply the board keeps back, or kHoldFirst
    };
    const Case cases[] = {
        {"time, then board information", time, information, kHoldFirst},
        {"board information, then time", information, time, kHoldFirst},
        {"time, then initialise", time, initialise, kHoldFirst},
        {"initialise, then board information", initialise, information, kHoldFirst},
        {"board information, then a download's probe", information, probe, kHoldFirst},
        {"time, then the board's record", time, record, kHoldFirst},
        {"board information, then the storage table", information, storage, kHoldFirst},
        {"the board's late record, then time", lateRecord, time, QUERY_DEVICE_INFO},
        {"the board's late record, then board information", lateRecord, information, QUERY_DEVICE_INFO},
        {"the board's late record, then a download's probe", lateRecord, probe, QUERY_DEVICE_INFO},
        {"the board's late record, then initialise", lateRecord, initialise, QUERY_DEVICE_INFO},
        {"late settings, then board information", lateSettings, information, QUERY_BOARD_SETTINGS},
        {"a late storage table, then time", lateStorage, time, QUERY_STORAGE_TABLE},
        {"a late storage table, then the board's record", lateStorage, record, QUERY_STORAGE_TABLE},
        {"a late department list, then a download's probe", lateDepartments, probe, QUERY_DEPARTMENTS},
    };
    const std::string damaged = TargetResultText(TARGET_DAMAGED_REPLY);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A board held from the start answers nothing: the earlier
        // command's waits give up after the short time-out.
        const bool holdFirst = c.lateReply == kHoldFirst;
        TransferRig rig({}, Via::Serial, METHOD_RESPONSE, holdFirst ? kSilentTimeoutMs : kHeardTimeoutMs);
        ASSERT_TRUE(rig.Open());
        if (holdFirst) rig.board->Hold(true);
        else rig.board->HoldReplyTo(c.lateReply);
        EXPECT_FALSE(c.earlier(rig.frame));
        ASSERT_TRUE(Eventually([&] { return rig.board->Held(); }));
        // The earlier request waits on the line, or the board read it and
        // keeps its reply back.
        const size_t waiting = rig.board->PendingBytes();
        if (holdFirst) {
            ASSERT_GT(waiting, 0u);
        }
        rig.ui.messages.clear();
        rig.frame.m_protocol.m_nReplyTimeoutMs = kHeardTimeoutMs;
        // The board goes on once the next command's request waits on the
        // line behind the earlier one's: the late reply comes first.
        std::thread wake([&] {
            Eventually([&] { return rig.board->PendingBytes() > waiting; });
            rig.board->Hold(false);
        });
        const bool ok = c.next(rig.frame);
        wake.join();
        EXPECT_TRUE(ok);
        EXPECT_NE(rig.frame.m_protocol.LastHeard(), Heard::Damaged);
        for (const test::RecordedMessage& m : rig.ui.messages) {
            EXPECT_EQ(m.text.find(damaged), std::string::npos) << m.text;
            EXPECT_NE(m.icon, MsgIcon::Error) << m.text;
        }
    }
}

// A board that refuses the TCP connection (nothing takes connections at
// its address and port) is said so, naming the address, by Connect and by
// every command's box, which blames neither the cable nor the port. The
// refusal is the last link's: a board that then takes the connection and
// does not answer is not said to have refused it.
TEST(BoardCommands, ARefusedConnectionIsSaidAtItsAddress) {
    Texts texts;
    // A loopback port nobody listens on.
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(probe, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::getsockname(probe, reinterpret_cast<sockaddr*>(&a), &length), 0);
    const uint16_t port = ntohs(a.sin_port);
    ::close(probe);
    // A board that takes connections and says nothing.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in b = a;
    b.sin_port = 0;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&b), sizeof b), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&b), &length), 0);
    const std::string address = "127.0.0.1:" + std::to_string(port);
    const std::string refused = FillText(LoadResString(62646), {address});
    ASSERT_NE(refused.find(address), std::string::npos);
    struct Case {
        const char* name;
        std::function<void(CLinkFrame&)> run;
    };
    const Case cases[] = {
        {"connect", [](CLinkFrame& f) { RunConnect(f, {1, 115200}, nullptr, true); }},
        {"time", [](CLinkFrame& f) { SendClock(f, SampleTime); }},
        {"board information", [](CLinkFrame& f) {
             DeviceInfo d;
             ReadBoardProperties(f, d);
         }},
        {"settings", [](CLinkFrame& f) {
             RunBoardCommand(f, BoardCommandKind::Settings, SettingsCommand(SampleSettings()));
         }},
        {"initialise", [](CLinkFrame& f) { InitBoards(f); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RecordingUi ui;
        CLinkFrame frame;
        CBoardProtocol& p = frame.m_protocol;
        p.m_nLinkKind = LINK_NETWORK;
        p.m_nReplyTimeoutMs = kSilentTimeoutMs;
        p.m_sleep = [](int) {};
        frame.m_nNetMethod = NET_TCP;
        frame.m_nBoardIp = 0x7F000001;
        frame.m_nTcpPort = port;
        frame.m_nNetRetryLimitMs = kSilentTimeoutMs;
        frame.m_nNetRetryPauseMs = 20;
        c.run(frame);
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_NE(ui.messages[0].text.find(refused), std::string::npos) << ui.messages[0].text;
        for (unsigned blame : {61504u, 61490u, 61485u, 61503u})
            EXPECT_EQ(ui.messages[0].text.find(LoadResString(blame)), std::string::npos) << ui.messages[0].text;
        frame.CloseLink();
        frame.m_nTcpPort = ntohs(b.sin_port);
        c.run(frame);
        ASSERT_EQ(ui.messages.size(), 2u);
        EXPECT_EQ(ui.messages[1].text.find(refused), std::string::npos) << ui.messages[1].text;
        frame.CloseLink();
    }
    ::close(listener);
}

// The packets of the board dialogs (special size, colour and test
// adjustment, accident-free record, departments) to a board that never
// acknowledges the download header, or that refuses the packet's end: one
// box each, captioned "Send to Board", the cable text for the silent board.
TEST(BoardCommands, EveryDialogsPacketToASilentBoardGetsTheCableText) {
    Texts texts;
    const std::vector<uint8_t> block(32, 7);
    struct Kind { const char* name; BoardCommandKind kind; std::vector<uint8_t> packet; };
    const Kind kinds[] = {
        {"special size", BoardCommandKind::Size, SizeCommand(SpecialInfoFromReply(Pattern(32, 5)))},
        {"test step", BoardCommandKind::Test, TestCommand(11)},
        {"module calibration", BoardCommandKind::ModuleCalibration, CommandPacket(BOARD_CMD_MODULE_CALIBRATION, block)},
        {"video calibration", BoardCommandKind::VideoCalibration, CommandPacket(BOARD_CMD_VIDEO_CALIBRATION, block)},
        {"save calibration", BoardCommandKind::SaveCalibration, CommandPacket(BOARD_CMD_SAVE_CALIBRATION)},
        {"accident-free", BoardCommandKind::NoAccident, NoAccidentCommand(NoAccidentRecord::Defaults(240305))},
        {"departments", BoardCommandKind::Departments, DepartmentsCommand(DefaultDepartmentTable(240305))},
    };
    struct Board { const char* name; boardsim::Fault fault; int query; unsigned text; };
    const Board boards[] = {
        {"silent at the header", boardsim::Fault::Silence, 0x28, IDS_SEND_INFO_LINK_FAILED},
        {"refusing the end", boardsim::Fault::RefuseEnd, 0xA8, IDS_SEND_INFO_FAILED},
    };
    for (const Board& b : boards) {
        for (const Kind& k : kinds) {
            SCOPED_TRACE(std::string(k.name) + ", " + b.name);
            boardsim::Config cfg;
            cfg.fault = b.fault;
            cfg.faultQueries = {b.query};
            cfg.faultCount = 100;
            TransferRig rig(cfg, Via::Serial, METHOD_RESPONSE,
                            b.fault == boardsim::Fault::Silence ? kSilentTimeoutMs : kHeardTimeoutMs);
            ASSERT_TRUE(rig.Open());
            int beeps = 0;
            EXPECT_FALSE(RunBoardCommand(rig.frame, k.kind, k.packet, [&] { ++beeps; }).AllConfirmed());
            EXPECT_EQ(beeps, 0);
            ASSERT_EQ(rig.ui.messages.size(), 1u);
            EXPECT_EQ(rig.ui.messages[0].text, LoadResString(b.text));
            EXPECT_EQ(rig.ui.messages[0].caption, LoadResString(IDS_SEND_INFO));
            EXPECT_EQ(rig.ui.messages[0].icon, MsgIcon::Error);
            // The silent board read the header and nothing after it.
            if (b.fault == boardsim::Fault::Silence) EXPECT_TRUE(rig.board->StoredFile().empty());
        }
    }
}

TEST(BoardCommands, AMultiplexerSelectsEachDeviceOnceAndAnswersForTheRefusingOne) {
    Texts texts;
    boardsim::Config cfg;
    cfg.front = boardsim::Front::Multiplexer;
    cfg.devices = 3;
    cfg.refusingDevices = {2};
    TransferRig rig(cfg, Via::Serial, METHOD_RESPONSE, kHeardTimeoutMs);
    // The last command left device 3 selected.
    ASSERT_TRUE(rig.OpenMultiplexer(3, 3));

    const std::vector<uint8_t> packet = SettingsCommand(SampleSettings());
    TargetsReport r = RunBoardCommand(rig.frame, BoardCommandKind::Settings, packet);
    EXPECT_EQ(rig.board->Selections(), (std::vector<int>{3, 1, 2, 3}));
    ASSERT_EQ(r.outcomes.size(), 3u);
    EXPECT_EQ(r.outcomes[1].result, TARGET_REFUSED);
    EXPECT_EQ(rig.board->StoredFile(1), packet);
    EXPECT_EQ(rig.board->StoredFile(3), packet);
    ASSERT_EQ(rig.ui.messages.size(), 1u) << "no success box when a device failed";
    // The failure's box also says which devices took the packet.
    EXPECT_EQ(rig.ui.messages[0].text, LoadResString(IDS_SEND_INFO_FAILED) + "\n\nRX1001-1 : " +
                                           TargetResultText(TARGET_CONFIRMED) + "\nRX1001-2 : " +
                                           TargetResultText(TARGET_REFUSED) + "\nRX1001-3 : " +
                                           TargetResultText(TARGET_CONFIRMED));
    EXPECT_NE(rig.ui.messages[0].caption.find("RX1001-2"), std::string::npos);
}

TEST(BoardCommands, MultiPortSetsEveryClockAndAnswersPerPort) {
    Texts texts;
    test::RecordingUi ui;
    Pty a, b;
    boardsim::Config silent;
    silent.fault = boardsim::Fault::Silence;
    silent.faultQueries = {0x28};
    silent.faultCount = 100;
    boardsim::SimBoard boardA(a.TakeMaster(), {}), boardB(b.TakeMaster(), {});
    boardA.Start();
    boardB.Start();
    MapPort(31, a.path);
    MapPort(32, b.path);
    MapPort(33, "/nonexistent/orvix-port");
    CLinkFrame frame;
    CBoardProtocol& p = frame.m_protocol;
    p.m_nReplyTimeoutMs = kHeardTimeoutMs;
    p.m_nLinkKind = LINK_MULTIPORT;
    p.m_nPortCount = 2;
    p.m_portList[0] = 31;
    p.m_portList[1] = 32;
    p.m_sleep = [](int) {};

    TargetsReport r = SendClock(frame, SampleTime);
    EXPECT_TRUE(r.AllConfirmed());
    EXPECT_EQ(boardA.StoredFile(), ClockCommand(SampleTime()));
    EXPECT_EQ(boardB.StoredFile(), ClockCommand(SampleTime()));
    ASSERT_EQ(ui.messages.size(), 2u);
    EXPECT_NE(ui.messages[0].caption.find("COM31"), std::string::npos);
    EXPECT_NE(ui.messages[1].caption.find("COM32"), std::string::npos);

    // A dead port: the one before it is served, the link failure is told.
    ui.messages.clear();
    p.m_portList[1] = 33;
    r = RunBoardCommand(frame, BoardCommandKind::Settings, SettingsCommand(SampleSettings()));
    EXPECT_TRUE(r.linkFailed);
    EXPECT_EQ(Count(ui, IDS_SEND_INFO_DONE), 1);
    ASSERT_EQ(ui.messages.size(), 2u);
    EXPECT_EQ(ui.messages[1].text, LoadResString(IDS_SEND_INFO_LINK_FAILED) + "\n\nCOM31 : " +
                                       TargetResultText(TARGET_CONFIRMED) + "\nCOM33 : " +
                                       TargetResultText(TARGET_LINK_FAILED));
    frame.CloseLink();
    boardA.Stop();
    boardB.Stop();
}

// Initialise and the program window's versions: a board that took the
// request is answered once; a silent one gets the text that sends the user
// to the cable; one that answered with a damaged reply is told so, never
// said to be silent nor sent to its cable, with the word of a damaged reply.
TEST(BoardCommands, InitialiseAnswersOnceOrNamesTheSilentBoard) {
    Texts texts;
    struct Case {
        const char* name;
        boardsim::Fault fault;
        bool done;
        std::string box;  // the initialise box
        std::vector<std::string> log;  // the program window's error lines
    };
    const std::string damaged = TargetResultText(TARGET_DAMAGED_REPLY);
    const Case cases[] = {
        {"taken", boardsim::Fault::None, true, LoadResString(IDS_INIT_BOARD_DONE), {}},
        {"silent", boardsim::Fault::Silence, false, LoadResString(IDS_NO_BOARD_REPLY),
         {LoadResString(IDS_NO_BOARD_REPLY)}},
        {"garbled", boardsim::Fault::WrongTrailer, false,
         LoadResString(IDS_BOARD_REPLY_DAMAGED) + "\n\n" + damaged,
         {LoadResString(IDS_BOARD_REPLY_DAMAGED), damaged}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boardsim::Config cfg;
        cfg.fault = c.fault;
        cfg.faultCount = 1000;
        // The handshake is answered: only the request after it is silent.
        const bool silent = c.fault == boardsim::Fault::Silence;
        {
            // The handshake answered, the initialise request not.
            boardsim::Config init = cfg;
            init.faultQueries = {2};
            TransferRig rig(init, Via::Serial, METHOD_RESPONSE, kHeardTimeoutMs);
            ASSERT_TRUE(rig.Open());
            if (silent) rig.ShortAfterTheBoardTakes(0x3F);
            TargetsReport r = InitBoards(rig.frame);
            EXPECT_EQ(r.AllConfirmed(), c.done);
            ASSERT_EQ(rig.ui.messages.size(), 1u);
            EXPECT_EQ(rig.ui.messages[0].text, c.box);
        }
        {
            boardsim::Config versions = cfg;
            versions.faultQueries = {1};  // the board's record
            TransferRig rig(versions, Via::Serial, METHOD_RESPONSE, kHeardTimeoutMs);
            ASSERT_TRUE(rig.Open());
            if (silent) rig.ShortAfterTheBoardTakes(0x3F);
            std::vector<std::string> errors;
            const bool read = ReadProgramVersions(rig.frame, [&](int kind, const std::string& text) {
                if (kind == LOG_ERROR) errors.push_back(text);
            });
            EXPECT_EQ(read, c.done);
            EXPECT_EQ(errors, c.log);
        }
    }
}

// A one-way link reads nothing back: whether the board takes the packet,
// is paused (reads nothing while the command runs) or sits behind a
// multiplexer, every command that sends says the board was sent the data
// and could not confirm it, in the one sentence, once, and never its
// "taken" text, a success beep or a failure.
TEST(BoardCommands, OneWayCommandsSayTheDataWentUnconfirmed) {
    Texts texts;
    DepartmentTable departments = DefaultDepartmentTable(240305);
    struct Command {
        const char* name;
        std::function<void(CLinkFrame&, int&)> run;
        std::vector<uint8_t> packet;  // what the board holds after it ({}: not checked)
        unsigned caption;
    };
    const std::vector<uint8_t> block(32, 7);
    const Command commands[] = {
        {"settings", [](CLinkFrame& f, int&) { RunBoardCommand(f, BoardCommandKind::Settings, SettingsCommand(SampleSettings())); },
         SettingsCommand(SampleSettings()), IDS_SEND_INFO},
        {"special size", [](CLinkFrame& f, int&) { RunBoardCommand(f, BoardCommandKind::Size, SizeCommand(SpecialInfoFromReply(Pattern(32, 5)))); },
         SizeCommand(SpecialInfoFromReply(Pattern(32, 5))), IDS_SEND_INFO},
        {"module calibration", [&](CLinkFrame& f, int&) { RunBoardCommand(f, BoardCommandKind::ModuleCalibration, CommandPacket(BOARD_CMD_MODULE_CALIBRATION, block)); },
         CommandPacket(BOARD_CMD_MODULE_CALIBRATION, block), IDS_SEND_INFO},
        {"video calibration", [&](CLinkFrame& f, int&) { RunBoardCommand(f, BoardCommandKind::VideoCalibration, CommandPacket(BOARD_CMD_VIDEO_CALIBRATION, block)); },
         CommandPacket(BOARD_CMD_VIDEO_CALIBRATION, block), IDS_SEND_INFO},
        {"save calibration", [](CLinkFrame& f, int&) { RunBoardCommand(f, BoardCommandKind::SaveCalibration, CommandPacket(BOARD_CMD_SAVE_CALIBRATION)); },
         CommandPacket(BOARD_CMD_SAVE_CALIBRATION), IDS_SEND_INFO},
        {"test step", [](CLinkFrame& f, int& beeps) { RunBoardCommand(f, BoardCommandKind::Test, TestCommand(3), [&] { ++beeps; }); },
         TestCommand(3), IDS_SEND_INFO},
        {"no-accident", [](CLinkFrame& f, int&) { RunBoardCommand(f, BoardCommandKind::NoAccident, NoAccidentCommand(NoAccidentRecord::Defaults(240305))); },
         NoAccidentCommand(NoAccidentRecord::Defaults(240305)), IDS_SEND_INFO},
        {"departments", [&](CLinkFrame& f, int&) { RunBoardCommand(f, BoardCommandKind::Departments, DepartmentsCommand(departments)); },
         DepartmentsCommand(departments), IDS_SEND_INFO},
        {"time", [](CLinkFrame& f, int&) { SendClock(f, SampleTime); }, ClockCommand(SampleTime()), IDS_SEND_TIME},
        {"initialise", [](CLinkFrame& f, int&) { InitBoards(f); }, {}, IDS_INIT_BOARD},
    };
    const unsigned taken[] = {IDS_SEND_INFO_DONE, IDS_SEND_TIME_DONE, IDS_INIT_BOARD_DONE};
    enum class Board { Taking, Paused, Multiplexer };
    for (Board board : {Board::Taking, Board::Paused, Board::Multiplexer}) {
        for (const Command& c : commands) {
            const bool multiplexer = board == Board::Multiplexer;
            if (multiplexer && (std::string(c.name) == "no-accident" || std::string(c.name) == "departments"))
                continue;  // the current link only: the plain board covers them
            SCOPED_TRACE(std::string(c.name) + (board == Board::Paused ? ", board paused"
                                                 : multiplexer         ? ", multiplexer of 3"
                                                                       : ""));
            boardsim::Config cfg;
            if (multiplexer) {
                cfg.front = boardsim::Front::Multiplexer;
                cfg.devices = 3;
            }
            // The multiplexer's answers while it opens are heard; the
            // command itself reads nothing back.
            TransferRig rig(cfg, Via::Serial, METHOD_SIMPLEX, kHeardTimeoutMs);
            CBoardProtocol& p = rig.frame.m_protocol;
            p.m_nBlockSize = 512;
            // A paused board takes nothing off the line: the end's wait for
            // the line is bounded by what the bytes need, kept short here.
            p.m_nDrainMarginMs = 200;
            if (multiplexer) ASSERT_TRUE(rig.OpenMultiplexer(3, 1));
            else ASSERT_TRUE(rig.Open());
            rig.ReplyTimeouts(kSilentTimeoutMs);
            if (board == Board::Paused) rig.board->Hold(true);
            int beeps = 0;
            c.run(rig.frame, beeps);
            EXPECT_EQ(beeps, 0);
            ASSERT_EQ(rig.ui.messages.size(), 1u) << (rig.ui.messages.empty() ? "" : rig.ui.messages.back().text);
            EXPECT_EQ(rig.ui.messages[0].text, SentUnconfirmedText());
            EXPECT_EQ(rig.ui.messages[0].icon, MsgIcon::Warning);
            EXPECT_EQ(rig.ui.messages[0].caption, LoadResString(c.caption));
            for (unsigned t : taken) EXPECT_EQ(Count(rig.ui, t), 0);
            EXPECT_FALSE(p.m_bExchangeActive);
            rig.board->Hold(false);
            if (c.packet.empty()) continue;
            // What went out is on the board once it reads the line.
            for (int d = 1; d <= (multiplexer ? 3 : 1); ++d) {
                EXPECT_TRUE(Eventually([&] {
                    const auto downloads = rig.board->Downloads(d);
                    return !downloads.empty() && downloads.back().complete && downloads.back().data == c.packet;
                })) << "device " << d;
                // The one-way end sends nothing.
                EXPECT_FALSE(rig.board->Downloads(d).back().ended) << "device " << d;
            }
        }
    }
}

TEST(BoardCommands, CancelInTheWaitWindowEndsTheCommandQuietly) {
    Texts texts;
    struct Case {
        const char* name;
        unsigned title;
        std::function<void(CLinkFrame&)> run;
    };
    const Case cases[] = {
        {"time", IDS_SEND_TIME, [](CLinkFrame& f) { SendClock(f, SampleTime); }},
        {"initialise", IDS_INIT_BOARD, [](CLinkFrame& f) { InitBoards(f); }},
        {"board information", IDS_BOARD_CONNECTION,
         [](CLinkFrame& f) {
             DeviceInfo device;
             EXPECT_FALSE(ReadBoardProperties(f, device));
         }},
        {"board settings", IDS_BOARD_CONNECTION,
         [](CLinkFrame& f) {
             bool opened = false;
             RunBoardSettings(f, PackageFolders{}, [&] { opened = true; });
             EXPECT_FALSE(opened);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Three devices that stay silent: only the Cancel ends the wait.
        boardsim::Config cfg;
        cfg.front = boardsim::Front::Multiplexer;
        cfg.devices = 3;
        cfg.fault = boardsim::Fault::Silence;
        cfg.faultQueries = {0x3F, 0x28};
        cfg.faultCount = 1000;
        TransferRig rig(cfg, Via::Serial, METHOD_RESPONSE, 60000);
        CBoardProtocol& p = rig.frame.m_protocol;
        ASSERT_TRUE(rig.OpenMultiplexer(3, 1));
        const size_t selections = rig.board->Selections().size();
        // Queries and download headers that reached the boards.
        auto asked = [&] { return rig.board->Requests().size() + static_cast<size_t>(rig.board->Headers()); };
        const size_t requests = asked();
        int pumps = 0;
        rig.ui.onPump = [&] {
            if (++pumps == 20) rig.ui.CancelProgress();
        };
        c.run(rig.frame);
        EXPECT_EQ(rig.ui.progressTitles, std::vector<std::string>{LoadResString(c.title)});
        EXPECT_EQ(rig.ui.messages.size(), 0u) << (rig.ui.messages.empty() ? "" : rig.ui.messages[0].text);
        EXPECT_TRUE(rig.ui.questions.empty());
        // The first request, then nothing: no other device is selected.
        // The board reads on its own thread: it is given what the link
        // wrote before it is asked.
        EXPECT_TRUE(Eventually([&] {
            return rig.board->BytesRead() >= rig.frame.m_comm.BytesWritten() && asked() > requests;
        }));
        EXPECT_EQ(asked(), requests + 1);
        EXPECT_EQ(rig.board->Selections().size(), selections);
        EXPECT_FALSE(p.IsBusy());
    }
}

TEST(BoardCommands, TheTestStepBeepsInsteadOfABox) {
    Texts texts;
    TransferRig rig({}, Via::Serial, METHOD_RESPONSE, kHeardTimeoutMs);
    ASSERT_TRUE(rig.Open());
    int beeps = 0;
    RunBoardCommand(rig.frame, BoardCommandKind::Test, TestCommand(3), [&] { ++beeps; });
    EXPECT_EQ(beeps, 1);
    EXPECT_TRUE(rig.ui.messages.empty());
    EXPECT_EQ(rig.board->StoredFile(), (std::vector<uint8_t>{0x1F, 0x0F, 3, 0}));
}

TEST(BoardCommands, ASettingsRecordReadAndSentBackUneditedIsByteIdentical) {
    Texts texts;
    for (int blockSize : {64, 512}) {
        for (Via via : {Via::Serial, Via::Tcp}) {
            SCOPED_TRACE(blockSize);
            TransferRig rig({}, via, METHOD_RESPONSE, kHeardTimeoutMs);
            CBoardProtocol& p = rig.frame.m_protocol;
            p.m_nBlockSize = blockSize;
            ASSERT_TRUE(rig.Open());
            ASSERT_EQ(p.Handshake(), 1);
            ASSERT_EQ(p.ReadDeviceInfo(), 1);
            ASSERT_EQ(p.ReadBoardSettings(), 1);
            RunBoardCommand(rig.frame, BoardCommandKind::Settings, SettingsCommand(p.m_boardSettings));
            std::vector<uint8_t> expected = {0x1F, 0x01};
            const std::vector<uint8_t> board = boardsim::SettingsBytes({});
            expected.insert(expected.end(), board.begin(), board.end());
            EXPECT_EQ(Received(rig, via), expected);
        }
    }
}

// The packets as an independent Python build of their bytes makes them.
TEST(BoardCommands, PacketsMatchAnIndependentBuild) {
    SpecialInfo size;
    size.kind = 5; size.width = 12; size.height = 4; size.cellCount = 48; size.noAccidentBoard = 1; size.appType = 3;
    NoAccidentRecord na = NoAccidentRecord::Defaults(240305);
    na.targetHigh = 3; na.targetLow = 5; na.achievedLow = 25; na.unit = 1;
    BoardSettings s;
    s.moduleRed = 90; s.moduleGreen = 80; s.moduleBlue = 70; s.moduleExtra = 0xBEEF; s.moduleZeroPoint = 100;
    s.moduleContrast = 120; s.moduleGamma = 110; s.moduleIntensity = 150;
    s.videoBrightness = 11; s.videoContrast = 12; s.videoSaturation = 13; s.videoHue = 14; s.videoLeft = 1;
    s.videoTop = 2; s.videoRight = 300; s.videoBottom = 200; s.videoInput = 2; s.videoScale = 3; s.videoSignalDiff = 9;
    DepartmentTable dept{};
    for (size_t i = 0; i < kDepartmentCount; ++i) {
        DepartmentRecord& r = dept[i];
        std::snprintf(reinterpret_cast<char*>(r.name.data()), r.name.size(), "Site");
        r.target = 2400; r.achieved = 48; r.increment = 24; r.expectedDate = 251231; r.startDate = 240101;
        r.unit = 0; r.updateDate = 240305;
    }
    const std::vector<std::vector<uint8_t>> ours = {
        SizeCommand(size),
        TestCommand(7),
        ClockCommand(SampleTime()),
        NoAccidentCommand(na),
        CommandPacket(BOARD_CMD_MODULE_CALIBRATION, ModuleCalibrationBlock(s)),
        CommandPacket(BOARD_CMD_VIDEO_CALIBRATION, VideoCalibrationBlock(s)),
        DepartmentsCommand(dept),
    };
    const std::string input =
        "size 5 12 4 48 1 3\n"
        "test 7\n"
        "time 2024 3 5 14 7 9\n"
        "noaccident 3000000005 25 24 " + std::to_string(na.expectedDate) + " " + std::to_string(na.startDate) +
        " 1 " + std::to_string(na.updateDate) + "\n"
        "module 90 80 70 48879 100 120 110 150\n"
        "video 11 12 13 14 1 2 300 200 2 3 9\n"
        "dept Site 2400 48 24 251231 240101 0 240305\n";
    const std::string in = testing::TempDir() + "orvix-peer-in-" + std::to_string(getpid());
    { std::ofstream(in) << input; }
    const std::string cmd = "/usr/bin/python3 " + std::string(ORVIX_SOURCE_DIR) + "/tests/board_sim/command_peer.py < " + in;
    std::FILE* pipe = popen(cmd.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::vector<std::string> lines;
    char buf[8192];
    while (std::fgets(buf, sizeof buf, pipe)) lines.emplace_back(buf, std::strcspn(buf, "\n"));
    ASSERT_EQ(pclose(pipe), 0);
    std::remove(in.c_str());
    ASSERT_EQ(lines.size(), ours.size());
    for (size_t i = 0; i < ours.size(); ++i) {
        std::string hex;
        for (uint8_t b : ours[i]) {
            char h[3];
            std::snprintf(h, sizeof h, "%02x", b);
            hex += h;
        }
        EXPECT_EQ(hex, lines[i]) << "packet " << i;
    }
}

TEST(PackageTransfer, TheBoardHoldsThePackageByteForByteAndOnlyItsEndIsSuccess) {
    Texts texts;
    std::vector<uint8_t> file = Pattern(16 + 70000, 9);
    std::copy_n("QTOS", 4, file.begin());
    TempFile tmp(file);
    struct Case { const char* name; Via via; int mode; boardsim::Fault fault; int result; };
    const Case cases[] = {
        {"OS over the pty", Via::Serial, UPDATE_SERIAL_PACKAGE, boardsim::Fault::None, PKG_OK},
        {"whole over the pty", Via::Serial, UPDATE_SERIAL_WHOLE, boardsim::Fault::None, PKG_OK},
        {"over TCP", Via::Tcp, UPDATE_NETWORK, boardsim::Fault::None, PKG_OK},
        {"refused end", Via::Serial, UPDATE_SERIAL_PACKAGE, boardsim::Fault::RefuseEnd, PKG_END},
        // Every block held (no block missing), then silence: no confirmed end.
        {"silent end", Via::Serial, UPDATE_SERIAL_PACKAGE, boardsim::Fault::Silence, PKG_END},
        {"silent header", Via::Serial, UPDATE_SERIAL_PACKAGE, boardsim::Fault::NakBegin, PKG_HEADER},
        {"refused over TCP", Via::Tcp, UPDATE_NETWORK, boardsim::Fault::RefuseEnd, PKG_NETWORK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boardsim::Config cfg;
        cfg.fault = c.fault;
        cfg.faultCount = 100;
        if (c.fault == boardsim::Fault::Silence) cfg.faultQueries = {0xA8};
        // Refusals are heard; the board silent at the end keeps the short
        // time-out for its package, after the record it answers.
        TransferRig rig(cfg, c.via, METHOD_RESPONSE, kHeardTimeoutMs);
        rig.frame.m_protocol.m_nBlockSize = 1024;
        ASSERT_TRUE(rig.Open());
        // What Connect read: the network blocks are numbered by the board's version.
        ASSERT_EQ(rig.frame.m_protocol.ReadDeviceInfo(), 1);
        if (c.fault == boardsim::Fault::Silence) rig.ReplyTimeouts(kSilentTimeoutMs);
        std::vector<uint8_t> data;
        ASSERT_EQ(LoadPackage(tmp.path, PACKAGE_OS, c.mode, data), PackageProblem::None);
        long blocks = 0;
        const int r = SendPackageData(rig.frame, data, [&](int w, long) { blocks += w != 0; });
        EXPECT_EQ(r, c.result);
        EXPECT_FALSE(rig.frame.m_protocol.m_bExchangeActive);
        if (c.result == PKG_OK) {
            const std::vector<uint8_t> want(file.begin() + (c.mode == UPDATE_SERIAL_PACKAGE ? 16 : 0), file.end());
            EXPECT_EQ(rig.board->StoredFile(), want);
            EXPECT_GT(blocks, 0);
        }
    }
}

// The program transfer window sends with the file sender's policy: a block
// the board reports as not held is sent again (the update window's policy
// gives up on it).
TEST(PackageTransfer, TheProgramTransferSendsARefusedBlockAgain) {
    Texts texts;
    std::vector<uint8_t> file = Pattern(6000, 21);
    std::copy(PROGRAM_FILE_MAGIC.begin(), PROGRAM_FILE_MAGIC.end(), file.begin());
    TempFile tmp(file);
    for (bool program : {true, false}) {
        SCOPED_TRACE(program ? "program transfer" : "update window");
        boardsim::Config cfg;
        cfg.fault = boardsim::Fault::CorruptCrc;
        cfg.faultQueries = {0x300};
        cfg.faultBlock = 2;
        TransferRig rig(cfg, Via::Serial, METHOD_RESPONSE, kHeardTimeoutMs);
        rig.frame.m_protocol.m_nBlockSize = 512;
        ASSERT_TRUE(rig.Open());
        if (program) {
            std::vector<std::string> lines;
            EXPECT_TRUE(SendProgramFile(rig.frame, tmp.path, {}, [&](int, const std::string& l) { lines.push_back(l); }));
            EXPECT_EQ(rig.board->StoredFile(), file);
        } else {
            EXPECT_EQ(SendPackageData(rig.frame, file, {}), PKG_DATA);
        }
        const auto frames = rig.board->Downloads().back().framesReceived;
        EXPECT_EQ(std::count(frames.begin(), frames.end(), 2u), program ? 2 : 1);
    }
}

// Transmit > Program over a one-way link: the file goes whole, and the log
// says it was sent without a confirmation, never "Program sent" nor a
// failure of its end.
TEST(PackageTransfer, OneWayProgramTransferIsSentNotConfirmed) {
    Texts texts;
    std::vector<uint8_t> file = Pattern(3000, 22);
    std::copy(PROGRAM_FILE_MAGIC.begin(), PROGRAM_FILE_MAGIC.end(), file.begin());
    TempFile tmp(file);
    TransferRig rig({}, Via::Serial, METHOD_SIMPLEX, 300);
    rig.frame.m_protocol.m_nBlockSize = 512;
    rig.frame.m_protocol.m_nDrainMarginMs = 200;
    ASSERT_TRUE(rig.Open());
    std::vector<std::string> lines;
    EXPECT_FALSE(SendProgramFile(rig.frame, tmp.path, {}, [&](int, const std::string& l) { lines.push_back(l); }));
    EXPECT_NE(std::find(lines.begin(), lines.end(), SentUnconfirmedText()), lines.end());
    for (const std::string& l : lines) {
        EXPECT_NE(l, LoadResString(IDS_PROGRAM_SENT));
        EXPECT_EQ(l.find(LoadResString(IDS_PROGRAM_SEND_FAILED)), std::string::npos) << l;
    }
    EXPECT_TRUE(Eventually([&] {
        const auto downloads = rig.board->Downloads();
        return !downloads.empty() && downloads.back().complete && downloads.back().data == file;
    }));
    EXPECT_FALSE(rig.board->Downloads().back().ended) << "an end frame on a one-way line";
}

TEST(BoardSettingsCommand, OffersANewerPackageAndSendsItOrOpensTheDialog) {
    Texts texts;
    const TempFolder temp("orvix-kpp-");
    ASSERT_FALSE(temp.path.empty());
    const std::string& folder = temp.path;
    std::vector<uint8_t> package = Pattern(16 + 5000, 21);
    std::copy_n("QTAP", 4, package.begin());
    const uint8_t newer[4] = {0x14, 0xF8, 0x03, 0x00};  // 260116
    std::copy_n(newer, 4, package.begin() + 4);
    package[12] = 0x90;  // version 400 (as the board's)
    package[13] = 0x01;
    {
        std::ofstream(folder + "/AppA0.kpp", std::ios::binary)
            .write(reinterpret_cast<const char*>(package.data()), static_cast<std::streamsize>(package.size()));
    }
    struct Case { const char* name; uint32_t model; bool accept; boardsim::Fault fault; bool dialog; bool stored; unsigned box; };
    const Case cases[] = {
        {"accepted", 0xA002, true, boardsim::Fault::None, false, true, IDS_UPDATE_DONE},
        {"declined", 0xA002, false, boardsim::Fault::None, true, false, 0},
        {"refused end", 0xA002, true, boardsim::Fault::RefuseEnd, false, false, IDS_PROGRAM_SEND_FAILED},
        {"unknown model", 0xB000, true, boardsim::Fault::None, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boardsim::Config cfg;
        cfg.modelCode = c.model;
        cfg.fault = c.fault;
        cfg.faultQueries = {0xA8};
        cfg.faultCount = 100;
        TransferRig rig(cfg, Via::Serial, METHOD_RESPONSE, kHeardTimeoutMs);
        ASSERT_TRUE(rig.Open());
        rig.frame.m_protocol.m_nBlockSize = 512;
        rig.ui.answers = {c.accept};
        bool opened = false;
        RunBoardSettings(rig.frame, {folder, folder}, [&] { opened = true; });
        EXPECT_EQ(opened, c.dialog);
        EXPECT_EQ(rig.ui.questions.size(), c.model == 0xA002 ? 1u : 0u);
        if (c.stored) {
            EXPECT_EQ(rig.board->StoredFile(), std::vector<uint8_t>(package.begin() + 16, package.end()));
        } else {
            EXPECT_TRUE(rig.board->StoredFile().empty());
        }
        if (c.box) {
            ASSERT_EQ(rig.ui.messages.size(), 1u);
            EXPECT_EQ(rig.ui.messages[0].text.rfind(LoadResString(c.box), 0), 0u);
        } else {
            EXPECT_TRUE(rig.ui.messages.empty());
        }
    }
    std::remove((folder + "/AppA0.kpp").c_str());
}

// Board Settings over a multiplexer of three boards that each run an older
// application: the update is offered and accepted on each, by the rule of
// every data send. A board that refuses its package lets the next have its
// turn, and its box names it; a board that falls silent in the middle of
// its package ends the run there: the next board is neither selected nor
// asked, and the one box of the silence lists what became of each board.
// A Cancel of an update ends the run with no box.
TEST(BoardSettingsCommand, AMultiplexerUpdateEndsAtASilentDeviceAndListsEachDevice) {
    Texts texts;
    const TempFolder temp("orvix-kpp-");
    ASSERT_FALSE(temp.path.empty());
    std::vector<uint8_t> package = Pattern(16 + 5000, 23);
    std::copy_n("QTAP", 4, package.begin());
    const uint8_t newer[4] = {0x14, 0xF8, 0x03, 0x00};  // 260116
    std::copy_n(newer, 4, package.begin() + 4);
    package[12] = 0x90;  // version 400 (as the boards')
    package[13] = 0x01;
    {
        std::ofstream(temp.path + "/AppA0.kpp", std::ios::binary)
            .write(reinterpret_cast<const char*>(package.data()), static_cast<std::streamsize>(package.size()));
    }
    const std::vector<uint8_t> body(package.begin() + 16, package.end());
    auto line = [](int device, const std::string& what) { return "\nRX1001-" + std::to_string(device) + " : " + what; };
    const std::string failed = LoadResString(IDS_PROGRAM_SEND_FAILED) + " : Error 1 : ";
    struct Box { std::string text; std::string caption; };
    struct Case {
        const char* name;
        std::vector<int> refusing;
        std::vector<int> silentMidData;
        std::vector<int> results;   // of the devices the run reached
        std::vector<int> holding;   // devices that stored the package
        size_t questions;
        std::vector<int> selections;
        std::vector<Box> boxes;
        long cancelAfterBlocks = -1;
    };
    const std::string done = LoadResString(IDS_UPDATE_DONE);
    const std::string doneCaption = LoadResString(IDS_UPDATE_DONE_CAPTION);
    const std::string result = LoadResString(IDS_TRANSFER_RESULT);
    const Case cases[] = {
        {"second device refuses", {2}, {}, {TARGET_CONFIRMED, TARGET_REFUSED, TARGET_CONFIRMED}, {1, 3}, 3, {1, 2, 3},
         {{done, doneCaption + " : RX1001-1"},
          {failed + "5", result + " : RX1001-2"},
          {done, doneCaption + " : RX1001-3"}}},
        {"second device falls silent mid-package", {}, {2}, {TARGET_CONFIRMED, TARGET_NO_REPLY}, {1}, 2, {1, 2},
         {{done, doneCaption + " : RX1001-1"},
          {failed + "4" + "\n" + line(1, TargetResultText(TARGET_CONFIRMED)) +
               line(2, TargetResultText(TARGET_NO_REPLY)) + line(3, LoadResString(IDS_RESULT_NOT_SENT)),
           result}}},
        // A Cancel in the first board's package ends the command quietly.
        {"cancelled in the first package", {}, {}, {TARGET_CANCELLED}, {}, 1, {1}, {}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boardsim::Config cfg;
        cfg.modelCode = 0xA002;
        cfg.front = boardsim::Front::Multiplexer;
        cfg.devices = 3;
        cfg.refusingDevices = c.refusing;
        if (!c.silentMidData.empty()) {
            cfg.silentAfterBytes = 2000;
            cfg.silentAfterDevices = c.silentMidData;
        }
        // Every answer is heard until the device set to fall silent begins
        // its package; its waits from then on are short.
        TransferRig rig(cfg, Via::Serial, METHOD_RESPONSE, kHeardTimeoutMs);
        if (!c.silentMidData.empty()) {
            const int silent = c.silentMidData.front();
            rig.ui.onPump = [&rig, silent] {
                if (!rig.board->Downloads(silent).empty()) rig.ReplyTimeouts(kSilentTimeoutMs);
            };
        }
        ASSERT_TRUE(rig.OpenMultiplexer(3, 1));
        rig.frame.m_protocol.m_nBlockSize = 512;
        rig.ui.answers = {true, true, true};
        rig.ui.cancelAfterSteps = c.cancelAfterBlocks;
        bool opened = false;
        const TargetsReport r = RunBoardSettings(rig.frame, {temp.path, temp.path}, [&] { opened = true; });
        EXPECT_FALSE(opened);
        std::vector<int> results;
        for (const TargetOutcome& o : r.outcomes) results.push_back(o.result);
        EXPECT_EQ(results, c.results);
        EXPECT_EQ(rig.ui.questions.size(), c.questions);
        EXPECT_EQ(rig.board->Selections(), c.selections);
        for (int d = 1; d <= 3; ++d) {
            const bool holds = std::find(c.holding.begin(), c.holding.end(), d) != c.holding.end();
            if (holds) EXPECT_EQ(rig.board->StoredFile(d), body) << "device " << d;
            else EXPECT_TRUE(rig.board->StoredFile(d).empty()) << "device " << d;
        }
        // The device after a silent one was sent nothing at all.
        if (!c.silentMidData.empty()) EXPECT_TRUE(rig.board->Downloads(3).empty());
        ASSERT_EQ(rig.ui.messages.size(), c.boxes.size());
        for (size_t i = 0; i < c.boxes.size(); ++i) {
            EXPECT_EQ(rig.ui.messages[i].text, c.boxes[i].text) << i;
            EXPECT_EQ(rig.ui.messages[i].caption, c.boxes[i].caption) << i;
        }
    }
}
