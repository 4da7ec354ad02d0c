// CBoardProtocol: every request/reply exchange with a board. Runs on the
// user-interface thread: sends through the frame's link functions, reads
// replies a byte at a time from the frame's receive ring and pumps messages
// between polls. SetBusy(false) is the one way to cancel a running wait.
#pragma once

#include "board_records.h"
#include "download_frames.h"
#include "line_time.h"
#include "link_constants.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>
#include <sys/types.h>

namespace orvix {

// The frame's link functions the engine uses; CLinkFrame implements them.
class ILinkHost {
public:
    virtual ~ILinkHost() = default;
    virtual uint16_t ReadLinkByte() = 0;
    virtual void ResetReceiveRing() = 0;
    // Above 0 sent; 0 nothing sent; below 0 a serial line did not take
    // every byte (the frame went out cut, or not at all).
    virtual int SendLinkData(const uint8_t* data, int length) = 0;
    // Bytes still waiting in the serial driver's output queue.
    virtual uint32_t GetOutQueueCount() = 0;
    // Pumps as a wait loop does: with nothing received yet it may wait a
    // moment for the receive paths instead of spinning.
    virtual void PumpPendingMessages() = 0;
    // Pumps once between two requests, never waiting.
    virtual void PumpWithoutWaiting() { PumpPendingMessages(); }
    // Waits, at most `maxMs`, until what was written has left the line (a
    // one-way transfer is over only then); a host without a line returns.
    virtual void WaitUntilSent(int maxMs) { (void)maxMs; }
    // The serial line's speed and the bits each byte takes on it (start,
    // data, parity, stop); 0 when the host has no line.
    virtual uint32_t LineBaudRate() { return 0; }
    virtual int LineBitsPerByte() { return 10; }
    // The serial port's DTR line and the multiplexer adapter's AT commands
    // (CComm::SetDtr, CComm::SendAtCommand); a host without a port has none.
    virtual bool SetDtr(bool /*raise*/) { return false; }
    virtual int SendAtCommand(uint32_t /*code*/, int /*argument*/) { return 0; }
};

// Progress of a file sender, as the transfer dialogs take it: (0, range)
// first, then one call per block (wParam 1 serial with the blocks sent so
// far, 3 network with the block number).
using TransferProgress = std::function<void(int wParam, long lParam)>;

// Results of the file and buffer senders.
enum SendResult : int {
    SEND_OK = 0,
    SEND_NO_FILE = 1,         // the file cannot be opened (or is too large)
    SEND_CANCELLED = 2,       // cancelled, or no valid missing-block reply
    SEND_REFUSED = 3,         // a block was not accepted / the board did not take the file
    SEND_STILL_MISSING = 4,   // blocks still missing after the last round
    // The board fell silent: no valid reply where one was due (a block's
    // status, its check or acknowledgement, the end), and no refusal either.
    SEND_NO_REPLY = 5,
    // A frame did not go out whole: the serial line stopped taking bytes
    // for longer than they need (LineWriteFailed). Nothing went after it.
    SEND_LINK_LOST = 6,
    // The board answered where a reply was due, but what came was no valid
    // reply (a garbled or cut frame, a wrong head, trailer or checksum, a
    // block check whose CRC is not that of the block it acknowledged): the
    // line damaged it, and it is no refusal.
    SEND_DAMAGED_REPLY = 7,
};

// What the last wait for a reply heard from the board: what was asked for,
// a refusal (NAK, a status 'Y', 'R' or 'T', an end 'T', a check naming
// another block), bytes that made no valid reply (damaged: a garbled or cut
// frame, a wrong head, trailer, checksum or CRC), or nothing at all.
enum class Heard { Nothing, Refusal, Answer, Damaged };

// Waits in a row that hear no valid reply before a sender takes the board
// for silent: the three status queries a serial block gets, on every path.
inline constexpr int kSilentWaits = 3;

// A sender's count of its waits in a row that heard no valid reply
// (nothing, or only damaged bytes): kSilentWaits of them and the board is
// not sent the frame again.
class SilentWaits {
public:
    void After(Heard heard) {
        m_count = heard == Heard::Nothing || heard == Heard::Damaged ? m_count + 1 : 0;
    }
    bool Reached() const { return m_count >= kSilentWaits; }

private:
    int m_count = 0;
};

// Results of EndTransfer.
enum EndResult : int {
    END_REFUSED = -1,         // the board refused the data ('T')
    END_NO_REPLY = 0,         // no valid end reply
    END_STORED = 1,           // the board confirmed the data
    END_UNCONFIRMED = 2,      // simplex: sent, nothing is read back
    END_LINK_LOST = 3,        // the header, a frame or the end did not go out whole
    END_DAMAGED_REPLY = 4,    // bytes came, but no valid end reply
};

// LineDrainLimitMs (line_time.h) bounds every wait for the serial line.

// How one serial block sender runs. The four senders of the engine are this
// one sender with the records below.
struct BlockSenderPolicy {
    enum class OnRefused { Resend, PauseThenResend, Fail };
    uint32_t fileOffset = 0;          // block 0 starts at this file offset
    std::vector<uint8_t> prefix;      // bytes in front of the file's data
    int tries = 3;                    // first-pass sends per block
    bool redialModem = true;          // LINK_MODEM: the call is made sure of before each try
    bool statusQueries = true;        // false: never a status query
    OnRefused onRefused = OnRefused::Resend;
    bool queryBeforePump = false;     // the due status query comes before the message pump
    bool drainAfterFrame = false;     // wait for the serial output queue after each frame
    int rounds = 3;                   // missing-block recovery rounds
    int rangeExtra = 3;               // progress range blocks + rangeExtra; -1: no progress
    int refusedPauseMs = 2000;

