// CComm: one serial port, opened raw and exclusively, with a reader thread
// that hands every received chunk (at most 1024 bytes) to its owner. The
// owner's handler runs on the reader thread; the frame queues the chunk
// for its user-interface thread (the WM_COMM_RECEIVED path). No wx here:
// the service terminal builds the same class.
#pragma once

#include "link_constants.h"
#include "platform/serial_port.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace orvix {

class CComm {
public:
    // Called on the reader thread with each chunk, in order.
    using ReceiveHandler = std::function<void(const uint8_t* data, size_t count)>;

    CComm();
    ~CComm();
    CComm(const CComm&) = delete;
    CComm& operator=(const CComm&) = delete;

    void SetPortParams(uint8_t port, uint32_t baudRate, uint8_t byteSize, uint8_t parity, uint8_t stopBits,
                       uint8_t flowCode);
    // Prepares the wake-up channel of the reader; true when ready.
    bool CreateEvents();
    // The owner that receives the chunks; may be set before Open.
    void SetOwnerWindow(ReceiveHandler handler);
    // Called once on the reader thread when the line goes away (the device
    // was unplugged, reads fail with EIO, the far end hung up), after the
    // last chunk; may be set before Open.
    void SetLostHandler(std::function<void()> handler);
    // Opens the device that the port number maps to (SerialDevicePath) and
    // starts the reader. false leaves the port closed.
    bool Open();
    bool ConfigurePort();

    uint32_t GetInQueueCount();
    uint32_t GetOutQueueCount();
    // Reads only what has already arrived.
    uint32_t Read(uint8_t* buffer, uint32_t maxCount);
    // Hands the bytes to the driver. While it has no room the write waits
    // as long as the line needs for the bytes written before and these
    // (LineDrainLimitMs with m_nWriteMarginMs), calling the write-wait
    // handler between short slices. false when the port is closed, the
    // handler gave up, or the driver did not take every byte in that time:
    // the bytes it did take (BytesWritten) may end in a cut frame.
    bool Write(const uint8_t* data, uint32_t length);
    // Called while a write waits for room; returning false ends the write
    // (a Cancel). Default: none, the write waits without pumping.
    void SetWriteWait(std::function<bool()> handler) { m_writeWait = std::move(handler); }
    // Every byte the driver took from this port's writes, all opens counted.
    uint64_t BytesWritten() const { return m_nBytesWritten.load(); }
    int m_nWriteMarginMs = 2000;
    // Waits, at most `maxMs`, until every byte written has left the line:
    // the driver's output queue is empty and the time the bytes take at the
    // port's speed has passed since they were handed over. The second holds
    // where the driver cannot tell its queue (a pseudo-terminal, many USB
    // adapters). Returns at once when the line went away.
    void WaitUntilSent(int maxMs);
    // Bits a byte takes on the line at the port's settings: start, data,
    // parity and stop bits.
    int BitsPerByte() const;

    bool SetDtr(bool raise);
    // 1 done, 0 port not open, -1 DSR did not go off, -3 unknown code.
    int SendAtCommand(uint32_t code, int argument);
    // The text an AT code sends ("" for an unknown code).
    static std::string AtCommandText(uint32_t code, int argument);

    bool Close();
    bool ClosePort();

    // Open and the far end has not hung up.
    bool IsOpen() const { return m_bOpen.load() && !m_bHungUp.load(); }
    // The reader's run flag: a handler that waits tests it.
    bool IsRunning() const { return m_bOpen.load(); }
    bool HungUp() const { return m_bHungUp.load(); }
    // The device path the last Open used and the reason it failed.
    const std::string& DevicePath() const { return m_devicePath; }
    const std::string& LastError() const { return m_lastError; }

    // Modem lines: the port's own unless replaced (tests; nullptr restores).
    void SetModemLines(IModemLines* lines) { m_pLines = lines; }
    // What the DSR waits of SendAtCommand call between polls (default:
    // Ui().PumpMessages()).
    void SetPump(std::function<void()> pump) { m_pump = std::move(pump); }
    void PumpMessages();
    // Pause between DSR polls (10 ms and 100 ms); tests shorten them.
    int m_nDsrPollMs = 10;
    int m_nDsrRisePollMs = 100;

    enum DtrControl : uint8_t { DTR_CONTROL_DISABLE = 0, DTR_CONTROL_ENABLE = 1, DTR_CONTROL_HANDSHAKE = 2 };
    DtrControl GetDtrControl() const { return m_dtrControl; }

    uint8_t m_nPort = 0;
    uint8_t m_nByteSize = 8;
    uint8_t m_nFlowCode = 4;  // kept; the port always runs without flow control
    uint8_t m_nParity = 0;
    uint8_t m_nStopBits = 0;
    uint32_t m_nBaudRate = 115200;

private:
    void ReaderThread();
    void NotifyReceived(const uint8_t* data, size_t count);
    IModemLines& Lines() { return m_pLines ? *m_pLines : m_port; }
    bool ApplyDtr(DtrControl control);

    SerialPort m_port;
    std::atomic<bool> m_bOpen{false};
    std::atomic<bool> m_bHungUp{false};
    int m_wakeFd = -1;
    std::thread m_reader;
    std::shared_ptr<const ReceiveHandler> m_owner;  // read by the reader via atomic_load
    std::shared_ptr<const std::function<void()>> m_lost;  // the same
    IModemLines* m_pLines = nullptr;
    DtrControl m_dtrControl = DTR_CONTROL_ENABLE;
    std::function<void()> m_pump;
    std::string m_devicePath;
    std::string m_lastError;
    // When the last byte written will have left the line at the port's speed.
    std::chrono::steady_clock::time_point m_lineFreeAt{};
    std::function<bool()> m_writeWait;
    std::atomic<uint64_t> m_nBytesWritten{0};
};

} // namespace orvix
