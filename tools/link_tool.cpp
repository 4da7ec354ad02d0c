// Drives the board link headless, for developers and the tests: opens a
// serial port (with a multiplexer, modems or several ports in front), a
// TCP connection or the UDP method, and runs one command on every target.
//
//   orvix-link-tool (--serial DEVICE [--baud N] [--kind 0-4] [--ports DEV,DEV...]
//                   | --tcp HOST[:PORT] | --udp BOARD-IP [--udp-dest ADDR:PORT] [--bind ADDR])
//       [--method simplex|duplex|response] [--block-size N] [--period S]
//       [--timeout S] [--devices N] [--phone NUMBER]
//       info
//     | connect
//     | send FILE [--sender file|prefix|from:OFFSET|buffer|net|net-scenario] [--cancel-after N]
//     | command HEX
//     | transmit SCENARIO.orx [--keep-board-scenarios] [--changed-only] [--repeat N] [--cancel-after N]
//                [--work DIR]
//   orvix-link-tool ping HOST [--count N] [--size N]
//
// send goes to every target in turn by the rule of every data send: a
// board that falls silent ends the run, no later target is sent anything
// (one that refuses lets the next have its turn).
//
// connect runs the Connect command's checks without dialogs (--devices is
// then the DeviceCount setting) and prints each target's steps and the
// failure.
//
// transmit runs Transmit > Scenario without dialogs: the board checks, the
// compile for the board's format and storage, the packing, then every file
// of the list is sent (the container, the container in 32 KB chunks, or the
// item files, the container and the delete list). Its files (container,
// packed container, "chunks/", "Mach/N/") go to DIR, a temporary folder by
// default. --keep-board-scenarios skips the handshake and initialisation
// before the data; --changed-only leaves the item files the board holds
// unchosen, as the transfer dialog first shows them; --repeat N transmits
// the loaded scenario N times (a failed run ends it); --cancel-after N
// cancels after N blocks. Texts are drawn with the installed fonts.
//
// A run that reaches the boards prints a line for each target the run was
// to serve and ends with one line that says what the whole run came to,
// in the words of the windows' lists. The tool speaks one language, the
// program's interface language from the user's profile, else the
// locale's; every text it prints from the text table is in it.
//
// Exit status 0 only when every target confirmed; 3 when every target was
// sent the whole data but not every one confirmed it (a one-way link reads
// nothing back); 1 when one failed; 2 for a usage error.
#include "orvix/compiler/item_file_compile.h"
#include "orvix/compiler/scenario_compile.h"
#include "orvix/compiler/text_renderers.h"
#include "orvix/compiler/transmit_scenario.h"
#include "orvix/files/scenario_file.h"
#include "orvix/link/connection.h"
#include "orvix/link/file_send.h"
#include "orvix/link/for_each_target.h"
#include "orvix/link/link_frame.h"
#include "orvix/link/net_frames.h"
#include "orvix/link/net_link.h"
#include "platform/file_io.h"
#include "platform/temp_files.h"
#include "platform/program_paths.h"
#include "orvix/model/temp_folder.h"
#include "platform/icmp_ping.h"
#include "platform/profile.h"
#include "platform/resources.h"
#include "tools/ping_run.h"
#include "tools/tool_args.h"
#include "tools/tool_language.h"

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using namespace orvix;
using tool_language::Line;
using tool_language::Say;