    static BlockSenderPolicy File();
    static BlockSenderPolicy WithPrefix(std::vector<uint8_t> prefix);
    static BlockSenderPolicy From(uint32_t offset);
    static BlockSenderPolicy Buffer();
    // The transmission dialog's own run: two tries per block, two recovery
    // rounds, the real block count as the progress range.
    static BlockSenderPolicy Transmission();
};

// A check of what a file must be before it is sent. It reads the file once,
// from its first byte, through `read` (0 at the end, below 0 on a read
// error), and says whether its `size` bytes are whole. An empty check
// takes any file.
using SendCheck = std::function<bool(const std::function<ssize_t(uint8_t*, size_t)>& read, uint64_t size)>;

// How opening a file to be sent ended.
enum class SendFileOpen { Ok, Unreadable, Damaged };

// Files up to this size are held in memory once checked; a larger one is
// read again as it is sent, every slice compared with what the check read.
inline constexpr uint64_t kHeldSendBytes = 64u << 20;

// What a block sender sends: bytes in memory, or a file read a block at a
// time (its policy's prefix, then the file from the policy's offset), so a
// large file is never held whole. Copies share the open file.
//
// A file opened checked (OpenChecked) is read once and checked whole
// before a byte of it is sent: up to `holdLimit` its bytes are kept and
// sent from memory, whatever happens to the file meanwhile; a larger one is
// read again a slice at a time as it is sent, and a slice whose CRC-32
// differs from the one the check read ends the send as an unreadable file
// (Bytes gives nothing), so the board is never sent bytes that were not
// checked and never sent the end of such a file.
class DownloadSource {
public:
    DownloadSource() = default;
    DownloadSource(std::span<const uint8_t> bytes) : m_bytes(bytes), m_size(bytes.size()) {}
    DownloadSource(const std::vector<uint8_t>& bytes) : DownloadSource(std::span<const uint8_t>(bytes)) {}
    // false when `path` is no readable regular file, or is larger than a
    // transfer can announce (4 GB).
    static bool OpenFile(const std::string& path, const BlockSenderPolicy& policy, DownloadSource& out);
    // The file read once through `check` (every byte of it, the policy's
    // offset or not). Unreadable as OpenFile; Damaged when the check fails.
    static SendFileOpen OpenChecked(const std::string& path, const BlockSenderPolicy& policy, const SendCheck& check,
                                    DownloadSource& out, uint64_t holdLimit = kHeldSendBytes);
    uint64_t size() const { return m_size; }
    // The bytes [from, from + length) (within size()): a view of memory, or
    // read from the file into `buffer`. Empty when the file can no longer
    // be read (it shrank or failed meanwhile) or, opened checked, no longer
    // holds the bytes that were checked.
    std::span<const uint8_t> Bytes(uint64_t from, size_t length, std::vector<uint8_t>& buffer) const;
    const std::string& Path() const { return m_path; }  // "" for bytes in memory
    bool Held() const { return m_held != nullptr; }   // checked bytes kept in memory
    // Bytes gave nothing because the file no longer holds what was read
    // from it (it changed or shrank meanwhile), not because it failed.
    bool Changed() const { return m_changed; }

private:
    struct SliceGuard;
    // The file's bytes from `at` into `out`: from the held copy, through
    // the slice guard, or straight from the file.
    bool FileBytes(uint64_t at, size_t length, uint8_t* out) const;

