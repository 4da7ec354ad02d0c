#include "transmit_scenario.h"

#include "build_tools.h"
#include "item_board_file.h"

#include "orvix/link/net_frames.h"
#include "orvix/link/send_checks.h"
#include "orvix/render/container.h"
#include "orvix/model/messages.h"
#include "platform/byte_io.h"
#include "platform/file_io.h"
#include "platform/reasons.h"
#include "platform/resources.h"
#include "platform/ui_services.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <system_error>

namespace orvix {

namespace {

constexpr unsigned IDS_FILE_CREATE_FAILED = 61480;
constexpr unsigned IDS_TRANSMIT_FILE_ERROR = 61505;
constexpr unsigned IDS_TYPE_ANIMATION = 61457;
constexpr unsigned IDS_TYPE_IMAGE = 61458;
constexpr unsigned IDS_TYPE_TEXT = 61459;
constexpr unsigned IDS_TYPE_MOVIE = 61552;
constexpr unsigned IDS_TYPE_BUILTIN_IMAGE = 61556;

constexpr int kKindImage = 1;
constexpr int kKindBuiltin = 3;
constexpr int kKindAnimation = 256;
constexpr int kKindMovie = 0x4400;

std::string Format(const char* fmt, auto... args) {
    char buf[128];
    std::snprintf(buf, sizeof buf, fmt, args...);
    return buf;
}

uint64_t FileSizeOr0(const std::string& path) {
    std::error_code ec;
    auto n = std::filesystem::file_size(path, ec);
    return ec ? 0 : static_cast<uint64_t>(n);
}

bool Exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

void RemoveIfThere(const std::string& path) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

std::string ShortName(const std::string& key) {
    size_t slash = key.find_last_of("\\/");
    return slash == std::string::npos ? key : key.substr(slash + 1);
}

// Runs the packer on `dataPath`; true with the packed file's path when the
// packed file is there and not empty.
bool PackFile(const ChunkPacker& pack, const std::string& dataPath, std::string& packed) {
    std::vector<uint8_t> bytes;
    if (!pack || !ReadWholeFile(dataPath, bytes)) return false;
    packed.clear();
    if (!pack(dataPath, bytes, packed) || packed.empty()) return false;
    return FileSizeOr0(packed) > 0;
}

void ShowPackFailure() { Ui().ShowMessage("Couldn't Res File Compress", "Orvix:Exception", MsgIcon::Error); }


// Passes every request on to the services in place and counts the boxes
// shown meanwhile: a compile that said why it failed needs no second box.
class CountingUi final : public IUiServices {
public:
    // The services in place may be the headless ones, which SetUiServices
    // names as none: requests go on to what Ui() gave, the restore puts
    // back what SetUiServices returned.
    CountingUi() : m_real(&Ui()), m_restore(SetUiServices(this)) {}
    ~CountingUi() override { SetUiServices(m_restore); }
    CountingUi(const CountingUi&) = delete;
    CountingUi& operator=(const CountingUi&) = delete;

    void ShowMessage(const std::string& text, const std::string& caption, MsgIcon icon) override {
        ++boxes;
        m_real->ShowMessage(text, caption, icon);
    }
    bool AskYesNo(const std::string& text, const std::string& caption) override {
        return m_real->AskYesNo(text, caption);
    }
    bool AskYesNoDefaultNo(const std::string& text, const std::string& caption) override {
        return m_real->AskYesNoDefaultNo(text, caption);
    }
    std::unique_ptr<IProgress> BeginProgress(const std::string& title) override { return m_real->BeginProgress(title); }
    void PumpMessages() override { m_real->PumpMessages(); }

