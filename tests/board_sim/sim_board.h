// A simulated LED board for tests. It plays the board's side of the serial
// queries and of the network queries over a byte stream (the master side of
// a pseudo-terminal), on a thread of its own. Its framing, record layouts,
// checksum and CRC are written here on their own, without the client's
// code, so the two check each other.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <map>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace boardsim {

enum class Fault {
    None,
    Silence,          // reads requests, answers nothing
    Truncate,         // sends the first half of a reply only
    GarbageBeforeHead,// bytes before the reply's head
    WrongTrailer,     // serial trailer 57 EA
    WrongHead,        // serial head with a wrong query number
    WrongChecksum,    // network checksum off by one
    WrongLength,      // declared lengths that do not fit
    CloseMidReply,    // closes the line in the middle of a reply
    // Transfers (the fault block names the block, the fault count how often):
    DropBlock,        // the block's frame is lost
    CorruptCrc,       // the block arrives with a CRC that does not check
    CorruptReply,     // a status, missing, end or check reply is garbled
    RefuseEnd,        // the end is answered 'T' (serial) or NAK (network)
    CloseMidTransfer, // the line closes after the block
    Chatter,          // stray bytes before every reply of a transfer
    NakBegin,         // the header or begin frame is refused
    MissingCount3000, // the missing list declares 3000 entries
    MissingBeyond,    // the missing list names block 60000
    ForeignAddress,   // UDP replies name another board
};

// What sits on the line in front of the board.
enum class Front {
    Board,        // the board itself
    Multiplexer,  // an adapter with `devices` boards, AT commands while DTR is low
    Modem,        // an AT modem: OK, CONNECT, CALL, NO CARRIER
};

struct Config {
    int16_t appVersion = 400;
    uint32_t modelCode = 0xB000;
    uint8_t capabilities = 0x13;
    uint8_t storageState = 2;
    uint32_t totalKb = 4096;
    uint32_t freeKb = 1000;
    std::vector<uint16_t> files = {1, 2, 7};
    uint8_t norFlash = 1;     // the settings' NOR-flash byte
    int imageFormat = -1;     // the settings' image format; -1 keeps the filler bytes
    Fault fault = Fault::None;
    // Queries the fault applies to; empty: every reply. Transfer ids:
    // 0x28 header, 0x58 status, 0x92 missing, 0xA8 end, 0x300 data block;
    // 0x118 net begin, 0x119 net block, 0x11C net check, 0x11D net end,
    // 0x11E chunk information, 0x11F chunk end, 0x120 chunk query; 0x200
    // the network data command (CorruptReply: taken, answered garbled).
    std::vector<int> faultQueries;
    int faultBlock = 0;       // the block a transfer fault hits
    int faultCount = 1;       // how many times (then the board behaves)
    Front front = Front::Board;
    int devices = 3;                      // multiplexer devices
    std::vector<int> refusingDevices;     // devices (1-based) that refuse every end
    std::vector<int> silentDevices;       // devices (1-based) that answer no transfer frame
    std::vector<int> deafDevices;         // devices (1-based) that answer no query at all (switched off)
    // A board that falls silent in the middle of the data: once a device has
    // read this many bytes inside downloads it answers nothing more, and
    // refuses nothing either (-1: never). `silentAfterDevices` names the
    // devices (1-based) it applies to; empty: every device.
    long silentAfterBytes = -1;
    std::vector<int> silentAfterDevices;
    bool callBeforeOk = false;            // the modem rings ("CALL") before its first OK
    int noCarrierDials = 0;               // dials answered NO CARRIER first
    std::string countReply;               // replaces the device count's digit
    std::string modemReply;               // replaces every modem answer
    // Blocks the board already holds before a network transfer (resume):
    // the data of `preHeldFile` for these block numbers.
    std::vector<uint32_t> preHeldBlocks;
    std::vector<uint8_t> preHeldFile;
    // UDP: the board's address (first octet high).
    uint32_t boardIp = 0x7F000001;
    // Bytes per second the board reads from the line (0: as fast as it comes).
    int readRate = 0;
    // What the board answers a value line with (default 0x06; empty: silence).
    std::vector<uint8_t> lineAnswer = {0x06};
    // The application type the special information reports.
    uint16_t appType = 3;
    // The 48-byte no-accident record the board reports (empty: NoAccidentBytes()).
    std::vector<uint8_t> noAccident;
    // After answering an initialisation the board clears its storage and
    // ignores every byte that comes meanwhile (milliseconds).
    int busyAfterInitMs = 0;
    // Download probes and headers the board leaves unanswered (and does not
    // act on) before it answers the next ones.
    int unansweredProbes = 0;
    int unansweredHeaders = 0;
    // Network: after answering the initialisation the board drops the
    // connection and takes no other.
    bool dropAfterInit = false;
};