    std::string m_path;
    std::span<const uint8_t> m_bytes;
    std::vector<uint8_t> m_prefix;
    std::shared_ptr<const int> m_fd;  // closed with the last copy
    std::shared_ptr<const std::vector<uint8_t>> m_held;  // the whole file, as checked
    std::shared_ptr<SliceGuard> m_guard;                  // a larger file's slice CRCs
    uint64_t m_fileOffset = 0;
    uint64_t m_size = 0;
    mutable bool m_changed = false;
};

// The message of a file a sender cannot read (path and string 61496);
// returns SEND_NO_FILE.
int ReportUnreadableFile(const std::string& path);
// The message of a source whose bytes stopped coming part-way: the file
// changed while it was being sent (DownloadSource::Changed), or it could
// no longer be read; returns SEND_NO_FILE.
int ReportSourceStopped(const DownloadSource& data);

// Phone numbers the modems dial: digits, * # + , W P T and blanks.
bool IsDialString(const std::string& number);

// A board's storage state and stored file numbers.
struct StorageTable {
    std::array<uint16_t, STORAGE_MAX_ENTRIES> entries{};
    uint8_t state = 0;
    uint32_t totalKb = 0;
    uint32_t freeKb = 0;
    uint32_t thirdWord = 0;
    int16_t count = 0;
    bool operator==(const StorageTable&) const = default;
};

// Program-wide limits lowered for the small-memory controller models.
extern int g_nMaxPartBytes;       // 500000 at start
extern int g_nMaxScenarioBytes;   // 512000 at start
extern bool g_bBoardAbove520;     // false at start
bool IsSmallMemoryModel(uint32_t modelCode);

// Module pixel size by controller model and module type.
int GetModuleWidthPx(const DeviceInfo& device, int8_t moduleType);
int GetModuleHeightPx(const DeviceInfo& device, int8_t moduleType);

// The failure box of a board command: text 61490, caption "%s : %d" of
// text 61489 and the step code, error icon. `note` (what became of each
// board of a run over several, or the word of a damaged reply: a
// TargetsReport's OutcomeNote, ResultNote) follows the text after a blank
// line. A board that answered (a damaged reply, `boardAnswered`) gets text
// 62859 instead, which neither says it does not answer nor blames the cable.
// A link that could not be opened because the board refused the
// connection (step 0) is said in those words instead, naming the address.
void ShowBoardFailure(int step, const std::string& note = {}, bool boardAnswered = false);

// The sentence of the last network link that the board at its address
// refused to connect ("The board at 10.0.0.5:5000 refused the connection."),
// "" when the last link opened, or failed otherwise (CLinkFrame::OpenLink
// keeps it).
const std::string& LastLinkRefusal();

class CBoardProtocol {
public:
    explicit CBoardProtocol(ILinkHost* link = nullptr);
    ~CBoardProtocol();
    CBoardProtocol(const CBoardProtocol&) = delete;
    CBoardProtocol& operator=(const CBoardProtocol&) = delete;

    void SetLink(ILinkHost* link) { m_link = link; }

    // Waits. `now` receives the monotonic clock in milliseconds.
    using Millis = int64_t;
    static Millis NowMs();
    bool IsReplyTimedOut(Millis& now, Millis since) const;
    bool IsTimedOutSeconds(Millis& now, Millis since, int seconds) const;
    bool IsLongTimedOut(Millis& now, Millis since, int tens) const;
    bool IsStatusDue(Millis& now, Millis since) const;
    // The reply time-out in milliseconds: m_nReplyTimeout seconds unless a
    // shorter one is set (tests).
    int ReplyTimeoutMs() const { return m_nReplyTimeoutMs > 0 ? m_nReplyTimeoutMs : m_nReplyTimeout * 1000; }