    int boxes = 0;

private:
    IUiServices* m_real;
    IUiServices* m_restore;
};
} // namespace

StorageMode ChooseStorageMode(uint8_t f, int norFlash) {
    StorageMode m;
    if (f & 0x0E) {
        m.itemFileMode = 1;
        m.storageMode = 1;
    }
    if (f & 0x70) {
        m.itemFileMode = 0;
        m.storageMode = 2;
        m.capacityCode = (f >> 4) & 7;
    }
    if (norFlash != 0) m = StorageMode{};
    return m;
}

bool IsDcFamily(uint32_t modelCode) { return modelCode >= 0xDC00 && modelCode <= 0xDCFF; }

uint32_t BoardCapacity(const DeviceInfo& device, bool chunkMode, int capacityCode) {
    uint32_t c = device.romSize > 0x80000u ? device.romSize - 0x80000u : 0;
    if (!IsDcFamily(device.modelCode)) return c;
    c = c > 0x200000u ? c - 0x200000u : 0;
    if (chunkMode) {
        switch (capacityCode) {
        case 1: return 0xA000000u;
        case 2: return 0x14000000u;
        case 3: return 0x28000000u;
        case 4: return 0x50000000u;
        default: break;
        }
    }
    return c;
}

std::string TransmitSizeText(uint64_t b) {
    if (b < 1024) return "1KB";
    if (b < 0x800400u) return Format("%dKB", static_cast<int>(b / 1024));
    return Format("%dMB", static_cast<int>(std::min<uint64_t>(b / 0x100000u, INT32_MAX)));
}

std::string ElapsedText(unsigned s) { return Format("%02u:%02u:%02u", s / 3600, (s / 60) % 60, s % 60); }

int ModelPauseMs(uint32_t modelCode) {
    switch (modelCode & 0xFFFFF000u) {
    case 0xE000: return 5000;
    case 0xA000: return 2000;
    default: return 500;
    }
}

// ---- Preparing ---------------------------------------------------------

TransmitPlan PrepareTransmit(CLinkFrame& frame, ICompileServices& compile, const TransmitPaths& paths,
                             const ChunkPacker& pack) {
    CBoardProtocol& p = frame.m_protocol;
    TransmitPlan plan;
    auto board = [&](int step) {
        if (p.m_nLinkKind == LINK_CDMA) {
            p.Pause(100);
            p.HangUpCdmaModem();
        }
        // The user's Cancel ended the wait: no failure to tell.
        if (frame.m_bCommandCancelled) {
            plan.status = PrepareStatus::Cancelled;
            return plan;
        }
        plan.status = PrepareStatus::BoardFailed;
        plan.failStep = step;
        // A read that heard a damaged reply says so, and not that the
        // board is silent.
        const int result = step == 0 ? TARGET_LINK_FAILED : NoValidReplyResult(frame);
        ShowBoardFailure(step, ResultNote(result), result == TARGET_DAMAGED_REPLY);
        return plan;
    };
    if (p.m_nLinkKind == LINK_CDMA || p.m_nLinkKind == LINK_MODEM) {
        if (!(p.m_nLinkKind == LINK_CDMA ? p.DialCdmaModem() : p.DialModem())) return board(0);
        p.Pause(100);
    }
    if (!frame.EnsureLinkOpen()) return board(0);
    if (p.m_nLinkKind == LINK_MULTIPLEXER) {
        if (!p.SelectDevice(1)) return board(0);
        p.m_nCurrentDevice = 1;
    }
    if (!p.Handshake()) return board(1);
    if (!p.ReadDeviceInfo()) return board(2);
    if (!p.ReadBoardSettings()) return board(3);
    if (frame.m_bCommandCancelled) return board(3);

    // A board without chunked storage starts from code 0: a code left over
    // from an earlier board would skip the packing.
    plan.mode = ChooseStorageMode(p.m_deviceInfo.capabilities, p.m_boardSettings.norFlash);
    CompileMembers& members = compile.CompileData();
    members.m_bItemFileMode = plan.mode.itemFileMode;
    members.m_nStorageMode = plan.mode.storageMode;
    members.m_nCapacityCode = plan.mode.capacityCode;
    // Only this compile's own record may vouch for what is sent.
    members.m_compiledContainer = {};
    members.m_bPackedTwice = false;
    members.m_compiledItemFiles.clear();

    RemoveIfThere(paths.container);
    RemoveIfThere(paths.pack);
    auto endQuietly = [&](PrepareStatus s) {
        if (p.m_nLinkKind == LINK_CDMA) {
            p.Pause(100);
            p.HangUpCdmaModem();
        }
        plan.status = s;
        return plan;
    };
    // Over a one-way serial link the settings were never read: the board is
    // taken to show the format the scenario was made for.
    int imageFormat = p.m_boardSettings.imageFormat;
    if (p.m_nTransferMethod == METHOD_SIMPLEX && p.m_nLinkKind != LINK_NETWORK && compile.ScenarioImageFormat() > 0)
        imageFormat = compile.ScenarioImageFormat();
    bool compiled = false;
    int compileBoxes = 0;
    {
        CountingUi counting;
        compiled = compile.CompileScenario(paths.container, imageFormat);
        compileBoxes = counting.boxes;
    }
    if (!compiled) {
        // One box for a failed compile: the compile's own, which says why;
        // this one only where it said nothing.
        if (compileBoxes == 0)
            Ui().ShowMessage(LoadResString(IDS_FILE_CREATE_FAILED), LoadResString(IDS_TRANSMIT_FILE_ERROR),
                             MsgIcon::Error);
        return endQuietly(PrepareStatus::CompileFailed);
    }
    const bool dc = IsDcFamily(p.m_deviceInfo.modelCode);
    plan.chunkMode = dc && plan.mode.storageMode != 0 && !plan.mode.itemFileMode;
    // Everything but the chunk mode sends a packed container: a board
    // outside the 0xDC family that reports chunked storage is sent one too,
    // never the left-over or missing pack of an earlier run.
    if (!plan.chunkMode) {
        std::string packed;
        if (!PackFile(pack, paths.container, packed)) {
            ShowPackFailure();
            return endQuietly(PrepareStatus::PackFailed);
        }
        if (packed != paths.pack) {
            std::error_code ec;
            std::filesystem::rename(packed, paths.pack, ec);
            // The packed file was flushed before its rename; the new name
            // is kept only once its folder is flushed too.
            if (ec || !FlushFolderOf(paths.pack)) {
                ShowPackFailure();
                return endQuietly(PrepareStatus::PackFailed);
            }
        }
        if (dc) {
            RemoveIfThere(paths.pack2);
            p.Pause(2000);
            std::error_code ec;
            std::filesystem::rename(paths.pack, paths.pack2, ec);
            p.Pause(2000);
            std::vector<uint8_t> second;
            if (ec || !PackFile(pack, paths.pack2, packed) || !ReadWholeFile(packed, second)) {
                ShowPackFailure();
                return endQuietly(PrepareStatus::PackFailed);
            }
            second.insert(second.begin(), std::begin(kDcContainerPrefix), std::end(kDcContainerPrefix));
            if (!WriteFileAtomic(paths.pack, second)) {
                ShowPackFailure();
                return endQuietly(PrepareStatus::PackFailed);
            }
            if (packed != paths.pack) RemoveIfThere(packed);
        }
        members.m_bPackedTwice = dc;
    }
    if (!Exists(paths.container)) {
        // Said, not a silent end: the user would otherwise see nothing at all.
        Ui().ShowMessage(LoadResString(IDS_FILE_CREATE_FAILED), LoadResString(IDS_TRANSMIT_FILE_ERROR),
                         MsgIcon::Error);
        return endQuietly(PrepareStatus::NoContainer);
    }
    plan.compiled = members.m_compiledContainer;
    plan.packedTwice = members.m_bPackedTwice;
    plan.containerSize = FileSizeOr0(paths.container);
    plan.capacity = BoardCapacity(p.m_deviceInfo, plan.chunkMode, plan.mode.capacityCode);
    plan.usage = plan.capacity ? static_cast<float>(plan.containerSize * 100.0 / plan.capacity) : 0.f;
    plan.storageCapacity = uint64_t{p.m_storage.totalKb} * 1024;
    plan.storageFree = uint64_t{p.m_storage.freeKb} * 1024;
    if (plan.mode.itemFileMode) members.m_transferFiles.push_back(paths.pack);
    if (plan.chunkMode) {
        int total = 0;
        const int blocks = compile.SplitScenarioChunks(plan.chunks, paths.container, &total);
        if (blocks <= 0 || plan.chunks.empty()) return board(0);
        plan.totalBlocks = static_cast<uint32_t>(blocks);
        plan.totalSize = static_cast<uint32_t>(std::max(total, 0));
    }
    // Cancelled while the scenario was compiled or packed: no dialog.
    if (frame.m_bCommandCancelled) return endQuietly(PrepareStatus::Cancelled);
    return plan;
}

// ---- One packed container ---------------------------------------------

namespace {

// A board that did not answer its initialisation before the data: the
// one board of the link, or one of several (the boards before it may have
// taken the scenario; it and the ones after it were sent nothing).
constexpr unsigned IDS_INIT_FAILED = 62383;
constexpr unsigned IDS_INIT_FAILED_OF_SEVERAL = 62395;
constexpr unsigned IDS_TRANSMIT_OK = 61499;
constexpr unsigned IDS_TRANSMIT_RESULT = 61500;
constexpr unsigned IDS_TRANSMIT_FAILED = 61501;
constexpr unsigned IDS_NOT_CONNECTED = 61797;

// What follows a board's initialisation before its data.
enum class AfterInit {
    // The transmission dialog: the serial kinds give the board 1000 ms to
    // clear its storage; the network link is opened again (the board drops
    // the connection when it starts over).
    Transmission,
    // The transfer dialog: the network link is opened again after 2000 ms.
    Transfer,
};

enum class InitResult { Ready, Failed, NotConnected, Cancelled };

// Handshake and initialisation before a target's data.
InitResult InitTarget(CLinkFrame& frame, AfterInit after) {
    CBoardProtocol& p = frame.m_protocol;
    if (!p.Handshake() || !p.InitBoard()) return p.m_bCancelRequested ? InitResult::Cancelled : InitResult::Failed;
    if (p.m_nLinkKind == LINK_NETWORK) {
        if (after == AfterInit::Transfer) p.Pause(2000);
        if (p.m_bCancelRequested) return InitResult::Cancelled;
        if (!frame.EnsureLinkOpen()) return p.m_bCancelRequested ? InitResult::Cancelled : InitResult::NotConnected;
    } else if (after == AfterInit::Transmission) {
        p.Pause(1000);
    }
    p.PumpOnce();
    return p.m_bCancelRequested ? InitResult::Cancelled : InitResult::Ready;
}

SendOutcome OutcomeOf(const TargetsReport& r) {
    // No target at all (a multiplexer that reported no device, a multi-port
    // link without ports) sent nothing: never a success.
    if (r.linkFailed || r.targetCount <= 0) return SendOutcome::Failed;
    bool refused = false;
    for (const TargetOutcome& o : r.outcomes) {
        if (o.result == TARGET_REFUSED) refused = true;
        else if (o.result != TARGET_CONFIRMED && o.result != TARGET_UNCONFIRMED) return SendOutcome::Failed;
    }
    if (static_cast<int>(r.outcomes.size()) != r.targetCount) return SendOutcome::Failed;
    return refused ? SendOutcome::Refused : SendOutcome::Success;
}

// A transmission that ended at a board's initialisation: a failure of the
// transmission, which says which boards of the run took the data before it.
void ShowInitFailure(const TargetsReport& r) {
    std::string caption = LoadResString(IDS_TRANSMIT_RESULT);
    // A board that answered its initialisation with a damaged reply is not
    // said to be silent, nor is its cable blamed.
    const bool answered = !r.outcomes.empty() && r.outcomes.back().result == TARGET_DAMAGED_REPLY;
    if (r.targetCount <= 1 || r.outcomes.empty()) {
        Ui().ShowMessage(answered ? NoValidReplyText(TARGET_DAMAGED_REPLY) : LoadResString(IDS_INIT_FAILED), caption,
                         MsgIcon::Error);
        return;
    }
    // The box names the board that did not answer; its list says which
    // boards took the scenario before it.
    caption += " : " + TargetName(r.outcomes.back().target);
    Ui().ShowMessage(r.WithOutcomes(LoadResString(answered ? IDS_BOARD_REPLY_DAMAGED : IDS_INIT_FAILED_OF_SEVERAL)),
                     caption, MsgIcon::Error);
}

struct TargetRun {
    std::function<void(const Target&)> onTarget;
    std::function<void(const Target&, int)> onResult;
    bool deleteFirst = true;
    AfterInit after = AfterInit::Transmission;
    // Not TARGET_CONFIRMED: a file of this computer that cannot be sent
    // (read and checked before any board is reached). The first target
    // gets it and the run ends there, the line untouched.
    int fileResult = TARGET_CONFIRMED;
};

// The loop the sends share: every target in turn, the board initialised
// first when asked; a cancel, a failed initialisation or a network link
// that does not open again ends the rest quietly. `body` is one target's
// data; it sets `cancelled` when it ended on a cancel.
SendReport RunTargets(CLinkFrame& frame, const TargetRun& run,
                      const std::function<int(const Target&, bool& cancelled)>& body,
                      const std::function<void(bool cancelled)>& afterLoop = {}) {
    CBoardProtocol& p = frame.m_protocol;
    SendReport report;
    bool initFailed = false, notConnected = false, cancelled = false;
    p.m_bCancelRequested = false;
    // A file that cannot be sent ends the run before the line is touched:
    // no dial, no network connection, no multiplexer device selected.
    if (run.fileResult != TARGET_CONFIRMED) {
        // The call the board checks made is ended, as after any failure.
        EndCdmaCall(p, DataSendPolicy());
        report.targets = EndBeforeAnyTarget(p, DataSendPolicy(), run.fileResult);
        if (run.onResult) run.onResult(report.targets.outcomes.front().target, run.fileResult);
        if (afterLoop) afterLoop(false);
        report.outcome = OutcomeOf(report.targets);
        p.m_bExchangeActive = false;
        return report;
    }
    // A board that does not answer ends the send; one that refused lets
    // the next target have its turn.
    report.targets = ForEachTarget(frame, DataSendPolicy(), [&](const Target& t) -> int {
        if (initFailed || notConnected || cancelled || p.m_bCancelRequested) {
            cancelled = cancelled || p.m_bCancelRequested;
            return TARGET_NO_REPLY;
        }
        if (run.onTarget) run.onTarget(t);
        if (run.deleteFirst) {
            switch (InitTarget(frame, run.after)) {
            case InitResult::Ready: break;
            case InitResult::Cancelled: cancelled = true; return TARGET_CANCELLED;
            case InitResult::NotConnected:
                if (run.after == AfterInit::Transmission) notConnected = true;
                if (run.onResult) run.onResult(t, TARGET_LINK_FAILED);
                return TARGET_LINK_FAILED;
            case InitResult::Failed: {
                initFailed = true;
                const int result = NoValidReplyResult(frame);
                if (run.onResult) run.onResult(t, result);
                return result;
            }
            }
        }
        int result = body(t, cancelled);
        if (p.m_bCancelRequested) cancelled = true;
        if (cancelled) return TARGET_CANCELLED;
        if (run.onResult) run.onResult(t, result);
        return result;
    });
    if (afterLoop) afterLoop(cancelled);
    if (cancelled) report.outcome = SendOutcome::Cancelled;
    else if (initFailed) {
        report.outcome = SendOutcome::InitFailed;
        ShowInitFailure(report.targets);
    } else if (notConnected) {
        report.outcome = SendOutcome::NotConnected;
        ShowErrorMessage(LoadResString(IDS_NOT_CONNECTED));
    } else report.outcome = OutcomeOf(report.targets);
    p.m_bExchangeActive = false;
    return report;
}

// Sends `bytes` and waits for `wait` up to `waits` times, sending again
// after each miss. One-way links do not wait.
bool SendUntilAnswered(CLinkFrame& frame, const std::vector<uint8_t>& bytes, const std::function<int()>& wait) {
    CBoardProtocol& p = frame.m_protocol;
    const int waits = std::max(1, p.ReplyTimeoutMs() / 1000);
    for (int i = 0; i < waits; ++i) {
        if (p.m_bCancelRequested) return false;
        frame.ResetReceiveRing();
        // Bytes the line did not take whole end the download: nothing after.
        const int sent = p.SendRaw(bytes.data(), static_cast<int>(bytes.size()));
        if (sent < 0) return false;
        if (p.m_nTransferMethod == METHOD_SIMPLEX) return sent > 0;
        if (wait() == 1) return true;
    }
    return false;
}

// The probe and the header, twice at most: a board still busy after its
// initialisation misses the first ones.
bool OpenDownload(CLinkFrame& frame, uint32_t size) {
    CBoardProtocol& p = frame.m_protocol;
    const std::vector<uint8_t> probe(DOWNLOAD_PROBE.begin(), DOWNLOAD_PROBE.end());
    const std::vector<uint8_t> header = DownloadHeader(size, static_cast<uint16_t>(p.m_nBlockSize), 1);
    for (int attempt = 0; attempt < 2; ++attempt) {
        p.Pause(200);
        if (!SendUntilAnswered(frame, probe, [&] { return p.WaitDownloadReply(); })) continue;
        p.Pause(200);
        if (SendUntilAnswered(frame, header, [&] { return p.WaitHeaderAckQuick(); })) return true;
    }
    return false;
}

} // namespace

int SendSingle(CLinkFrame& frame, const std::string& packPath, const TransferProgress& progress) {
    DownloadSource data;
    if (OpenFileToSend(packPath, BlockSenderPolicy::File(), PackedContainerCheck(), data) != SEND_OK)
        return TARGET_LOCAL_FILE;
    return SendSingle(frame, data, progress);
}

int SendSingle(CLinkFrame& frame, const DownloadSource& data, const TransferProgress& progress) {
    CBoardProtocol& p = frame.m_protocol;
    if (p.m_nBlockSize <= 0 || p.m_nBlockSize > 0xFFFF ||
        BlockCount(data.size(), static_cast<uint32_t>(p.m_nBlockSize)) > CBoardProtocol::SERIAL_BLOCK_LIMIT)
        return TARGET_NO_REPLY;
    auto stopped = [&] { return p.m_bCancelRequested ? TARGET_CANCELLED : NoValidReplyResult(frame); };
    frame.ResetReceiveRing();
    p.Pause(500);
    if (p.m_bCancelRequested) return TARGET_CANCELLED;
    p.m_bExchangeActive = true;
    // The one-way end waits for the bytes of this download from its probe on.
    p.m_nTransferBytes = 0;
    if (!OpenDownload(frame, static_cast<uint32_t>(data.size()))) return TargetResultAfterLoss(frame, stopped());
    p.Pause(10);
    if (p.m_bCancelRequested) return TARGET_CANCELLED;
    if (const int sent = p.SendBlocks(data, BlockSenderPolicy::Transmission(), progress); sent != SEND_OK)
        return p.m_bCancelRequested ? TARGET_CANCELLED : TargetResultOfSend(frame, sent);
    return TargetResultAfterLoss(frame, TargetResultOfEnd(p.EndTransfer()));
}

std::string TransmitFailureText(int result) {
    return LoadResString(IDS_TRANSMIT_FAILED) + "\n" + TargetResultText(result);
}

std::string TransmitFailureText(const SendReport& r) {
    return r.targets.WithOutcomes(TransmitFailureText(FailedResultOf(r)));
}

int FailedResultOf(const SendReport& r) {
    for (const TargetOutcome& o : r.targets.outcomes)
        if (o.result != TARGET_CONFIRMED && o.result != TARGET_UNCONFIRMED) return o.result;
    return r.targets.linkFailed ? TARGET_LINK_FAILED : TARGET_NO_REPLY;
}

void ShowTransmitResult(const CBoardProtocol& p, const Target& t, int result) {
    std::string caption = LoadResString(IDS_TRANSMIT_RESULT);
    if (t.count > 1) {
        char label[32] = "";
        if (t.port > 0) std::snprintf(label, sizeof label, " : COM%d", t.port);
        else if (t.device > 0) std::snprintf(label, sizeof label, " : RX1001-%d", t.device);
        caption += label;
    }
    // A multiplexer goes on to its next device after an accepted target;
    // its success box comes after the last device.
    const bool moreDevices = p.m_nLinkKind == LINK_MULTIPLEXER && t.index + 1 < t.count;
    switch (result) {
    case TARGET_REFUSED:
        Ui().ShowMessage(TransmitFailureText(TARGET_REFUSED), caption, MsgIcon::Error);
        break;
    case TARGET_CONFIRMED:
        if (!moreDevices) Ui().ShowMessage(LoadResString(IDS_TRANSMIT_OK), caption, MsgIcon::Information);
        break;
    case TARGET_UNCONFIRMED:
        if (!moreDevices) Ui().ShowMessage(SentUnconfirmedText(), caption, MsgIcon::Warning);
        break;
    default: break;
    }
}

SendReport SendSingleContainer(CLinkFrame& frame, const SingleSendOptions& o) {
    CBoardProtocol& p = frame.m_protocol;
    TargetRun run{o.onTarget, o.onResult, o.deleteFirst, AfterInit::Transmission};
    // Read and checked once, before any board is initialised; every board
    // is sent these bytes, whatever becomes of the file meanwhile.
    DownloadSource data;
    const int opened = o.compiled.known
                           ? OpenFileToSend(o.packPath, BlockSenderPolicy::File(),
                                            CompiledPackCheck(o.compiled, o.packedTwice), data, kHeldSendBytes,
                                            Reason::SendFileNotCompiled)
                           : OpenFileToSend(o.packPath, BlockSenderPolicy::File(), PackedContainerCheck(), data);
    if (opened != SEND_OK) run.fileResult = TARGET_LOCAL_FILE;
    return RunTargets(frame, run, [&](const Target&, bool&) -> int {
        frame.ResetReceiveRing();
        if (p.m_nLinkKind == LINK_NETWORK) return TargetResultOfSend(frame, p.NetSendData(o.progress, data, 11));
        return SendSingle(frame, data, o.progress);
    });
}

// ---- 32 KB chunks ------------------------------------------------------

namespace {

// A packed chunk as its record describes it: that many bytes, unpacking to
// the record's raw length and CRC-16 (`raw` gets them).
bool ChunkWhole(std::span<const uint8_t> packed, const ChunkRecord& c, std::vector<uint8_t>& raw) {
    return packed.size() == c.packedLength && InflateContainer(packed, raw) == CONTAINER_OK &&
           raw.size() == c.rawLength && Crc16Xmodem(raw) == c.checksum;
}

// The chunks as they were checked: those that fit in the budget held as
// they go, and of every chunk the digest of its unpacked bytes, which a
// chunk read again at its turn must still unpack to.
struct CheckedChunks {
    std::vector<std::vector<uint8_t>> held;
    std::vector<Sha256Digest> raw;
};

// Chunk `k` read and checked (against `rawDigest` too when given): SEND_OK,
// or SEND_NO_FILE said.
int ReadChunk(const ChunkSendOptions& o, size_t k, std::vector<uint8_t>& packed, std::vector<uint8_t>& raw,
              const Sha256Digest* rawDigest = nullptr) {
    const ChunkRecord& c = o.chunks[k];
    const std::string path = o.chunkFolder + ChunkFileName(static_cast<int>(k), "kzp");
    std::string error;
    // A file longer than its record is damaged; it is not read past that.
    if (!ReadWholeFile(path, packed, uint64_t{c.packedLength} + 1, &error)) {
        if (FileSizeOr0(path) > c.packedLength) return ReportDamagedFile(path);
        return ReportUnreadableFile(path);
    }
    if (!ChunkWhole(packed, c, raw)) return ReportDamagedFile(path);
    if (rawDigest && Sha256Of(raw) != *rawDigest) return ReportDamagedFile(path, Reason::SendFileNotCompiled);
    return SEND_OK;
}

// Every packed chunk read and checked before any board is reached; those
// that fit in `holdLimit` together are kept and sent as they were checked,
// the others are read and checked again at their turn. After a compile the
// chunks, one after another, must unpack to exactly the container it wrote.
int CheckChunks(const ChunkSendOptions& o, CheckedChunks& out, uint64_t holdLimit = kHeldSendBytes) {
    out.held.assign(o.chunks.size(), {});
    out.raw.assign(o.chunks.size(), {});
    uint64_t kept = 0;
    std::vector<uint8_t> packed, raw;
    DigestMatcher compiled(o.compiled);
    for (size_t k = 0; k < o.chunks.size(); ++k) {
        if (const int r = ReadChunk(o, k, packed, raw); r != SEND_OK) return r;
        compiled.Update(raw);
        out.raw[k] = Sha256Of(raw);
        if (kept + packed.size() > holdLimit) continue;
        kept += packed.size();
        out.held[k] = packed;
    }
    if (o.compiled.known && !compiled.Matches())
        // No one chunk is to blame: the container they were cut from is.
        return ReportDamagedFile(o.containerPath.empty() ? o.chunkFolder : o.containerPath,
                                 Reason::SendFileNotCompiled);
    return SEND_OK;
}

// The container the network link takes whole: the chunks' raw lengths and
// CRC-16s, to its last byte, and after a compile exactly what it wrote.
SendCheck ChunkedContainerCheck(const std::vector<ChunkRecord>& chunks, uint32_t totalSize,
                                const ContentDigest& compiled) {
    return [&chunks, totalSize, &compiled](const ContainerReader& read, uint64_t size) {
        if (size != totalSize) return false;
        DigestMatcher match(compiled);
        std::vector<uint8_t> raw;
        uint64_t sum = 0;
        for (const ChunkRecord& c : chunks) {
            sum += c.rawLength;
            if (sum > size) return false;
            raw.resize(c.rawLength);
            size_t have = 0;
            while (have < raw.size()) {
                const ssize_t got = read(raw.data() + have, raw.size() - have);
                if (got <= 0) return false;
                have += static_cast<size_t>(got);
            }
            if (Crc16Xmodem(raw) != c.checksum) return false;
            match.Update(raw);
        }
        return sum == size && (!compiled.known || match.Matches());
    };
}

int SendCheckedChunks(CLinkFrame& frame, const ChunkSendOptions& o, const CheckedChunks& checked);

} // namespace

int SendChunks(CLinkFrame& frame, const ChunkSendOptions& o) {
    CheckedChunks checked;
    if (const int r = CheckChunks(o, checked); r != SEND_OK) return r;
    return SendCheckedChunks(frame, o, checked);
}

namespace {

int SendCheckedChunks(CLinkFrame& frame, const ChunkSendOptions& o, const CheckedChunks& checked) {
    const std::vector<std::vector<uint8_t>>& kept = checked.held;
    CBoardProtocol& p = frame.m_protocol;
    const uint32_t bs = static_cast<uint32_t>(std::clamp(p.m_nBlockSize, 1, 0xFFFF));
    // The board's transfer is closed as aborted on every way out but success.
    auto abort = [&](int result) { return p.AbortNetTransfer(result); };
    auto failed = [&] { return p.FailedWaitResult(); };
    SilentWaits silent;
    // Sends a frame until the board answers ACK, at most `tries` times.
    auto untilAck = [&](const std::vector<uint8_t>& bytes, int tries) {
        for (int i = 0; i < tries && !p.m_bCancelRequested && !silent.Reached(); ++i) {
            p.PumpOnce();
            frame.ResetReceiveRing();
            // A frame the line did not take whole waits for no answer.
            if (p.SendRaw(bytes.data(), static_cast<int>(bytes.size())) < 0) return false;
            p.PumpOnce();
            const bool acked = p.WaitAck() == 1;
            silent.After(p.LastHeard());
            if (acked) return true;
        }
        return false;
    };
    long total = 0;
    for (const ChunkRecord& c : o.chunks) total += BlockCount(c.packedLength, bs);
    if (o.progress) o.progress(0, total);
    if (!p.NetBegin(o.totalSize, static_cast<uint16_t>(bs))) return abort(failed());
    long done = 0;
    std::vector<uint8_t> packed, raw;
    for (size_t k = 0; k < o.chunks.size(); ++k) {
        const ChunkRecord& c = o.chunks[k];
        const uint32_t blocks = BlockCount(c.packedLength, bs);
        if (!untilAck(ChunkInfoFrame(c.packedLength, static_cast<uint32_t>(k), c.checksum), 8))
            return abort(failed());
        const std::vector<uint8_t> query =
            ChunkQueryFrame(static_cast<uint32_t>(k * CHUNK_BYTES), c.rawLength, c.checksum);
        frame.ResetReceiveRing();
        if (p.SendRaw(query.data(), static_cast<int>(query.size())) < 0) return abort(failed());
        const bool held = p.WaitAck() == 1;
        silent.After(p.LastHeard());
        if (held) {
            // The board holds this chunk already.
            done += blocks;
            if (o.progress) o.progress(1, done);
            continue;
        }
        if (p.m_bCancelRequested) return abort(SEND_CANCELLED);
        // Only checked bytes go: the chunk as it was checked before the
        // run, or read and checked again now.
        if (kept[k].empty() && ReadChunk(o, k, packed, raw, &checked.raw[k]) != SEND_OK) return abort(SEND_NO_FILE);
        const std::vector<uint8_t>& bytes = kept[k].empty() ? packed : kept[k];
        p.m_bExchangeActive = true;
        for (uint32_t m = 0; m < blocks; ++m) {
            const size_t from = size_t{m} * bs;
            std::span<const uint8_t> data(bytes.data() + from, std::min<size_t>(bs, bytes.size() - from));
            if (!untilAck(NetBlockFrame(m, p.m_nBlockNumberWidth, data), 5)) return abort(failed());
            if (o.progress) o.progress(1, ++done);
            if (p.m_bCancelRequested) return abort(SEND_CANCELLED);
        }
        if (p.NetChunkDone(1) != 1) return abort(failed());
    }
    if (p.NetEnd(1) != 1) return abort(failed());
    p.m_bExchangeActive = false;
    return SEND_OK;
}

} // namespace

SendReport SendChunkedContainer(CLinkFrame& frame, const ChunkSendOptions& o) {
    CBoardProtocol& p = frame.m_protocol;
    TargetRun run{o.onTarget, o.onResult, o.deleteFirst, AfterInit::Transmission};
    // Read and checked before any board is initialised: the container the
    // network link takes whole, or the packed chunks of the serial kinds.
    const bool network = p.m_nLinkKind == LINK_NETWORK;
    DownloadSource container;
    CheckedChunks held;
    const int checked =
        network ? OpenFileToSend(o.containerPath, BlockSenderPolicy::File(),
                                 ChunkedContainerCheck(o.chunks, o.totalSize, o.compiled), container, kHeldSendBytes,
                                 o.compiled.known ? Reason::SendFileNotCompiled : Reason::SendFileNotWhole)
                : CheckChunks(o, held);
    if (checked != SEND_OK) run.fileResult = TARGET_LOCAL_FILE;
    return RunTargets(frame, run, [&](const Target&, bool&) -> int {
        frame.ResetReceiveRing();
        const int sent = network ? p.NetSendData(o.progress, container, 11) : SendCheckedChunks(frame, o, held);
        return TargetResultOfSend(frame, sent);
    });
}

// ---- Item files ---------------------------------------------------------

std::vector<TransferEntry> BuildTransferList(const CompileMembers& m, const std::string& boardFolder,
                                             const std::string& containerPath) {
    std::vector<TransferEntry> byIndex;
    const int highest = std::clamp(m.m_nHighestFileNumber, 0, kBoardFileSlots - 1);
    for (int n = 0; n <= highest; ++n) {
        const BoardFileEntry& s = m.m_workBoardIndex[static_cast<size_t>(n)];
        if (s.packedSize <= 0 || n == 0) continue;
        TransferEntry e;
        e.fileNumber = n;
        e.packedSize = s.packedSize;
        e.sourceKind = s.sourceKind;
        e.sourceTime = s.sourceTime;
        e.part = s.part;
        e.fileSize = FileSizeOr0(boardFolder + std::to_string(n) + ".knt");
        const std::string shortName = ShortName(s.sourceKey);
        if (s.sourceKind == kKindImage || s.sourceKind == kKindAnimation || s.sourceKind == kKindMovie) {
            e.sourceKey = s.sourceKey;
            e.displayName = shortName;
        } else if (s.sourceKind == kKindBuiltin) {
            e.sourceKey = e.displayName = shortName;
        }
        e.sendPath = boardFolder + std::to_string(n) + ".kzp";
        if (const auto made = m.m_compiledItemFiles.find(n); made != m.m_compiledItemFiles.end())
            e.compiled = made->second;
        const bool current = static_cast<size_t>(n) < m.m_itemFileNumbers.size() && m.m_itemFileNumbers[static_cast<size_t>(n)];
        e.send = !current;
        e.onBoard = current;
        byIndex.push_back(std::move(e));
    }
    std::vector<TransferEntry> out;
    std::vector<bool> taken(byIndex.size(), false);
    for (size_t i = 0; i < byIndex.size(); ++i) {
        if (taken[i]) continue;
        taken[i] = true;
        out.push_back(byIndex[i]);
        const int kind = byIndex[i].sourceKind;
        if (kind != kKindAnimation && kind != kKindMovie) continue;
        for (size_t j = i + 1; j < byIndex.size(); ++j) {
            if (!taken[j] && byIndex[j].sourceKey == byIndex[i].sourceKey) {
                taken[j] = true;
                out.push_back(byIndex[j]);
            }
        }
    }
    if (!containerPath.empty()) {
        TransferEntry c;
        c.fileSize = FileSizeOr0(containerPath);
        c.packedSize = static_cast<int>(std::min<uint64_t>(c.fileSize, INT32_MAX));
        c.sourceTime = static_cast<int>(CBuildTools::PackFileTime(containerPath));
        c.sourceKey = c.sendPath = containerPath;
        c.displayName = ShortName(containerPath);
        c.send = true;
        c.compiled = m.m_compiledContainer;
        c.packedTwice = m.m_bPackedTwice;
        out.push_back(std::move(c));
    }
    return out;
}

namespace {
uint64_t ShownSize(const TransferEntry& e, bool sizeIsPacked) {
    return sizeIsPacked ? static_cast<uint64_t>(std::max(e.packedSize, 0)) : e.fileSize;
}
} // namespace

TransferRowText TransferRow(const TransferEntry& e, bool sizeIsPacked) {
    TransferRowText r;
    r.number = std::to_string(e.fileNumber + 1000);
    r.size = std::to_string((ShownSize(e, sizeIsPacked) + 1023) / 1024) + "KB";
    auto parted = [&] { return e.part != 0 ? Format("%s_%04d", e.displayName.c_str(), e.part) : e.displayName; };
    switch (e.sourceKind) {
    case kKindImage: r.kind = LoadResString(IDS_TYPE_IMAGE); r.name = e.displayName; break;
    case kKindBuiltin: r.kind = LoadResString(IDS_TYPE_BUILTIN_IMAGE); r.name = parted(); break;
    case kKindAnimation: r.kind = LoadResString(IDS_TYPE_ANIMATION); r.name = parted(); break;
    case kKindMovie: r.kind = LoadResString(IDS_TYPE_MOVIE); r.name = parted(); break;
    default:
        r.kind = e.fileNumber != 0 ? LoadResString(IDS_TYPE_TEXT) : std::string("Scenario");
        r.name = e.displayName;
        break;
    }
    return r;
}

TransferUsage ComputeTransferUsage(const std::vector<TransferEntry>& entries, uint64_t capacity, uint64_t freeBytes,
                                   uint64_t maxFileBytes, bool sizeIsPacked) {
    TransferUsage u;
    bool oversize = false;
    for (const TransferEntry& e : entries) {
        if (!e.send) continue;
        u.selectedBytes += e.fileSize;
        ++u.selectedCount;
        if (ShownSize(e, sizeIsPacked) > maxFileBytes) oversize = true;
    }
    constexpr uint64_t MB = 1048576;
    const uint64_t c = std::max<uint64_t>(1, capacity / MB);
    const uint64_t f = freeBytes / MB;
    u.capacity = std::to_string(c) + " MB";
    u.freeSpace = std::to_string(f) + " MB";
    u.used = std::to_string(c > f ? c - f : 0) + " MB";
    const uint64_t k = u.selectedBytes / 1024;
    u.toSend = k / 1024 ? Format("%4.1f MB", static_cast<double>(k) * 0.0009765625) : std::to_string(k) + " KB";
    u.share = Format("%4.1f %%", capacity ? static_cast<double>(u.selectedBytes) * 100.0 / static_cast<double>(capacity) : 0.0);
    u.counter = Format("%d / %d", 0, u.selectedCount);
    u.sendEnabled = capacity > u.selectedBytes && !oversize;
    return u;
}

namespace {
std::vector<uint16_t> CleanDeleteList(const std::vector<int>& numbers) {
    std::vector<uint16_t> out;
    std::set<int> seen;
    for (int n : numbers)
        if (n >= kFirstItemFileNumber && n < kBoardFileSlots && seen.insert(n).second)
            out.push_back(static_cast<uint16_t>(n));
    return out;
}
std::vector<uint8_t> DeleteCommand(std::span<const uint16_t> numbers) {
    std::vector<uint8_t> v;
    ByteWriter w(v);
    w.u16(0x091F);
    w.u16(static_cast<uint16_t>(numbers.size()));
    for (uint16_t n : numbers) w.u16(n);
    return v;
}
} // namespace

std::vector<uint8_t> DeleteListPacket(const std::vector<int>& numbers) {
    return DeleteCommand(CleanDeleteList(numbers));
}

std::vector<std::vector<uint8_t>> DeleteListNetPackets(const std::vector<int>& numbers, size_t perPacket) {
    const std::vector<uint16_t> clean = CleanDeleteList(numbers);
    std::vector<std::vector<uint8_t>> out;
    perPacket = std::max<size_t>(perPacket, 1);
    for (size_t i = 0; i < clean.size(); i += perPacket)
        out.push_back(DeleteCommand(std::span<const uint16_t>(clean).subspan(i, std::min(perPacket, clean.size() - i))));
    return out;
}

bool WriteTransferIndex(const std::string& path, const std::vector<TransferEntry>& entries,
                        const std::string& records) {
    auto index = std::make_unique<BoardFileIndex>();
    for (const TransferEntry& e : entries) {
        if (!e.onBoard || e.fileNumber <= 0 || e.fileNumber >= kBoardFileSlots) continue;
        BoardFileEntry& s = (*index)[static_cast<size_t>(e.fileNumber)];
        s.fileNumber = e.fileNumber;
        s.packedSize = e.packedSize;
        s.sourceKind = e.sourceKind;
        s.sourceTime = e.sourceTime;
        s.part = e.part;
        s.sourceKey = e.sourceKey;
    }
    CBuildTools tools;
    if (!tools.WriteBoardIndexFile(path, *index)) return false;
    // Not kept, the next compile trusts no number of this index: it sends
    // everything again, and loses nothing.
    const size_t slash = path.rfind('/');
    CBuildTools::KeepIndexDigest(slash == std::string::npos ? std::string(".") : path.substr(0, slash), records);
    return true;
}

namespace {

// A file's end on one target: sent, or the TargetResult of its failure.
struct FileSend {
    int result = TARGET_CONFIRMED;
    bool Sent() const { return result == TARGET_CONFIRMED; }
};

// What an entry's file must be to be sent: the packed container unpacking
// to what the compile wrote (without its digest: whole, as its name or
// first bytes say it is one), or an item's packed file of the size the
// index recorded that unpacks to exactly the item file the compile made
// (without its digest: to its item file as it lies, whole by its header,
// length and checksum), so that a disk fault or a copy made since never
// reaches the board as a file it keeps. A container entry named as a
// packed file is held to being a packing: the board unpacks what it is
// sent there, so the container's own bytes put in its place are refused.
SendCheck EntryCheck(const TransferEntry& e) {
    if (e.fileNumber == 0) {
        if (!e.compiled.known) return CheckOfFile(e.sendPath);
        const std::string& p = e.sendPath;
        const bool packedName = p.size() >= 4 && std::equal(p.end() - 4, p.end(), ".kzp", [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) == b;
        });
        return packedName ? CompiledPackCheck(e.compiled, e.packedTwice) : CompiledFileCheck(e.compiled, e.packedTwice);
    }
    return [&e](const ContainerReader& read, uint64_t size) {
        // A part is far below this; a file above it is no part of ours.
        constexpr uint64_t kLargestPart = 256u << 20;
        if (e.packedSize <= 0 || size != static_cast<uint64_t>(e.packedSize) || size > kLargestPart) return false;
        if (e.compiled.known) {
            // Exactly the item file the compile made, whatever lies beside.
            DigestMatcher match(e.compiled);
            uint64_t taken = 0;
            return CheckContainer(read, &taken, [&match](std::span<const uint8_t> piece) { match.Update(piece); }) ==
                       CONTAINER_OK &&
                   taken == size && match.Matches();
        }
        std::vector<uint8_t> packed(static_cast<size_t>(size)), knt;
        size_t have = 0;
        while (have < packed.size()) {
            const ssize_t got = read(packed.data() + have, packed.size() - have);
            if (got <= 0) return false;
            have += static_cast<size_t>(got);
        }
        return ReadWholeFile(ItemFileOfPacked(e.sendPath), knt, kLargestPart) && ItemFileWhole(knt, e.fileNumber) &&
               PackedFileHolds(packed, knt);
    };
}

// How an entry's file goes: the container as it is, an item's packed file
// behind the scenario command word.
BlockSenderPolicy EntryPolicy(const TransferEntry& e) {
    return e.fileNumber == 0 ? BlockSenderPolicy::File() : BlockSenderPolicy::WithPrefix({0x1F, 0x08});
}

// One file, read and checked already, to one target, with the tries the
// board's replies allow.
FileSend SendOneFile(CLinkFrame& frame, const TransferEntry& e, const DownloadSource& data,
                     const TransferProgress& progress) {
    CBoardProtocol& p = frame.m_protocol;
    const bool network = p.m_nLinkKind == LINK_NETWORK;
    auto failed = [&](int result) { return FileSend{p.m_bCancelRequested ? TARGET_CANCELLED : result}; };
    const BlockSenderPolicy policy = EntryPolicy(e);
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (p.m_bCancelRequested) return FileSend{TARGET_CANCELLED};
        frame.ResetReceiveRing();
        if (network) return FileSend{TargetResultOfSend(frame, p.NetSendData(progress, data, e.fileNumber == 0 ? 11 : 6))};
        p.PrepareTransfer();
        if (data.size() > UINT32_MAX) continue;
        if (!p.BeginTransfer(static_cast<uint32_t>(data.size()))) {
            // A header the line did not take: no second try on that line.
            if (p.LineWriteFailed()) return FileSend{TARGET_LINK_LOST};
            continue;
        }
        const int sent = p.SendBlocks(data, policy, progress);
        if (sent != SEND_OK) return failed(TargetResultOfSend(frame, sent));
        int end = p.EndTransfer();
        if (end != END_STORED && end != END_UNCONFIRMED)
            return failed(TargetResultAfterLoss(frame, TargetResultOfEnd(end)));
        if (e.fileNumber == 0) return FileSend{};
        if (p.WaitStoredReply()) return FileSend{};
    }
    return failed(NoValidReplyResult(frame));
}