// One download as the board saw it.
struct Download {
    uint32_t size = 0;
    uint32_t blockSize = 0;
    bool network = false;
    bool complete = false;        // ended with a confirmed end
    bool aborted = false;         // network abort frame
    bool ended = false;           // the serial end frame arrived
    // Every block of the serial download came; a one-way line sends no
    // end, so the board stores it once the sender moves on (the next
    // header, probe or query) or the test reads it: storedWithoutEnd.
    bool whole = false;
    bool storedWithoutEnd = false;
    std::vector<uint8_t> data;    // what the board holds (size bytes)
    std::vector<uint32_t> framesReceived;  // block numbers of the data frames, in order
    int statusQueries = 0;
    int checkQueries = 0;
    // Chunk transfers: the data is the container the board assembled from
    // its chunks; information and query frames, and chunks sent, in order.
    bool chunked = false;
    int chunkInfos = 0;
    int chunkQueries = 0;
    std::vector<uint32_t> chunksSent;
};

// Pure helpers of the simulated side.
uint16_t Crc16Xmodem(const uint8_t* data, size_t n);  // bit by bit
uint8_t NetSum(const uint8_t* data, size_t n);
uint8_t Crc8Bitwise(const uint8_t* data, size_t n);   // polynomial 0x07, bit by bit
// A Zalp container (1F AB, method 8, flags, time, size, name, raw deflate,
// CRC-32) unpacked; false unless its size and CRC check.
bool InflateZalp(const uint8_t* data, size_t n, std::vector<uint8_t>& out);
// The board's records as the simulation sends them.
std::vector<uint8_t> DeviceBytes(const Config& c);
std::vector<uint8_t> SettingsBytes(const Config& c);  // 116 bytes
size_t SettingsLengthFor(const Config& c);            // what goes on the serial line
std::vector<uint8_t> SpecialBytes(const Config& c);   // 32 bytes
std::vector<uint8_t> FontBytes();
std::vector<uint8_t> NoAccidentBytes();
std::vector<uint8_t> DepartmentBytes();               // 20 records, 1280 bytes

class SimBoard {
public:
    // Takes over `fd` (closes it when stopped or on a close fault).
    SimBoard(int fd, Config config);
    // A board on loopback: TCP (accepts one connection at a time, the
    // board's memory outlives connections) or UDP datagrams.
    static std::unique_ptr<SimBoard> ListenTcp(Config config);
    static std::unique_ptr<SimBoard> ListenUdp(Config config);
    uint16_t Port() const { return m_port; }
    ~SimBoard();
    void Start();
    void Stop();

    // Queries answered (query number; 0x3F handshake; 0x100 + n network;
    // 0x200 network data command).
    std::vector<int> Requests();
    std::vector<uint8_t> LastNetData();
    // Clock-set frames (02 04 ...), in order; each is answered ACK (NAK for
    // a bad CRC-8), or not at all under Fault::Silence (query 0x404).
    std::vector<std::array<uint8_t, 8>> ClockFrames();
    // Value lines ("<outc1> 230" ...) the board took, without their
    // carriage return, in order; each is answered with 0x06 unless
    // `lineAnswer` replaces the answer.
    std::vector<std::string> ValueLines();
    bool Closed() const { return m_closed.load(); }
    // A board that has gone silent: while held it reads nothing, so what
    // is sent waits on the line (PendingBytes); released, it reads it all
    // and answers as it would have. BytesRead counts what it has read.
    void Hold(bool held) { m_held = held; }
    bool Held() const { return m_held.load(); }
    // Holds just before it answers its next serial query `query` (a query
    // number; 0x3F the handshake): the reply is kept, not sent, and the
    // board reads nothing more; released (Hold(false)), it sends the kept
    // reply first, then reads on. So a reply comes late, after its
    // request's wait gave up, at the moment the test chooses.
    void HoldReplyTo(int query) { m_holdReplyTo = query; }
    // Holds once `files` more item files are stored: the last of them is
    // answered as stored, then the board reads nothing until released, so
    // the sender waits at a known moment.
    void HoldAfterItemFiles(int files) { m_holdAfter = files; }
    // What a board does when a download stops coming (its sender was
    // killed): the download under way is given up and the board listens
    // for a new start, on every device.
    void GiveUpDownloads();
    size_t PendingBytes() const;
    size_t BytesRead() const { return m_bytesRead.load(); }
    // When the board first left a request unanswered (a silence fault, a
    // silent, deaf or fallen-silent device); the zero time point while it
    // has answered everything.
    std::chrono::steady_clock::time_point FirstWithheld();
    // Bytes ignored while busy after an initialisation; download headers seen.
    int IgnoredBytes();
    int Headers();

