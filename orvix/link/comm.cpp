/*
 * Runs a serial port with a reader thread that hands received bytes to the owner's handler, while
 * writes and modem lines are driven from the calling side. Open configures the port, clears old
 * wake-ups and starts the reader; ClosePort clears the run flag, wakes the reader through an
 * eventfd, waits for it and only then closes the port. m_bOpen and m_bHungUp are shared by both
 * sides, and a hang-up stops writes until Close resets it. Write also keeps an estimate of when
 * the line falls idle, which sets its own time limit and that of WaitUntilSent.
 */
#include "comm.h"
#include "line_time.h"

#include <algorithm>

#include "platform/reasons.h"
#include "platform/ui_services.h"

#include <chrono>
#include <cstdio>
#include <sys/eventfd.h>
#include <unistd.h>

namespace orvix {

CComm::CComm() = default;

// The reader waits on the wake descriptor, so it has to be finished by Close before the descriptor
// goes.
CComm::~CComm() {
    Close();
    if (m_wakeFd >= 0) ::close(m_wakeFd);
}

// Only stores the values: the port takes them at the next Open, though Write's timing uses them at
// once.
void CComm::SetPortParams(uint8_t port, uint32_t baudRate, uint8_t byteSize, uint8_t parity, uint8_t stopBits,
                          uint8_t flowCode) {
    m_nPort = port;
    m_nBaudRate = baudRate;
    m_nByteSize = byteSize;
    m_nParity = parity;
    m_nStopBits = stopBits;
    m_nFlowCode = flowCode;
}

// Created once and kept over later opens. It must be non-blocking, or the loop in Open that
// empties it would hang.
bool CComm::CreateEvents() {
    if (m_wakeFd >= 0) return true;
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    return m_wakeFd >= 0;
}

// The handler is swapped as a whole through an atomic shared pointer. A reader in the middle of a
// call holds its own reference, so the old handler lives until that call returns; an empty handler
// turns delivery off.
void CComm::SetOwnerWindow(ReceiveHandler handler) {
    std::shared_ptr<const ReceiveHandler> p;
    if (handler) p = std::make_shared<const ReceiveHandler>(std::move(handler));
    std::atomic_store(&m_owner, p);
}

// Swapped like the owner's handler; it is called on the reader thread.
void CComm::SetLostHandler(std::function<void()> handler) {
    std::shared_ptr<const std::function<void()>> p;
    if (handler) p = std::make_shared<const std::function<void()>>(std::move(handler));
    std::atomic_store(&m_lost, p);
}

bool CComm::Open() {
    if (m_bOpen.load()) Close();
    if (!CreateEvents()) return false;
    m_devicePath = SerialDevicePath(m_nPort);
    if (!m_port.Open(m_devicePath, &m_lastError)) return false;
    if (!ConfigurePort()) {
        m_lastError = ReasonText(Reason::PortCannotConfigure);
        m_port.Close();
        return false;
    }
    // Drop a wake-up left from an earlier close.
    uint64_t v;
    // The reader never empties the counter itself, so a leftover count would keep waking it
    // without end. The read fails once the counter is 0, which ends the loop.
    while (::read(m_wakeFd, &v, sizeof v) > 0) {}
    m_bHungUp = false;
    // Must be set before the thread starts, since the reader leaves as soon as it finds the flag
    // false.
    m_bOpen = true;
    m_reader = std::thread([this] { ReaderThread(); });
    return true;
}

bool CComm::ConfigurePort() {
    SerialParams p;
    p.baudRate = m_nBaudRate;
    p.byteSize = m_nByteSize;
    p.parity = m_nParity;
    p.stopBits = m_nStopBits;
    if (!m_port.Configure(p)) return false;
    m_dtrControl = DTR_CONTROL_ENABLE;
    Lines().SetDtr(true);  // a pseudo-terminal has no lines: ignored
    return true;
}

uint32_t CComm::GetInQueueCount() { return static_cast<uint32_t>(m_port.InQueue()); }
uint32_t CComm::GetOutQueueCount() { return static_cast<uint32_t>(m_port.OutQueue()); }

// Bytes taken here do not reach the owner's handler, as the reader thread draws from the same
// port. Returns 0 when nothing came or the line hung up.
uint32_t CComm::Read(uint8_t* buffer, uint32_t maxCount) {
    size_t got = 0;
    auto r = m_port.Read(buffer, maxCount, got);
    if (r == SerialPort::ReadResult::HungUp) m_bHungUp = true;
    return static_cast<uint32_t>(got);
}

namespace {
// Bits on the line per byte: start, data, parity and stop bits.
uint64_t LineBitsOfByte(uint8_t byteSize, uint8_t parity, uint8_t stopBits) {
    // 8 data bits without parity and stop code 0 make 1 + 8 + 0 + 1 = 10; parity and any other
    // stop code make 12. A byte size of 0 counts as 8.
    return 1 + (byteSize ? byteSize : 8) + (parity ? 1 : 0) + (stopBits ? 2 : 1);
}
} // namespace

int CComm::BitsPerByte() const { return static_cast<int>(LineBitsOfByte(m_nByteSize, m_nParity, m_nStopBits)); }

// Returns true only when the driver took every byte, which does not mean they have left the line.
bool CComm::Write(const uint8_t* data, uint32_t length) {
    if (length == 0) return true;
    if (!m_bOpen.load() || m_bHungUp.load()) return false;
    const auto now = std::chrono::steady_clock::now();
    const uint64_t rate = m_nBaudRate ? m_nBaudRate : 9600;
    const uint64_t bits = LineBitsOfByte(m_nByteSize, m_nParity, m_nStopBits);
    // The driver makes room only as the bytes before these leave the line:
    // the write may take as long as all of them need, however long that is.
    const uint64_t aheadUs =
        m_lineFreeAt > now ? std::chrono::duration_cast<std::chrono::microseconds>(m_lineFreeAt - now).count() : 0;
    // Turns the waiting time into bytes, rounded up: 50000 us at 9600 baud and 10 bits per byte is
    // 48 bytes.
    const uint64_t ahead = (aheadUs * rate + bits * 1000000ull - 1) / (bits * 1000000ull);
    const int limitMs = LineDrainLimitMs(ahead + length, static_cast<uint32_t>(rate), static_cast<int>(bits),
                                         m_nWriteMarginMs);
    const auto onLine = std::chrono::microseconds(length * bits * 1000000ull / rate);
    // An idle line counts from now, a busy one from the end of what is already booked. 96 bytes at
    // 9600 baud and 10 bits add 100 ms.
    m_lineFreeAt = std::max(m_lineFreeAt, now) + onLine;
    const size_t took = m_port.WriteBy(data, length, now + std::chrono::milliseconds(limitMs), [this] {
        // A line that went away takes nothing more.
        if (m_bHungUp.load()) return false;
        return !m_writeWait || m_writeWait();
    });
    m_nBytesWritten += took;
    return took == length;
}

// Returns when the driver's queue is empty and the estimated line time has passed, or at maxMs, or
// on a hang-up. A negative maxMs counts as 0.
void CComm::WaitUntilSent(int maxMs) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(maxMs, 0));
    while (m_port.IsOpen() && !m_bHungUp.load()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= until) return;
        if (m_port.OutQueue() == 0 && now >= m_lineFreeAt) return;
        // The window stays served while the line empties.
        PumpMessages();
        // Sleeps 10 ms at most so that messages are still pumped, and about 2 ms when the estimate
        // has passed but the queue is not empty. It does not aim past the deadline.
        const auto left = std::min(until, std::max(m_lineFreeAt, now + std::chrono::milliseconds(2))) - now;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(left, std::chrono::milliseconds(10)));
    }
}