// The delete list to the current target: TARGET_CONFIRMED, or the
// TargetResult of what went wrong.
int SendDeleteList(CLinkFrame& frame, const std::vector<int>& list) {
    CBoardProtocol& p = frame.m_protocol;
    if (p.m_nLinkKind == LINK_NETWORK) {
        for (const std::vector<uint8_t>& packet : DeleteListNetPackets(list)) {
            if (p.SendNetData(packet.data(), static_cast<int>(packet.size())) <= 0)
                return p.LastHeard() == Heard::Refusal ? TARGET_REFUSED : NoValidReplyResult(frame);
            // The board closes the connection after a data command.
            if (!frame.OpenLink(0, 0)) return TARGET_NO_REPLY;
        }
        return TARGET_CONFIRMED;
    }
    const std::vector<uint8_t> packet = DeleteListPacket(list);
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (p.m_bCancelRequested) return TARGET_CANCELLED;
        frame.ResetReceiveRing();
        p.PrepareTransfer();
        if (!p.BeginTransfer(static_cast<uint32_t>(packet.size()))) {
            if (p.LineWriteFailed()) return TARGET_LINK_LOST;
            continue;
        }
        // The data frames, then the end frame: no missing-block query.
        if (!SendCommandFrames(p, packet))
            return p.m_bCancelRequested ? TARGET_CANCELLED : NoValidReplyResult(frame);
        const int end = TargetResultOfEnd(p.EndTransfer());
        return end == TARGET_UNCONFIRMED ? TARGET_CONFIRMED : end;
    }
    return NoValidReplyResult(frame);
}

} // namespace