namespace {

const char* const kUsage =
    "usage: orvix-link-tool (--serial DEVICE [--baud N] [--kind 0-4] [--ports DEV,DEV...]\n"
    "                       | --tcp HOST[:PORT] | --udp BOARD-IP [--udp-dest ADDR:PORT] [--bind ADDR])\n"
    "           [--method simplex|duplex|response] [--block-size N] [--period S]\n"
    "           [--timeout S] [--devices N] [--phone NUMBER]\n"
    "           info\n"
    "         | connect\n"
    "         | send FILE [--sender file|prefix|from:OFFSET|buffer|net|net-scenario] [--cancel-after N]\n"
    "         | command HEX\n"
    "         | transmit SCENARIO.orx [--keep-board-scenarios] [--changed-only] [--repeat N]\n"
    "                    [--cancel-after N] [--work DIR]\n"
    "       orvix-link-tool ping HOST [--count N] [--size N]\n"
    "exit status: 0 every target confirmed; 3 sent whole, not confirmed by every board\n"
    "             (a one-way link reads nothing back); 1 failed; 2 usage error\n";

// The exit status of a run whose targets ended as `r` says.
constexpr int kExitConfirmed = 0, kExitFailed = 1, kExitUnconfirmed = 3;
int ExitStatusOf(const TargetsReport& r) {
    if (r.AllConfirmed()) return kExitConfirmed;
    return r.AllSent() ? kExitUnconfirmed : kExitFailed;
}

int Usage(const std::string& why) { return tool_args::UsageError("orvix-link-tool", why, kUsage); }

using tool_args::ParseDecimal;

// The serial rates the tool takes: the lowest standard rate to the highest
// that serial drivers offer.
constexpr long kMinBaud = 50;
constexpr long kMaxBaud = 4000000;
// The reply time-out and the status period, in seconds: the period's
// range in the link settings.
constexpr long kMaxSeconds = 3600;

bool ParseHostPort(const std::string& s, uint32_t& ip, uint16_t& port) {
    size_t colon = s.find(':');
    if (!ParseIpv4(s.substr(0, colon), ip)) return false;
    if (colon == std::string::npos) return true;
    long p = 0;
    if (!ParseDecimal(s.substr(colon + 1), 1L, 65535L, p)) return false;
    port = static_cast<uint16_t>(p);
    return true;
}

// Pairs of hexadecimal digits, spaces and colons between them allowed.
bool ParseHex(const std::string& s, std::vector<uint8_t>& out) {
    std::string digits;
    for (char c : s)
        if (c != ' ' && c != ':') digits += c;
    if (digits.empty() || digits.size() % 2) return false;
    auto nibble = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (size_t i = 0; i < digits.size(); i += 2) {
        const int hi = nibble(digits[i]), lo = nibble(digits[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out.push_back(static_cast<uint8_t>(hi << 4 | lo));
    }
    return true;
}

// The senders of `send` and the offset of "from:N" (a file offset of the
// block sender, 32 bits).
bool ParseSender(const std::string& s, uint32_t& offset) {
    if (s.rfind("from:", 0) == 0) {
        unsigned long v = 0;
        if (!ParseDecimal(s.substr(5), 0UL, 0xFFFFFFFFUL, v)) return false;
        offset = static_cast<uint32_t>(v);
        return true;
    }
    return s == "file" || s == "prefix" || s == "buffer" || s == "net" || s == "net-scenario";
}

// The words of the windows, in the run's language (TargetResultText).
std::string ResultText(int r) { return TargetResultText(r); }

// One line per target the run was to serve, in the words of the windows'
// lists: what became of it, or that the run ended before it.
void PrintTargetLines(const TargetsReport& r) {
    for (const Target& t : r.planned)
        std::printf("%s\n", Say(Line::TargetOutcome, {t.index + 1, r.OutcomeTextOf(t)}).c_str());
}

// A run that ended before a board was reached (its file or scenario could
// not be read, its port or address could not be opened, the multiplexer or
// the first board did not answer) ends as one that reached them: the
// sender's word when the file to send was at fault, a line for every
// target and the line that says what the run came to. `targets` boards were
// planned (the ports of a multiport link, the devices of a multiplexer):
// the first has the result, the others were not sent to.
int EndBeforeTheBoard(int result, int targets, bool senderLine = true) {
    TargetsReport r;
    r.targetCount = std::max(targets, 1);
    for (int i = 0; i < r.targetCount; ++i) {
        Target t;
        t.index = i;
        t.count = r.targetCount;
        r.planned.push_back(t);
    }
    r.outcomes = {{r.planned.front(), result}};
    if (senderLine && result == TARGET_LOCAL_FILE)
        std::printf("%s\n", Say(Line::SenderResult, {ResultText(result)}).c_str());
    PrintTargetLines(r);
    std::printf("%s\n", ResultText(r.Verdict()).c_str());
    return kExitFailed;
}

int Ping(const std::string& host, long count, long size) {
    return tool_ping::RunPing(Pinger(), host, count, size, stdout, stderr);
}

// The serial devices of --ports, in order (at most 64).
std::vector<std::string> PortList(const std::string& ports) {
    std::vector<std::string> list;
    size_t start = 0;
    while (start <= ports.size() && list.size() < 64) {
        const size_t comma = ports.find(',', start);
        std::string dev = ports.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!dev.empty()) list.push_back(std::move(dev));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return list;
}

// The board's network address as the run was given it: "IP:PORT" over TCP,
// the board's address and where the datagrams go over UDP.
std::string NetAddressText(const CLinkFrame& frame) {
    if (frame.m_nNetMethod == NET_UDP) {
        std::string text = Ipv4Text(frame.m_nBoardIp);
        if (frame.m_nUdpDestIp || frame.m_nUdpDestPort)
            text += " (" + Ipv4Text(frame.m_nUdpDestIp) + ":" + std::to_string(frame.m_nUdpDestPort) + ")";
        return text;
    }
    return Ipv4Text(frame.m_nBoardIp) + ":" + std::to_string(frame.m_nTcpPort);
}

// The Connect checks; the steps as "target: step", the last one of a failed
// target being where it failed.
int Connect(CLinkFrame& frame, long baud, long deviceCount) {
    CBoardProtocol& p = frame.m_protocol;
    if (deviceCount >= 0) p.m_nDeviceCount = static_cast<int>(deviceCount);
    CEngineDialogues dialogues(p);
    ConnectOutcome out = RunConnect(frame, {1, static_cast<int>(baud)}, &dialogues, false);
    for (const std::string& step : out.steps) std::printf("%s\n", step.c_str());
    std::string message = out.message;  // one line
    std::replace(message.begin(), message.end(), '\n', ' ');
    // A one-way link opened its port and read nothing: said in the words
    // of `info`, never "connected".
    // A network board that could not be read is named by its address, so
    // a wrong address or port is seen at once.
    if (out.failed && p.m_nLinkKind == LINK_NETWORK) message = NetAddressText(frame) + ": " + message;
    if (out.notRead) std::printf("%s\n", ResultText(TARGET_NOT_READ).c_str());
    else if (out.failed) std::printf("%s\n", Say(Line::ConnectFailed, {message}).c_str());
    else std::printf("%s\n", Say(Line::Connected).c_str());
    DisconnectLink(frame, &dialogues);
    frame.CloseLink();
    return out.failed || out.cancelled || out.notRead ? 1 : 0;
}

} // namespace

// The open scenario of the tool: a scenario file compiled as the main frame
// compiles the open document.
class ToolCompile final : public ICompileServices, public CompileMembers {
public:
    ToolCompile(CLinkFrame& frame, std::string machDir, std::string chunkDir)
        : m_frame(frame), m_machDir(std::move(machDir)), m_chunkDir(std::move(chunkDir)) {}
    bool Load(const std::string& path, const std::string& temp) {
        std::string error;
        if (!ScenarioBytes::Open(path, m_file, &error) || ParseScenarioFile(m_file, m_parsed, error) != READ_OK) {
            std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
            return false;
        }
        ExtractionSettings extraction;
        extraction.tempFolder = temp;
        extraction.scenarioTitle = std::filesystem::path(path).stem().string();
        // A file the scenario names in a temporary folder of a copy of the
        // program is that copy's, not the original: the scenario's own bytes
        // are written out instead.
        extraction.sharedTempFolder = TempFolderOf(UserDataFolder());
        m_extracted = ExtractResources(m_parsed, m_file, extraction);
        if (!m_extracted.ok) {
            std::fprintf(stderr, "%s\n", m_extracted.error.c_str());
            return false;
        }
        m_env.sources.textRenderer = &m_fonts;
        m_env.sources.shownName = [this](const std::string& path) { return m_extracted.ShownName(path); };
        m_env.tempFolder = temp;
        m_env.showProgress = false;
        m_env.settings.PANELX = m_parsed.panelX.value_or(m_env.settings.PANELX);
        m_env.settings.PANELY = m_parsed.panelY.value_or(m_env.settings.PANELY);
        m_env.settings.MODULEX = m_parsed.moduleX;
        m_env.settings.MODULEY = m_parsed.moduleY;
        return true;
    }
    bool CompileScenario(std::string path, int imageFormat) override {
        m_transferFiles.clear();
        if (!m_bItemFileMode) {
            ContainerResult written;
            const bool ok = orvix::CompileScenario(m_parsed.items, path, imageFormat, m_env, &written);
            m_compiledContainer = ok ? written.digest : ContentDigest{};
            return ok;
        }
        ItemFileEnvironment board = LinkItemFileEnvironment(m_frame.m_protocol, m_machDir, InProcessPacker(), nullptr);
        return CompileScenarioItemFiles(m_parsed.items, path, imageFormat, m_env, board, *this);
    }
    int SplitScenarioChunks(std::vector<ChunkRecord>& records, const std::string& path, int* totalSize) override {
        ChunkEnvironment env;
        env.chunkFolder = m_chunkDir;
        env.pack = InProcessPacker();
        env.blockSize = m_frame.m_protocol.m_nBlockSize;
        env.showProgress = false;
        return orvix::SplitScenarioChunks(records, path, totalSize, env);
    }
    CompileMembers& CompileData() override { return *this; }
    int ScenarioImageFormat() override { return m_parsed.imageFormat; }

private:
    CLinkFrame& m_frame;
    std::string m_machDir;
    std::string m_chunkDir;
    ScenarioBytes m_file;
    ParsedScenario m_parsed;
    ExtractionReport m_extracted;
    CompileEnvironment m_env;
    RenderingTextRenderer m_fonts;
};

// The last line of a transmit: what the whole send came to, in the words
// of its targets (a board that did not answer its initialisation gave no
// reply; one whose network link did not come back after it was not
// reachable).
std::string OutcomeText(const SendReport& r) {
    switch (r.outcome) {
    case SendOutcome::Success:
        return ResultText(r.targets.AllConfirmed() ? TARGET_CONFIRMED : TARGET_UNCONFIRMED);
    case SendOutcome::Cancelled: return ResultText(TARGET_CANCELLED);
    default: return ResultText(FailedResultOf(r));
    }
}

// The targets a run over the open link serves: the devices found on a
// multiplexer, the ports of a multi-port link, else the one board.
int PlannedTargets(const CBoardProtocol& p) {
    if (p.m_nLinkKind == LINK_MULTIPLEXER) return std::max(p.m_nFoundDevices, 1);
    if (p.m_nLinkKind == LINK_MULTIPORT) return std::max(p.m_nPortCount, 1);
    return 1;
}

// One transmit of the loaded scenario: checks, compile, packing, send.
int TransmitOnce(CLinkFrame& frame, ToolCompile& compile, const std::string& work, bool keepBoard, bool changedOnly,
                 long cancelAfter) {
    CBoardProtocol& p = frame.m_protocol;
    // The pauses of the transmit are the board's; the tool keeps them.
    TransmitPaths paths{work + "Orvix.rs1", work + "Orvix.kzp", work + "Orvix.kz1"};
    TransmitPlan plan = PrepareTransmit(frame, compile, paths, InProcessPacker(true));
    // A board that did not answer its reading is said as on every other
    // path; a compile or packing that failed has said why.
    switch (plan.status) {
    case PrepareStatus::Ready: break;
    case PrepareStatus::BoardFailed:
        return EndBeforeTheBoard(plan.failStep == 0 ? TARGET_LINK_FAILED : NoValidReplyResult(frame),
                                 PlannedTargets(p));
    case PrepareStatus::Cancelled: return EndBeforeTheBoard(TARGET_CANCELLED, PlannedTargets(p));
    default:
        // The board data could not be made or packed here: the boards were
        // asked, nothing was sent, and the run ends as every other run does.
        std::printf("%s\n", Say(Line::PreparationFailed, {static_cast<int>(plan.status), plan.failStep}).c_str());
        return EndBeforeTheBoard(TARGET_LOCAL_FILE, PlannedTargets(p), false);
    }
    const std::string mode = Say(plan.mode.itemFileMode ? Line::ModeItemFiles
                                 : plan.chunkMode        ? Line::ModeChunks
                                                         : Line::ModeOneContainer);
    std::printf("%s\n", Say(Line::ContainerMode, {plan.containerSize, mode}).c_str());
    long blocks = 0;
    TransferProgress progress = [&](int w, long) {
        if (w != 0 && cancelAfter >= 0 && ++blocks >= cancelAfter) p.SetBusy(false);
    };
    SendReport r;
    if (plan.mode.itemFileMode) {
        const std::string board = work + "Mach/" + std::to_string(p.m_deviceInfo.machineNumber) + "/";
        std::vector<TransferEntry> entries =
            BuildTransferList(compile, board, compile.m_transferFiles.empty() ? std::string() : compile.m_transferFiles[0]);
        for (TransferEntry& e : entries) e.send = e.send || !changedOnly;
        for (const TransferEntry& e : entries)
            std::printf("%s\n",
                        Say(e.send ? Line::FileToSend : Line::FileOnBoard, {e.fileNumber, e.displayName}).c_str());
        ItemTransferOptions o;
        o.indexPath = board + "index.dat";
        o.deleteFirst = !keepBoard;
        o.sendList = &compile.m_sendList;
        o.fileProgress = progress;
        r = SendItemFiles(frame, entries, o);
    } else if (plan.chunkMode) {
        std::printf("%s\n", Say(Line::ChunksAndBlocks, {plan.chunks.size(), plan.totalBlocks}).c_str());
        ChunkSendOptions o;
        o.containerPath = paths.container;
        o.chunkFolder = work + "chunks/";
        o.chunks = plan.chunks;
        o.totalSize = plan.totalSize;
        o.compiled = plan.compiled;
        o.deleteFirst = !keepBoard;
        o.progress = progress;
        r = SendChunkedContainer(frame, o);
    } else {
        SingleSendOptions o;
        o.packPath = paths.pack;
        o.compiled = plan.compiled;
        o.packedTwice = plan.packedTwice;
        o.deleteFirst = !keepBoard;
        o.progress = progress;
        r = SendSingleContainer(frame, o);
    }
    PrintTargetLines(r.targets);
    // Success is every board's confirmation; a send that went out whole
    // without one (a one-way link) has an exit status of its own.
    std::printf("%s\n", OutcomeText(r).c_str());
    return r.outcome == SendOutcome::Success ? ExitStatusOf(r.targets) : kExitFailed;
}

// The run's folders and the scenario loaded, before any link is opened:
// a scenario that cannot be read ends the run with no byte on the line.
struct TransmitWork {
    // Without --work the run's files go to a private folder, removed at the end.
    struct OwnWork {
        std::string path;
        ~OwnWork() { RemoveRunFolder(path); }
    } own;
    std::string work;
    std::unique_ptr<ToolCompile> compile;
};

// 0, kScenarioUnread when the scenario does not read (said on standard
// error), or the exit status of a run that ends here (after saying why).
constexpr int kScenarioUnread = -1;
int LoadTransmitWork(CLinkFrame& frame, const std::string& scenario, std::string work, TransmitWork& out) {
    if (work.empty()) {
        // Also removed when the run is ended by a signal, or at the start of
        // a later run when this one was killed outright.
        std::string why;
        out.own.path = work = CreateRunFolder("orvix-transmit", &why);
        if (work.empty()) {
            std::fprintf(stderr, "orvix-link-tool: %s\n", why.c_str());
            return 1;
        }
    }
    if (work.back() != '/') work += '/';
    out.work = work;
    std::error_code ec;
    std::filesystem::create_directories(work + "temp", ec);
    std::filesystem::create_directories(work + "Mach", ec);
    std::filesystem::create_directories(work + "chunks", ec);
    out.compile = std::make_unique<ToolCompile>(frame, work + "Mach/", work + "chunks/");
    if (!out.compile->Load(scenario, work + "temp/")) return kScenarioUnread;
    return 0;
}

int Transmit(CLinkFrame& frame, TransmitWork& job, bool keepBoard, bool changedOnly, long cancelAfter, long repeat) {
    // Later runs transmit the same loaded scenario again, as the program
    // does when the user transmits twice.
    int status = kExitConfirmed;
    for (long run = 1; run <= repeat; ++run) {
        if (repeat > 1) std::printf("%s\n", Say(Line::RunNumber, {run}).c_str());
        const int once = TransmitOnce(frame, *job.compile, job.work, keepBoard, changedOnly, cancelAfter);
        if (once == kExitFailed) return once;
        if (once == kExitUnconfirmed) status = once;
    }
    return status;
}
int main(int argc, char** argv) {
    WatchEndSignals();
    // A file-size limit must turn into a failed write that is reported and
    // cleaned up, not into a kill.
    std::signal(SIGXFSZ, SIG_IGN);
    // Every verb's messages come from the text table, in the run's language.
    if (!tool_language::UseConsoleLanguage("orvix-link-tool")) return 1;
    std::vector<std::string> args(argv + 1, argv + argc);
    auto profile = MakeMemoryProfile();
    SetProfile(profile.get());

    std::string serial, ports, tcp, udp, udpDest, bind, method = "response", sender, command, file, hex, pingHost;
    long baud = 115200, kind = LINK_SERIAL, blockSize = -1, period = -1, timeout = -1, devices = -1;
    long cancelAfter = -1, count = 5, size = 32, repeat = 1;
    std::string phone, scenario, workDir;
    bool keepBoard = false, changedOnly = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) return false;
            out = args[++i];
            return true;
        };
        // A number out of its range ends the run naming the argument and
        // the range; a missing value is reported below.
        std::string numberWhy;
        auto number = [&](long& out, long low, long high) {
            std::string v;
            if (!value(v)) return false;
            if (ParseDecimal(v, low, high, out)) return true;
            numberWhy = tool_args::BadNumber(a, v, low, high);
            return false;
        };
        bool ok = true;
        if (a == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (a == "--serial") ok = value(serial);
        else if (a == "--baud") ok = number(baud, kMinBaud, kMaxBaud);
        else if (a == "--kind") ok = number(kind, 0, 4);
        else if (a == "--ports") ok = value(ports);
        else if (a == "--tcp") ok = value(tcp);
        else if (a == "--udp") ok = value(udp);
        else if (a == "--udp-dest") ok = value(udpDest);
        else if (a == "--bind") ok = value(bind);
        else if (a == "--method") ok = value(method);
        else if (a == "--block-size") ok = number(blockSize, 1, 4096);
        else if (a == "--period") ok = number(period, 0, kMaxSeconds);
        else if (a == "--timeout") ok = number(timeout, 1, kMaxSeconds);
        else if (a == "--devices") ok = number(devices, 0, 9);
        else if (a == "--phone") ok = value(phone);
        else if (a == "--sender") ok = value(sender);
        else if (a == "--cancel-after") ok = number(cancelAfter, 0, INT32_MAX);
        else if (a == "--keep-board-scenarios") keepBoard = true;
        else if (a == "--changed-only") changedOnly = true;
        else if (a == "--repeat") ok = number(repeat, 1, 100);
        else if (a == "--work") ok = value(workDir);
        else if (a == "--count") ok = number(count, 1, INT32_MAX);
        else if (a == "--size") ok = number(size, 0, 255);
        else if (command.empty() && (a == "info" || a == "connect" || a == "send" || a == "command" || a == "ping" ||
                                     a == "transmit")) {
            command = a;
            if (a == "send") ok = value(file);
            else if (a == "command") ok = value(hex);
            else if (a == "ping") ok = value(pingHost);
            else if (a == "transmit") ok = value(scenario);
        } else {
            return Usage("unknown argument " + a);
        }
        if (!ok) {
            // A value that was taken is named; otherwise none followed.
            const bool taken = &args[i] != &a;
            if (!numberWhy.empty()) return Usage(numberWhy);
            return Usage(taken ? "bad value for " + a + ": " + args[i] : a + " needs a value");
        }
    }
    if (command.empty()) return Usage("no command");
    // Every argument is checked before a file is opened or a board reached.
    uint32_t senderOffset = 0;
    if (!sender.empty() && !ParseSender(sender, senderOffset))
        return Usage("--sender " + sender + ": not file, prefix, from:OFFSET (0 to 4294967295), buffer, net or "
                     "net-scenario");
    if (method != "simplex" && method != "duplex" && method != "response")
        return Usage("--method " + method + ": not simplex, duplex or response");
    std::vector<uint8_t> packet;
    if (command == "command" && !ParseHex(hex, packet)) return Usage("command " + hex + ": not pairs of hex digits");
    if (command == "ping") return Ping(pingHost, count, size);