    // SetBusy(false) is the Cancel of a dialog: besides ending the running
    // wait it is remembered (until SetBusy(true) or the start of the next
    // transfer, dial or link opening), so a request that sets the active
    // flag again cannot undo it; the senders test it between their steps
    // and WaitAck, ReadBlockStatus and WaitStoredReply end on it.
    void SetBusy(bool active) {
        m_bExchangeActive = active;
        m_bCancelRequested = !active;
        if (active) m_bWriteFailed = false;
    }
    // The end of an operation: nothing waits any more and no Cancel is left
    // over for the next one (a left-over Cancel would end the next network
    // open's connect wait at once).
    void EndExchange() {
        m_bExchangeActive = false;
        m_bCancelRequested = false;
        m_bWriteFailed = false;
    }
    bool Cancelled() const { return !m_bExchangeActive || m_bCancelRequested; }
    bool IsBusy() const { return m_bExchangeActive; }
    void PumpMessages();
    // One pump between the steps of a transfer (no wait for bytes).
    void PumpOnce();

    // Above 0 sent; 0 not sent (a Cancel, a closed transport); below 0 the
    // serial line did not take every byte, or an earlier write of the
    // exchange did not (LineWriteFailed).
    int SendRaw(const uint8_t* data, int length);
    // A serial write of this exchange did not go out whole: the link is
    // lost for the running send, and nothing more is written until the
    // next exchange begins (BeginTransfer, a target of ForEachTarget,
    // ClearWriteFailure).
    bool LineWriteFailed() const { return m_bWriteFailed; }
    void ClearWriteFailure() { m_bWriteFailed = false; }

    int Handshake();
    int NetHandshake(int timeoutMs = -1);
    int NetHandshakeQuick() { return NetHandshake(1000); }
    int ReadDeviceInfo();
    int ReadBoardSettings();
    int ReadSpecialInfo();
    int ReadFontInfo();
    int ReadNoAccident();
    int ReadDepartments();
    int ReadStorageTable();
    int FormatStorage();
    int InitBoard();
    int NetReadDeviceInfo();
    int NetReadBoardSettings();
    int NetReadSpecialInfo();
    int NetReadFontInfo();
    int NetReadNoAccident();
    int NetReadStorageTable();
    int NetInitBoard();
    // 1 on ACK; -1 for another byte, a time-out, a cancel or too much data.
    int SendNetData(const uint8_t* data, int length);
    int WaitAck();
    // What the last wait for a reply heard (every query, handshake, wait of
    // a download or a network transfer sets it).
    Heard LastHeard() const { return m_lastHeard; }
    // The SendResult of a wait that failed: the user's cancel, the board's
    // refusal, a damaged reply, or its silence (LastHeard).
    int FailedWaitResult() const {
        if (m_bCancelRequested) return SEND_CANCELLED;
        if (m_lastHeard == Heard::Refusal) return SEND_REFUSED;
        return m_lastHeard == Heard::Damaged ? SEND_DAMAGED_REPLY : SEND_NO_REPLY;
    }

    // Serial block download -------------------------------------------------
    int SendDownloadHeader(uint32_t size, uint16_t blockSize, uint16_t one = 1);
    // A whole block: `length` bytes of `data` padded with zeros to blockSize.
    int SendDataFrame(uint16_t block, const uint8_t* data, uint16_t length, uint16_t blockSize);
    int SendDataFrame(uint16_t block, const uint8_t* data, uint16_t length) {
        return SendDataFrame(block, data, length, length);
    }
    int SendStatusQuery(uint16_t block);
    int SendMissingQuery();
    int SendEndFrame();
    int PrepareTransfer() { return 1; }
    // Sends the header for `size` bytes in m_nBlockSize blocks. 0 when it is
    // not acknowledged, or when the data would need more blocks than a
    // download can number (nothing is sent then).
    int BeginTransfer(uint32_t size);
    // EndResult.
    int EndTransfer();
    int WaitDownloadReply();
    int WaitHeaderAck(int timeoutMs = -1);
    int WaitHeaderAckQuick() { return WaitHeaderAck(1000); }
    int ReadBlockStatus(uint16_t block);
    int WaitEndReply();
    int WaitStoredReply();
    // The board's missing-block list into m_missingList: the count, or -1
    // for no reply, a cancel or a malformed list (head, a count above 2048,
    // an entry at or beyond `blockCount`).
    int RequestMissingBlocks(uint32_t blockCount = SERIAL_BLOCK_LIMIT);
    // The senders (SendResult). The caller sends the header before
    // (BeginTransfer with the total size) and the end frame after.
    int SendFile(const TransferProgress& progress, const std::string& path);
    int SendFileWithPrefix(const TransferProgress& progress, const std::string& path, const uint8_t* prefix,
                           int prefixLength);
    int SendFileFrom(const TransferProgress& progress, const std::string& path, uint32_t offset);
    int SendBuffer(const uint8_t* data, uint32_t size);
    // The one sender behind the four: `data` is the whole download. A file
    // that can no longer be read part-way gives SEND_NO_FILE, reported.
    int SendBlocks(const DownloadSource& data, const BlockSenderPolicy& policy, const TransferProgress& progress);
    static constexpr uint32_t SERIAL_BLOCK_LIMIT = 65536;

