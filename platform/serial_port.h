// Serial ports over termios: raw mode (no echo, no character translation,
// flow-control bytes pass untouched), exclusive open, any rate the driver
// accepts (rates termios lacks go through termios2/BOTHER), and the modem
// lines behind an interface because a pseudo-terminal has none.
//
// Port numbers ("COM n") map to device paths through the profile: section
// "COMPATH", key "COM<n>" (serial_ports.h gives new devices their numbers).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace orvix {

// DTR out, DSR in. Real ports implement it with the modem-control ioctls;
// tests install a fake, since a pseudo-terminal has no modem lines.
class IModemLines {
public:
    virtual ~IModemLines() = default;
    virtual bool SetDtr(bool on) = 0;
    // false when the line state cannot be read.
    virtual bool GetDsr(bool& on) = 0;
};

struct SerialParams {
    uint32_t baudRate = 115200;
    uint8_t byteSize = 8;  // 5 to 8
    uint8_t parity = 0;    // 0 none, 1 odd, 2 even, 3 mark, 4 space
    uint8_t stopBits = 0;  // 0 one, 1 one and a half (taken as two), 2 two
};

class SerialPort final : public IModemLines {
public:
    SerialPort() = default;
    ~SerialPort() override;
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Opens the device non-blocking, exclusively (TIOCEXCL and an advisory
    // lock, so a second program, even one with privileges, cannot share it),
    // and empties both driver queues. false with `error` set on failure.
    bool Open(const std::string& path, std::string* error = nullptr);
    // Raw mode with the given rate and character format; no flow control.
    bool Configure(const SerialParams& params);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    int Fd() const { return m_fd; }

    enum class ReadResult { Data, Nothing, HungUp };
    // Reads what has arrived (never waits); `got` is the count read.
    ReadResult Read(void* buffer, size_t maxCount, size_t& got);
    // Writes every byte within `timeoutMs`; false when it could not.
    bool Write(const void* data, size_t length, int timeoutMs);
    // Writes every byte by `deadline`: while the driver has no room it waits
    // in short slices and calls `between` after each one (when given); a
    // `between` that returns false ends the wait. Returns how many bytes the
    // driver took: `length` only when every byte went.
    size_t WriteBy(const void* data, size_t length, std::chrono::steady_clock::time_point deadline,
                   const std::function<bool()>& between = {});

    enum class WaitResult { Readable, Woken, HungUp };
    // Blocks until bytes arrive, `wakeFd` becomes readable or the far end
    // hangs up.
    WaitResult WaitReadable(int wakeFd);

    size_t InQueue() const;
    size_t OutQueue() const;
    void Purge();
    // Drops bytes received and not yet read; bytes still going out are kept.
    void PurgeInput();
    // Waits until the driver has sent what was written, at most `maxMs`.
    void DrainOutput(int maxMs);

    bool SetDtr(bool on) override;
    bool GetDsr(bool& on) override;

private:
    int m_fd = -1;
};

// termios2: sets any rate (BOTHER) on an open tty; false when the driver
// refuses. ReadBaudRate gives back the output rate the driver holds.
bool SetAnyBaudRate(int fd, uint32_t baud);
bool ReadBaudRate(int fd, uint32_t& baud);

// The device path of port `port` (1-based), see above; "" when none.
std::string SerialDevicePath(int port);
// The serial devices present, in the order in which new ones get numbers.
std::vector<std::string> EnumerateSerialDevices();

} // namespace orvix