// Runs on the reader thread with a pointer into its local buffer, so a handler must copy what it
// wants to keep.
void CComm::NotifyReceived(const uint8_t* data, size_t count) {
    if (count == 0) return;
    auto owner = std::atomic_load(&m_owner);
    if (owner) (*owner)(data, count);
}

void CComm::ReaderThread() {
    uint8_t buffer[COMM_CHUNK];
    while (m_bOpen.load()) {
        auto w = m_port.WaitReadable(m_wakeFd);
        if (w == SerialPort::WaitResult::Woken) continue;  // run flag tested above
        bool hung = (w == SerialPort::WaitResult::HungUp);
        if (!hung) {
            // Reads until the port has nothing more, then goes back to waiting.
            for (;;) {
                size_t got = 0;
                auto r = m_port.Read(buffer, sizeof buffer, got);
                if (r == SerialPort::ReadResult::Data) {
                    NotifyReceived(buffer, got);
                    // The handler may have closed the link during the call; reading must not go on
                    // then.
                    if (!m_bOpen.load()) break;
                    continue;
                }
                if (r == SerialPort::ReadResult::HungUp) hung = true;
                break;
            }
        }
        if (hung) {
            // The far end closed: the link reads as closed from now on and
            // the reader ends instead of spinning on the hang-up.
            m_bHungUp = true;
            if (auto lost = std::atomic_load(&m_lost)) (*lost)();
            break;
        }
    }
}

// The wanted state is remembered even when the port cannot set the line; the return value tells
// whether it could.
bool CComm::ApplyDtr(DtrControl control) {
    m_dtrControl = control;
    return Lines().SetDtr(control != DTR_CONTROL_DISABLE);
}