    // Network transfer frames ---------------------------------------------
    int NetBegin(uint32_t size, uint16_t blockSize);
    // With `awaitAck` false the frame goes and nothing is waited for: the
    // abort that follows a silent board costs no second time-out.
    int NetEnd(uint8_t flag, bool awaitAck = true);
    // Closes the board's network transfer as aborted (a silent board is not
    // waited for a second time) and ends the exchange; returns `result`.
    int AbortNetTransfer(int result);
    int NetChunkDone(uint8_t flag);
    int NetCheckBlock(uint32_t block, uint16_t crc);
    // SendResult. The scenario sender puts 0x1F 0x08 in front of the file.
    int NetSendScenarioFile(const TransferProgress& progress, const std::string& path);
    int NetSendFile(const TransferProgress& progress, const std::string& path);
    int NetSendData(const TransferProgress& progress, const DownloadSource& data, int handshakeTries);

    // Modem and multiplexer dialogues ---------------------------------------
    // Sends `text` and reads one reply line into `reply`; its length, or 0.
    int ModemCommand(const std::string& text, std::string& reply, int count = 2);
    int DialCdmaModem();
    void HangUpCdmaModem();
    int DialModem();
    void HangUpModem();
    int AdapterAttention();
    int CountDevices();
    int SelectDevice(int n);
    // Pauses of the dialogues and senders (default: pump messages while the
    // time passes); tests replace it.
    std::function<void(int ms)> m_sleep;
    void Pause(int ms);

    static uint8_t NetChecksum(const uint8_t* data, size_t n);
    static uint16_t Crc16Update(uint16_t crc, uint8_t byte);
    static uint16_t Crc16(const uint8_t* data, size_t length);

    // Settings (profile TRANSSET).
    int m_nBlockSize = 512;
    int m_nMissingRounds = 0;
    int m_nMissingCount = 0;
    std::array<uint8_t, 4096> m_frameBuffer{};
    std::array<uint16_t, 2048> m_missingList{};
    StorageTable m_storage;
    int m_nTransferMethod = METHOD_RESPONSE;
    int m_nStatusPeriod = 1;
    int m_nReplyTimeout = 10;   // seconds
    int m_nReplyTimeoutMs = 0;  // when above 0, replaces m_nReplyTimeout
    int m_nFormatTimeoutMs = 10000;
    int m_nAckWindowMs = 2000;
    int m_nLinkKind = LINK_SERIAL;
    int m_nDeviceCount = 1;
    int m_nPortCount = 1;
    std::array<uint32_t, 64> m_portList{};
    int m_nFoundDevices = 0;
    int m_nCurrentDevice = 0;
    std::string m_strPhoneNumber;
    bool m_bCdmaConnected = false;
    bool m_bModemConnected = false;
    bool m_bExchangeActive = false;
    bool m_bCancelRequested = false;