    CLinkFrame frame;
    CBoardProtocol& p = frame.m_protocol;
    const int links = !serial.empty() + !tcp.empty() + !udp.empty();
    if (links != 1) return Usage("give exactly one of --serial, --tcp, --udp");
    const bool network = serial.empty();
    if (!tcp.empty() && !ParseHostPort(tcp, frame.m_nBoardIp, frame.m_nTcpPort))
        return Usage("--tcp " + tcp + ": not an IPv4 address with an optional port (1 to 65535)");
    if (!udp.empty() && !ParseIpv4(udp, frame.m_nBoardIp)) return Usage("--udp " + udp + ": not an IPv4 address");
    if (!udpDest.empty() && !ParseHostPort(udpDest, frame.m_nUdpDestIp, frame.m_nUdpDestPort))
        return Usage("--udp-dest " + udpDest + ": not an IPv4 address with an optional port (1 to 65535)");
    if (!bind.empty() && !ParseIpv4(bind, frame.m_nBindIp)) return Usage("--bind " + bind + ": not an IPv4 address");
    if (sender.empty()) sender = network ? "net" : "file";
    const bool netSender = sender == "net" || sender == "net-scenario";
    if (command == "send" && netSender != network)
        return Usage("--sender " + sender + ": does not fit a " + (network ? "network" : "serial") + " link");