SendReport SendItemFiles(CLinkFrame& frame, std::vector<TransferEntry>& entries, const ItemTransferOptions& o) {
    CBoardProtocol& p = frame.m_protocol;
    bool failedAny = false, listTrimmed = false;
    int chosen = 0;
    for (const TransferEntry& e : entries) chosen += e.send ? 1 : 0;
    SendReport report;  // holds whether "index.dat" was written
    auto writeIndex = [&] {
        if (o.indexPath.empty()) return;
        if (!WriteTransferIndex(o.indexPath, entries, o.recordFolder)) {
            report.indexWritten = false;
            Ui().ShowMessage(" Couldn't Open index.dat    ", "Orvix", MsgIcon::Error);
        }
    };
    auto afterLoop = [&](bool cancelled) {
        // A loop that ended early (a failed target that was not the last)
        // still leaves "index.dat" saying what the board holds.
        if (failedAny && !cancelled && report.indexWritten) writeIndex();
    };
    TargetRun run;
    run.onTarget = o.onTarget;
    run.onResult = o.onResult;
    run.deleteFirst = o.deleteFirst;
    run.after = AfterInit::Transfer;
    // Every chosen file read and checked before any board is reached: one
    // that cannot be read or does not check ends the run with the boards
    // untouched. Files are kept as they were checked while they fit in
    // the budget; the others are read again as they are sent, and a byte
    // that is not the one checked stops the send before the file's end.
    std::vector<DownloadSource> sources(entries.size());
    uint64_t budget = kHeldSendBytes;
    for (size_t i = 0; i < entries.size() && run.fileResult == TARGET_CONFIRMED; ++i) {
        const TransferEntry& e = entries[i];
        if (!e.send) continue;
        if (OpenFileToSend(e.sendPath, EntryPolicy(e), EntryCheck(e), sources[i], budget,
                           e.compiled.known ? Reason::SendFileNotCompiled : Reason::SendFileNotWhole) != SEND_OK)
            run.fileResult = TARGET_LOCAL_FILE;
        else if (sources[i].Held())
            budget -= std::min(budget, sources[i].size());
    }
    SendReport ran = RunTargets(frame, run, [&](const Target& t, bool& cancelled) -> int {
        p.Pause(1500);
        p.Pause(ModelPauseMs(p.m_deviceInfo.modelCode));
        int k = 0;
        for (size_t i = 0; i < entries.size(); ++i) {
            TransferEntry& e = entries[i];
            if (!e.send) continue;
            ++k;
            if (o.fileCounter) o.fileCounter(k, chosen);
            if (const FileSend sent = SendOneFile(frame, e, sources[i], o.fileProgress); !sent.Sent()) {
                cancelled = p.m_bCancelRequested;
                failedAny = true;
                // What the board holds now, at once.
                writeIndex();
                return sent.result;
            }
            e.onBoard = true;
        }
        const bool last = t.index == t.count - 1;
        bool indexOk = true;
        if (last) {
            writeIndex();
            indexOk = report.indexWritten;
        }
        if (o.sendList && !listTrimmed) {
            std::vector<int>& list = *o.sendList;
            for (const TransferEntry& e : entries)
                list.erase(std::remove(list.begin(), list.end(), e.fileNumber), list.end());
            listTrimmed = true;
        }
        if (indexOk && o.sendList && DeleteListPacket(*o.sendList).size() > 4) {
            p.Pause(1000);
            if (const int deleted = SendDeleteList(frame, *o.sendList); deleted != TARGET_CONFIRMED) {
                cancelled = p.m_bCancelRequested;
                failedAny = true;
                return TargetResultAfterLoss(frame, deleted);
            }
        }
        // A one-way link read nothing back: every file went, none confirmed.
        return p.OneWay() ? TARGET_UNCONFIRMED : TARGET_CONFIRMED;
    }, afterLoop);
    ran.indexWritten = report.indexWritten;
    // Every board took every file the index names: the numbers that were
    // being replaced hold on the board what the index says.
    if (ran.outcome == SendOutcome::Success && ran.indexWritten && !o.indexPath.empty()) {
        const size_t slash = o.indexPath.rfind('/');
        CBuildTools::ClearReplacingRecord(slash == std::string::npos ? std::string(".") : o.indexPath.substr(0, slash),
                                          o.recordFolder);
    }
    return ran;
}

} // namespace orvix
