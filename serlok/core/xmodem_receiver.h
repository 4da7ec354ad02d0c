// XMODEM receive (128-byte packets, CRC-16/XMODEM preferred, 8-bit sum as
// fallback), without a window or a clock of its own: the dialog feeds the
// received bytes (ParseBytes) and its timer ticks (Tick) with the time, and
// the receiver answers through `send`. The file is written beside the target
// as "<target>.part" and replaces the target only when the sender's EOT has
// ended a whole transfer, so a half-received file never replaces a good one;
// a broken transfer leaves the part file, closed.
//
// A damaged line must never end a transfer as done. After a first EOT the
// receiver takes nothing until the line has been quiet for a moment, then
// answers NAK, and only an EOT that arrives after that NAK ends the
// transfer: an SOH flipped into EOT is followed by the rest of its packet
// (whose block number may itself be 0x04), a sender's real EOT comes alone
// and again once NAKed. An EOT before any packet is refused like any other
// byte that is not SOH; and a packet that repeats the last block number is
// taken as a repeat (its ACK was lost) only when its data equal the packet
// written last.
//
// A transfer the user did not cancel says what ended it: no answer from
// the sender, too many damaged packets, or the line cut.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace orvix {

namespace xmodem {
inline constexpr uint8_t SOH = 0x01;
inline constexpr uint8_t EOT = 0x04;
inline constexpr uint8_t ACK = 0x06;
inline constexpr uint8_t NAK = 0x15;
inline constexpr uint8_t CAN = 0x18;
inline constexpr uint8_t START_CRC = 'C';
} // namespace xmodem

// The last-error texts, index 0..7.
const char* XmodemErrorText(int index);

// The texts of the endings the user did not ask for (the Serlok table).
inline constexpr unsigned IDS_XMODEM_NO_ANSWER = 61720;
inline constexpr unsigned IDS_XMODEM_TOO_MANY_ERRORS = 61721;
inline constexpr unsigned IDS_XMODEM_LINE_CUT = 61722;

class XmodemReceiver {
public:
    enum class State {
        Waiting, Receiving, Finished, RemoteCancel, UserCancel, FileError,
        NoAnswer,       // the sender stayed silent past the retry limits
        TooManyErrors,  // the packets kept arriving damaged
        LineCut,        // the serial line went away
    };
    enum Error : int {
        XE_NONE = 0, XE_NO_PACKET = 1, XE_NO_RESPONSE = 2, XE_TIME_LIMIT = 3,
        XE_NOT_SOH = 4, XE_SEQ = 5, XE_CSEQ = 6, XE_CHECK = 7,
    };

    XmodemReceiver(std::string targetPath, std::function<void(uint8_t)> send);
    ~XmodemReceiver();

    // Timing, milliseconds (tests shorten them).
    int startIntervalMs = 10000;  // between two start requests
    int silenceMs = 10000;        // a silence mid-transfer that NAKs
    int quietMs = 1000;           // the line quiet after a refused packet or an EOT

    // Sends the first 'C'.
    void Start(int64_t nowMs);
    void ParseBytes(const uint8_t* data, size_t count, int64_t nowMs);
    // The timers; `lineUp` false (the port hung up) ends the transfer.
    void Tick(int64_t nowMs, bool lineUp = true);
    // Cancel, Esc or the close box: CAN CAN, the part file closed.
    void Cancel();

    State GetState() const { return m_state; }
    bool Done() const { return m_state != State::Waiting && m_state != State::Receiving; }
    // The closing message ("Receive a file.", "user cancel.", ...).
    const std::string& Message() const { return m_message; }
    bool CrcMode() const { return m_crc; }
    int PacketNumber() const { return m_packetNo; }
    int Retry() const { return m_retry; }
    int TotalRetry() const { return m_total; }
    int LastError() const { return m_lastError; }
    uint64_t BytesWritten() const { return m_written; }
    const std::string& PartPath() const { return m_partPath; }

private:
    enum class Parse { Between, Block, Complement, Data, Check, Purge, AfterEot, Cancel1 };
    void SendByte(uint8_t b) { m_send(b); }
    void StartByte();
    bool OpenFile();
    void Refuse(int error, int64_t nowMs);
    void GoodPacket();
    void Finish();
    void End(State state, const std::string& message, bool sendCan);
    bool OverLimit() const { return m_retry > 3 || m_total > 12; }
    // Ends the transfer once the retries are over the limits; true if so.
    bool EndOverLimit();

    std::string m_target;
    std::string m_partPath;
    std::function<void(uint8_t)> m_send;
    std::FILE* m_file = nullptr;

    State m_state = State::Waiting;
    Parse m_parse = Parse::Between;
    bool m_crc = true;
    uint8_t m_expected = 1;
    uint8_t m_block = 0;
    bool m_duplicate = false;
    bool m_eotNaked = false;  // an EOT was answered with NAK: the next EOT ends the transfer
    uint8_t m_data[128] = {};
    uint8_t m_lastData[128] = {};  // the packet written last
    int m_fill = 0;
    uint16_t m_check = 0;
    int m_checkBytes = 0;
    int m_packetNo = 0;
    int m_retry = 0;
    int m_total = 0;
    int m_lastError = XE_NO_PACKET;
    uint64_t m_written = 0;
    int64_t m_lastStart = 0;
    int64_t m_lastByte = 0;
    std::string m_message;
};

} // namespace orvix