    // A run that ends before a board is reached (a file or scenario that
    // cannot be read, a port or address that does not open, a silent
    // multiplexer) is said for every target the run knows of (the ports of
    // a multiport link, the devices --devices gives a multiplexer): the
    // first has the run's word, the others were not sent to. Only a file to
    // send has a sender's line.
    int sendTargets = 1;
    if (!serial.empty() && !ports.empty()) sendTargets = std::max(static_cast<int>(PortList(ports).size()), 1);
    else if (!serial.empty() && kind == LINK_MULTIPLEXER && devices > 0) sendTargets = static_cast<int>(devices);
    auto endEarly = [&](int result) { return EndBeforeTheBoard(result, sendTargets, command == "send"); };
    // The file is checked before the board is reached: a pipe, a device or
    // a missing file ends the run at once.
    if (command == "send" || command == "transmit") {
        const std::string& path = command == "send" ? file : scenario;
        uint64_t bytes = 0;
        const int fd = OpenRegularFile(path, bytes);
        if (fd < 0) {
            ReportUnreadableFile(path);
            // Said as after any other file that cannot be sent.
            return endEarly(TARGET_LOCAL_FILE);
        }
        ::close(fd);
    }
    // The file to send read once and checked whole, and the scenario to
    // transmit loaded, before the link opens: before a network connection,
    // a dial or a multiplexer search, so that a damaged file is said as
    // such whatever is on the line, and nothing goes on it.
    FileSendOptions sendOptions;
    DownloadSource sendData;
    if (command == "send") {
        sendOptions.path = file;
        sendOptions.sender = sender == "prefix"         ? FileSender::Prefix
                             : sender == "buffer"       ? FileSender::Buffer
                             : sender == "net"          ? FileSender::Net
                             : sender == "net-scenario" ? FileSender::NetScenario
                             : sender.rfind("from:", 0) == 0 ? FileSender::From
                                                             : FileSender::File;
        sendOptions.offset = senderOffset;
        if (CheckFileToSend(sendOptions, sendData) != SEND_OK) return endEarly(TARGET_LOCAL_FILE);
    }
    TransmitWork transmitWork;
    if (command == "transmit") {
        if (const int ended = LoadTransmitWork(frame, scenario, workDir, transmitWork); ended != 0)
            return ended == kScenarioUnread ? endEarly(TARGET_LOCAL_FILE) : ended;
    }