// Raising a line that is already up does nothing.
bool CComm::SetDtr(bool raise) {
    if (!m_bOpen.load()) return false;
    if (raise) {
        if (m_dtrControl == DTR_CONTROL_DISABLE) ApplyDtr(DTR_CONTROL_ENABLE);
        return true;
    }
    if (m_dtrControl != DTR_CONTROL_ENABLE) ApplyDtr(DTR_CONTROL_ENABLE);  // make a real on-to-off change
    ApplyDtr(DTR_CONTROL_DISABLE);
    return true;
}

void CComm::PumpMessages() {
    if (m_pump) m_pump();
    else Ui().PumpMessages();
}

// The argument matters only for device info and device selection: selecting 2 gives "ATO2\r". An
// unknown code gives an empty text, which SendAtCommand answers with -3.
std::string CComm::AtCommandText(uint32_t code, int argument) {
    char text[64];
    switch (code) {
    case AT_ATTENTION: return "AT\r";
    case AT_DEVICE_INFO: std::snprintf(text, sizeof text, "AT+BTINFODEV?%d\r", argument); return text;
    case AT_DEVICE_COUNT: return "AT+BTCOUNT?\r";
    case AT_SELECT_DEVICE: std::snprintf(text, sizeof text, "ATO%d\r", argument); return text;
    case AT_CANCEL: return "AT+BTCANCEL\r";
    case AT_HANG_UP: return "ATH\r";
    default: return {};
    }
}

// Returns 0 on a closed port, -1 when DSR stays up, -3 for an unknown code and 1 when the sequence
// ran through. 1 does not say that the adapter answered.
int CComm::SendAtCommand(uint32_t code, int argument) {
    if (!m_bOpen.load()) return 0;
    // The adapter listens for commands only while DTR is low.
    if (m_dtrControl == DTR_CONTROL_ENABLE) ApplyDtr(DTR_CONTROL_DISABLE);
    auto pause = [this](int ms) {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    bool dsr = false;
    // A port that cannot report DSR skips the wait. Otherwise DSR has to fall within 200 polls,
    // with messages pumped between them.
    if (Lines().GetDsr(dsr) && dsr) {
        int polls = 0;
        for (;;) {
            pause(m_nDsrPollMs);
            PumpMessages();
            if (!Lines().GetDsr(dsr) || !dsr) break;
            if (++polls >= 200) return -1;
        }
    }
    std::string text = AtCommandText(code, argument);
    if (text.empty()) return -3;
    Write(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()));
    PumpMessages();
    dsr = false;
    bool known = Lines().GetDsr(dsr);
    PumpMessages();
    if (known && !dsr) {
        // Gives DSR up to 20 polls to rise again; DTR is raised afterwards whether it did or not.
        for (int i = 0; i < 20; ++i) {
            pause(m_nDsrRisePollMs);
            PumpMessages();
            if (!Lines().GetDsr(dsr) || dsr) break;
        }
    }
    ApplyDtr(DTR_CONTROL_ENABLE);
    return 1;
}

// The flag has to fall before the join, or the reader would go on looping and the join would not
// return.
bool CComm::ClosePort() {
    m_bOpen = false;
    if (m_wakeFd >= 0) {
        uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(m_wakeFd, &one, sizeof one);
    }
    if (m_reader.joinable()) {
        // A handler that closes the link runs on the reader thread, and a thread cannot join
        // itself. It is detached and leaves its loop once the handler returns.
        if (m_reader.get_id() == std::this_thread::get_id()) m_reader.detach();
        else m_reader.join();
    }
    if (m_port.IsOpen()) {
        // The last frame written (a simplex end frame, say) may still be in
        // the driver's queue: let it leave the wire before the line drops,
        // and throw away only what came in. A line that went away takes
        // nothing more.
        if (!m_bHungUp.load()) {
            const uint64_t rate = m_nBaudRate ? m_nBaudRate : 9600;
            // Allows 10 bits per queued byte plus 500 ms, at most 10 s: 960 bytes at 9600 baud
            // give 1000 + 500 = 1500 ms.
            const uint64_t waitMs = std::min<uint64_t>(m_port.OutQueue() * 10000ull / rate + 500, 10000);
            m_port.DrainOutput(static_cast<int>(waitMs));
            Lines().SetDtr(false);
        }
        // The next connection starts with an idle line, not with this one's estimate.
        m_lineFreeAt = {};
        m_port.PurgeInput();
        m_port.Close();
    }
    m_dtrControl = DTR_CONTROL_DISABLE;
    return true;
}

bool CComm::Close() {
    // After a hang-up the reader has ended but is still joinable, and starting a new thread over
    // it would terminate the program. Any of the three signs is therefore enough to run ClosePort,
    // and a second Close does nothing more.
    if (m_bOpen.load() || m_port.IsOpen() || m_reader.joinable()) ClosePort();
    m_bHungUp = false;
    return true;
}

} // namespace orvix
