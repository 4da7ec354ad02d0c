// A simulated LED board for tests. It plays the board's side of the serial
// queries and of the network queries over a byte stream (the master side of
// a pseudo-terminal), on a thread of its own. Its framing, record layouts,
// checksum and CRC are written here on their own, without the client's
// code, so the two check each other.
#pragma once

#include <atomic>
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
};

struct Config {
    int16_t appVersion = 400;
    uint32_t modelCode = 0xB000;
    uint8_t capabilities = 0x13;
    uint8_t storageState = 2;
    uint32_t totalKb = 4096;
    uint32_t freeKb = 1000;
    std::vector<uint16_t> files = {1, 2, 7};
    Fault fault = Fault::None;
    // Queries the fault applies to; empty: every reply.
    std::vector<int> faultQueries;
};

// Pure helpers of the simulated side.
uint16_t Crc16Xmodem(const uint8_t* data, size_t n);  // bit by bit
uint8_t NetSum(const uint8_t* data, size_t n);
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
    ~SimBoard();
    void Start();
    void Stop();

    // Queries answered (query number; 0x3F handshake; 0x100 + n network;
    // 0x200 network data command).
    std::vector<int> Requests();
    std::vector<uint8_t> LastNetData();
    bool Closed() const { return m_closed.load(); }

private:
    void Run();
    void OnByte(uint8_t b);
    void Reply(int query, std::vector<uint8_t> bytes);
    void Serial(uint8_t q);
    void Net(uint8_t q);
    bool FaultFor(int query) const;
    void Send(const std::vector<uint8_t>& bytes);

    int m_fd;
    int m_wake[2] = {-1, -1};
    Config m_c;
    std::thread m_thread;
    std::atomic<bool> m_run{false};
    std::atomic<bool> m_closed{false};
    std::vector<uint8_t> m_in;
    std::mutex m_mutex;
    std::vector<int> m_requests;
    std::vector<uint8_t> m_lastNetData;
};

} // namespace boardsim