    p.m_nTransferMethod = method == "simplex" ? METHOD_SIMPLEX : method == "duplex" ? METHOD_DUPLEX : METHOD_RESPONSE;
    if (blockSize > 0) p.m_nBlockSize = static_cast<int>(blockSize);
    if (period >= 0) p.m_nStatusPeriod = static_cast<int>(period);
    p.m_nReplyTimeout = timeout > 0 ? static_cast<int>(timeout) : 10;
    p.m_strPhoneNumber = phone;

    bool opened = false;
    if (!serial.empty()) {
        p.m_nLinkKind = static_cast<int>(kind);
        Profile().WriteString("COMPATH", "COM1", serial);
        if (!ports.empty()) {
            p.m_nLinkKind = LINK_MULTIPORT;
            int n = 0;
            for (const std::string& dev : PortList(ports)) {
                Profile().WriteString("COMPATH", "COM" + std::to_string(n + 1), dev);
                p.m_portList[static_cast<size_t>(n)] = static_cast<uint32_t>(n + 1);
                ++n;
            }
            p.m_nPortCount = n;
        }
        if (command == "connect") return Connect(frame, baud, devices);
        opened = frame.OpenLink(1, static_cast<int>(baud));
        if (!opened) std::fprintf(stderr, "%s: %s\n", serial.c_str(), frame.m_comm.LastError().c_str());
    } else {
        p.m_nLinkKind = LINK_NETWORK;
        frame.m_nNetRetryLimitMs = p.m_nReplyTimeout * 1000;
        frame.m_nNetMethod = tcp.empty() ? NET_UDP : NET_TCP;
        if (command == "connect") return Connect(frame, baud, devices);
        opened = frame.EnsureLinkOpen();
        if (!opened) {
            // The address that could not be reached, and the network's
            // reason where there is one.
            const std::string why = frame.OwnNetLink().LastError();
            std::fprintf(stderr, "%s: %s\n", NetAddressText(frame).c_str(),
                         (why.empty() ? ReasonText(Reason::CannotConnect) : why).c_str());
        }
    }
    // The reason was named above with the port or the address; the run
    // ends as every run whose board could not be reached.
    if (!opened) return endEarly(TARGET_LINK_FAILED);