    // Records of the last successful reads.
    BoardSettings m_boardSettings;
    SpecialInfo m_specialInfo;
    DeviceInfo m_deviceInfo;
    FontInfo m_fontInfo;
    NoAccidentRecord m_noAccident;
    std::unique_ptr<DepartmentTable> m_pDepartments;
    int m_nBlockNumberWidth = 2;
    // The block size of the network file senders (1984 TCP, 1280 UDP); kept
    // apart from m_nBlockSize, which is the serial setting.
    int m_nNetBlockSize = 1984;
    // Which network method the network senders size their blocks for.
    int m_nNetMethod = NET_TCP;
    // Time-out of a block check reply.
    int m_nCheckTimeoutMs = 5000;
    int m_nStoredTimeoutMs = 10000;
    // What a one-way transfer's end waits beyond the time its bytes take
    // at the line's speed (LineDrainLimitMs).
    int m_nDrainMarginMs = 2000;
    // Bytes handed to the serial line since the running transfer's header.
    uint64_t m_nTransferBytes = 0;
    // A serial link kind with the one-way method: nothing is read back, so
    // nothing the board does can be confirmed.
    bool OneWay() const { return m_nTransferMethod == METHOD_SIMPLEX && m_nLinkKind != LINK_NETWORK; }

private:
    Heard m_lastHeard = Heard::Nothing;
    bool m_bWriteFailed = false;
    bool IsSerialSimplex() const { return m_nTransferMethod == METHOD_SIMPLEX; }
    // Collects `need` bytes into `out`. With `sync` bytes are stored from
    // the first `syncByte` on. The time-out runs from the call and then from
    // each stored byte; a cancel (when `testActive`), a full ring or a
    // time-out fails. Sets LastHeard: an answer when the bytes are all
    // there (the caller takes it back when they do not check), damaged when
    // bytes came but not the whole reply, nothing when none came.
    // With `testCancel` a Cancel (SetBusy(false)) ends the wait even where
    // the active flag is not tested.
    bool Collect(uint8_t* out, size_t need, bool sync, uint8_t syncByte, int timeoutMs, bool testActive = true,
                 bool testCancel = false);
    // Collect for a serial reply of at least five bytes (synced on 16 with
    // `sync`): a whole reply of the board, short or long, that `own` does
    // not take as this wait's is a late answer to an earlier request,
    // passed over wherever it comes (PassLateReply), and the wait goes on
    // after it. A reply whose rest does not come after its head was cut:
    // damaged.
    using OwnReply = bool (*)(std::span<const uint8_t, 5> head, uint8_t query);
    bool CollectReply(uint8_t* out, size_t need, bool sync, int timeoutMs, OwnReply own, uint8_t query = 0,
                      bool testActive = true, bool testCancel = false);
    // What a wait makes of a head that is not its own reply's: a whole
    // reply of the board (its whole frame by its own length, its trailer
    // holding) passed over; one that opens as a reply of the board but
    // comes cut, with a length it cannot have or a wrong trailer, damaged;
    // or bytes that open no reply at all, left to the wait as they are.
    enum class LateReply { Passed, Damaged, NotOne };
    // Far more late replies than a link ever has requests left unanswered:
    // a board that keeps repeating a reply must not hold a wait forever.
    static constexpr int kMostLateReplies = 64;
    LateReply PassLateReply(std::span<const uint8_t, 5> head, int timeoutMs, bool testActive = true,
                            bool testCancel = false);
    // The payload lengths of the query replies that follow the version of
    // the board read last.
    QueryReplyLengths ReplyLengths() const;
    // A serial query: reset, send 16 n EC, collect `replyLength` bytes,
    // check the head 16 n 7F and the trailer 57 EB. The payload is copied to
    // `payload` only on success.
    bool SerialQuery(uint8_t query, bool sync, size_t payloadLength, std::vector<uint8_t>& payload);
    int BeginRequest(const uint8_t* data, int length);
    // A network query answered by a NetReply; the payload must hold at least
    // `payloadLength` bytes.
    bool NetQuery(uint8_t query, size_t payloadLength, std::vector<uint8_t>& payload);
    bool WaitOneByte(int timeoutMs, uint8_t& byte);
    // A reply that came whole but does not check: LastHeard says damaged;
    // returns 0 (the failure of every wait and query).
    int DamagedReply() {
        m_lastHeard = Heard::Damaged;
        return 0;
    }
    // The adapter's answer: `need` bytes from the first carriage return on.
    bool ReadAdapterReply(uint8_t* out, size_t need);
    int SendFrame(const std::vector<uint8_t>& frame);

    ILinkHost* m_link = nullptr;
};

} // namespace orvix