    // Downloads per device (device 1 without a multiplexer), in order.
    std::vector<Download> Downloads(int device = 1);
    // The data of the last confirmed download of the device.
    std::vector<uint8_t> StoredFile(int device = 1);
    // The packed chunks the device holds, by chunk index from 0 (an empty
    // entry for a chunk it lacks).
    std::vector<std::vector<uint8_t>> PackedChunks(int device = 1);
    // The item-file numbers the device's storage holds: the configured
    // ones, plus every stored item file (by the number in its header),
    // minus those a delete command named, none after a format (which also
    // makes the storage state 3). The storage table reports them.
    std::vector<uint16_t> ItemFiles(int device = 1);
    // Device selections (ATO n) and AT lines, in order.
    std::vector<int> Selections();
    std::vector<std::string> AtLines();
    int Connections() const { return m_connections.load(); }
    // With readRate: the line's idle gaps (the board ready to read, nothing
    // there) longer than 2 ms, in milliseconds, in order.
    std::vector<double> IdleGapsMs();

private:
    struct Device {
        std::vector<Download> downloads;
        std::vector<uint8_t> stored;
        std::vector<bool> held;   // blocks of the running download
        bool inDownload = false;
        bool inNetDownload = false;
        int netWidth = 2;
        // The chunks the board keeps across transfers (index -> packed and
        // raw bytes), and the chunk under way.
        struct Chunk {
            std::vector<uint8_t> packed, raw;
        };
        std::map<uint32_t, Chunk> chunks;
        bool inChunk = false;
        uint32_t chunkIndex = 0;
        uint16_t chunkCrc = 0;
        std::vector<uint8_t> chunkData;
        std::vector<bool> chunkHeld;
        std::vector<uint16_t> itemFiles;
        long downloadBytes = 0;  // bytes read inside downloads
        bool mute = false;       // fell silent (silentAfterBytes)
    };
    void TakeStoredData(Device& d, const std::vector<uint8_t>& data);
    void FinishOneWay(Device& d);
    bool TakeChunkFrame(Device& d, uint8_t kind);
    void HandleSerialDownload(Device& d, int number);
    bool TakeDownloadFrame();
    bool TakeNetFrame();
    void TakeAtLine(const std::string& line);
    Device& Current();
    bool TransferFault(int id, int block = -1);
    void SendReply(int id, std::vector<uint8_t> bytes);
    void Accept();
    void CloseConnection();
    void Run();
    void OnByte(uint8_t b);
    void Reply(int query, std::vector<uint8_t> bytes);
    void Serial(uint8_t q);
    void StartClearing();
    void Net(uint8_t q);
    bool FaultFor(int query) const;
    void Send(const std::vector<uint8_t>& bytes);
    void Withhold();

    int m_fd;
    int m_wake[2] = {-1, -1};
    Config m_c;
    std::thread m_thread;
    std::atomic<bool> m_run{false};
    std::atomic<bool> m_closed{false};
    std::atomic<bool> m_held{false};
    std::atomic<int> m_holdAfter{0};
    std::atomic<int> m_holdReplyTo{-1};
    std::vector<uint8_t> m_keptReply;  // under m_mutex
    std::atomic<size_t> m_bytesRead{0};
    std::vector<uint8_t> m_in;
    std::recursive_mutex m_mutex;
    std::vector<int> m_requests;
    std::vector<uint8_t> m_lastNetData;
    std::vector<std::array<uint8_t, 8>> m_clockFrames;
    std::vector<std::string> m_valueLines;
    std::string m_valueLine;
    bool m_inValueLine = false;
    enum class Transport { Stream, TcpListen, Udp } m_transport = Transport::Stream;
    int m_listenFd = -1;
    uint16_t m_port = 0;
    uint32_t m_peerIp = 0;
    uint16_t m_peerPort = 0;
    std::atomic<int> m_connections{0};
    std::vector<Device> m_devices;
    int m_device = 1;
    std::vector<int> m_selections;
    std::vector<std::string> m_atLines;
    std::string m_atLine;
    bool m_inAt = false;
    bool m_connected = false;   // modem: a call is up
    bool m_okSeen = false;
    int m_dials = 0;
    int m_faultHits = 0;
    std::vector<double> m_gaps;
    std::chrono::steady_clock::time_point m_busyUntil{};
    std::chrono::steady_clock::time_point m_firstWithheld{};
    int m_ignoredBytes = 0;
    int m_headers = 0;
    int m_probesLeft = 0;
    int m_headersLeft = 0;
    bool m_lineIdle = true;
    std::chrono::steady_clock::time_point m_lineStart{}, m_idleSince{};
    double m_consumed = 0;
};

} // namespace boardsim