    // A multiplexer is searched first, as the Connect command does.
    if (p.m_nLinkKind == LINK_MULTIPLEXER) {
        if (!p.AdapterAttention()) std::fprintf(stderr, "%s\n", Say(Line::MultiplexerSilent).c_str());
        p.m_nFoundDevices = p.CountDevices();
        if (devices >= 0) p.m_nFoundDevices = static_cast<int>(devices);
        if (p.m_nFoundDevices <= 0 || !p.SelectDevice(1)) {
            std::fprintf(stderr, "%s\n", Say(Line::NoMultiplexerDevice).c_str());
            frame.CloseLink();
            return EndBeforeTheBoard(TARGET_LINK_FAILED, std::max(sendTargets, p.m_nFoundDevices), command == "send");
        }
        p.m_nCurrentDevice = 1;
    }

    if (command == "transmit") {
        int status = Transmit(frame, transmitWork, keepBoard, changedOnly, cancelAfter, repeat);
        frame.CloseLink();
        return status;
    }

    auto printTarget = [](const Target& t) {
        std::string line = Say(Line::TargetHeading, {t.index + 1, t.count});
        if (t.port) line += Say(Line::TargetPort, {t.port});
        if (t.device) line += Say(Line::TargetDevice, {t.device});
        std::printf("%s\n", line.c_str());
    };
    // A one-way link reads nothing from the board: it has nothing to show.
    auto printBoard = [&p] {
        if (p.OneWay()) return;
        const DeviceInfo& d = p.m_deviceInfo;
        char model[16];
        std::snprintf(model, sizeof model, "%04X", static_cast<unsigned>(d.modelCode));
        std::printf("%s\n", Say(Line::BoardModel, {model, d.appVersion, d.osVersion, d.machineNumber}).c_str());
    };
    TargetsReport report;
    if (command == "send") {
        // Every target in turn, by the rule of every data send: a silent
        // board ends the run.
        FileSendOptions& o = sendOptions;
        long blocks = 0;
        o.progress = [&](int w, long) {
            if (w == 0) return;
            if (cancelAfter >= 0 && ++blocks >= cancelAfter) p.SetBusy(false);
        };
        o.onBoard = [&](const Target& t) {
            printTarget(t);
            printBoard();
        };
        // Why the sender stopped, in the words of the outcome lines.
        o.onSendResult = [&frame](const Target&, int r) {
            std::printf("%s\n", Say(Line::SenderResult, {ResultText(TargetResultOfSend(frame, r))}).c_str());
        };
        report = SendCheckedFileToTargets(frame, o, sendData);
    } else {
        // A command packet is data sent to the boards: a silent board ends
        // the run as in every data send; a read goes on to the next board.
        const TargetPolicy policy = command == "command" ? DataSendPolicy() : TargetPolicy{};
        report = ForEachTarget(frame, policy, [&](const Target& t) -> int {
            printTarget(t);
            // Nothing comes back over a one-way link: a read is not made,
            // and the run fails saying why.
            if (command == "info" && p.OneWay()) return TARGET_NOT_READ;
            if (!p.Handshake()) return NoValidReplyResult(frame);
            if (!p.ReadDeviceInfo()) return NoValidReplyResult(frame);
            printBoard();
            if (command == "info") {
                if (!p.ReadBoardSettings()) return NoValidReplyResult(frame);
                std::printf("%s\n",
                            Say(Line::BoardModules, {p.m_boardSettings.width, p.m_boardSettings.height}).c_str());
                return TARGET_CONFIRMED;
            }
            return SendBoardCommand(frame, packet);
        });
    }

    // A network board that failed is named by its address, so that a wrong
    // address or port shows at once; a file of this computer is no board's.
    const int verdict = report.Verdict();
    if (network && verdict != TARGET_CONFIRMED && verdict != TARGET_UNCONFIRMED && verdict != TARGET_LOCAL_FILE &&
        verdict != TARGET_CANCELLED)
        std::fprintf(stderr, "%s: %s\n", NetAddressText(frame).c_str(), ResultText(verdict).c_str());
    // Each target, then one line that says what the run came to.
    PrintTargetLines(report);
    std::printf("%s\n", ResultText(report.Verdict()).c_str());
    frame.CloseLink();
    return ExitStatusOf(report);
}
