// CBoardProtocol: every request/reply exchange with a board. Runs on the
// user-interface thread: sends through the frame's link functions, reads
// replies a byte at a time from the frame's receive ring and pumps messages
// between polls. SetBusy(false) is the one way to cancel a running wait.
#pragma once

#include "board_records.h"
#include "link_constants.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace orvix {

// The frame's link functions the engine uses; CLinkFrame implements them.
class ILinkHost {
public:
    virtual ~ILinkHost() = default;
    virtual uint16_t ReadLinkByte() = 0;
    virtual void ResetReceiveRing() = 0;
    virtual int SendLinkData(const uint8_t* data, int length) = 0;
    // Bytes still waiting in the serial driver's output queue.
    virtual uint32_t GetOutQueueCount() = 0;
    virtual void PumpPendingMessages() = 0;
};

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
// text 61489 and the step code, error icon.
void ShowBoardFailure(int step);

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

    void SetBusy(bool active) { m_bExchangeActive = active; }
    bool IsBusy() const { return m_bExchangeActive; }
    void PumpMessages();

    int SendRaw(const uint8_t* data, int length);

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

    // Records of the last successful reads.
    BoardSettings m_boardSettings;
    SpecialInfo m_specialInfo;
    DeviceInfo m_deviceInfo;
    FontInfo m_fontInfo;
    NoAccidentRecord m_noAccident;
    std::unique_ptr<DepartmentTable> m_pDepartments;
    int m_nBlockNumberWidth = 2;

private:
    bool IsSerialSimplex() const { return m_nTransferMethod == METHOD_SIMPLEX; }
    // Collects `need` bytes into `out`. With `sync` bytes are stored from
    // the first `syncByte` on. The time-out runs from the call and then from
    // each stored byte; a cancel (when `testActive`), a full ring or a
    // time-out fails.
    bool Collect(uint8_t* out, size_t need, bool sync, uint8_t syncByte, int timeoutMs, bool testActive = true);
    // A serial query: reset, send 16 n EC, collect `replyLength` bytes,
    // check the head 16 n 7F and the trailer 57 EB. The payload is copied to
    // `payload` only on success.
    bool SerialQuery(uint8_t query, bool sync, size_t payloadLength, std::vector<uint8_t>& payload);
    void BeginRequest(const uint8_t* data, int length);
    // A network query answered by a NetReply; the payload must hold at least
    // `payloadLength` bytes.
    bool NetQuery(uint8_t query, size_t payloadLength, std::vector<uint8_t>& payload);
    bool WaitOneByte(int timeoutMs, uint8_t& byte);

    ILinkHost* m_link = nullptr;
};

} // namespace orvix
