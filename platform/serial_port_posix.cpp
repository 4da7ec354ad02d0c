/*
 * Runs a serial line through one non-blocking descriptor, the object's only state. Open claims the
 * device and empties its queues, Configure sets format and rate, and then WaitReadable does the
 * blocking while Read takes what is there. Writing loops over short polls up to a deadline. The
 * object has no lock of its own. The last function turns a port number into a path through the
 * profile.
 */
#include "serial_port.h"

#include "profile.h"
#include "reasons.h"
#include "serial_ports.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace orvix {
namespace {

// Zero stands for a rate without a constant here. It is also the value of B0, which hangs up the
// line, so Configure does not pass it on as a speed.
speed_t StandardSpeed(uint32_t baud) {
    switch (baud) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 921600: return B921600;
    default: return 0;
    }
}

} // namespace

SerialPort::~SerialPort() { Close(); }

bool SerialPort::Open(const std::string& path, std::string* error) {
    Close();
    // The reason, with the system's after it where the system gave one.
    auto fail = [&](Reason what, bool system = true) {
        // The message is made before the close, which could overwrite errno.
        if (error) *error = system ? ReasonWithSystem(what, errno) : ReasonText(what);
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
        return false;
    };
    if (path.empty()) return fail(Reason::PortHasNoDevice, false);
    // O_NOCTTY keeps the line from becoming the controlling terminal, O_NONBLOCK keeps the open
    // from waiting for a carrier, and O_CLOEXEC keeps started programs from inheriting the port
    // and its lock.
    m_fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0) return fail(Reason::PortCannotOpen);
    if (!isatty(m_fd)) return fail(Reason::PortNotSerial, false);
    // TIOCEXCL keeps further opens out (except privileged ones); the lock
    // makes a port held by another program fail here in every case.
    if (flock(m_fd, LOCK_EX | LOCK_NB) != 0)
        return errno == EWOULDBLOCK ? fail(Reason::PortInUse, false) : fail(Reason::PortCannotOpen);
    // Set only once the lock is won, so a failed attempt does not change the state of a port that
    // another program holds.
    if (ioctl(m_fd, TIOCEXCL) != 0) return fail(Reason::PortCannotOpen);
    Purge();
    return true;
}

bool SerialPort::Configure(const SerialParams& p) {
    if (m_fd < 0) return false;
    termios tio {};
    // Starting from the present settings keeps those not named below, including the old rate when
    // the new one has no constant.
    if (tcgetattr(m_fd, &tio) != 0) return false;
    cfmakeraw(&tio);
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK | ISTRIP | IGNBRK | BRKINT | PARMRK |
                                          ICRNL | INLCR | IGNCR);
    tio.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    tio.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS | CMSPAR);
    // CLOCAL ignores the carrier line, so a device that does not raise it is not taken for a
    // hang-up; CREAD turns the receiver on.
    tio.c_cflag |= CLOCAL | CREAD;
    switch (p.byteSize) {
    case 5: tio.c_cflag |= CS5; break;
    case 6: tio.c_cflag |= CS6; break;
    case 7: tio.c_cflag |= CS7; break;
    // Sizes other than 5, 6 and 7 are taken as 8.
    default: tio.c_cflag |= CS8; break;
    }
    switch (p.parity) {
    case 1: tio.c_cflag |= PARENB | PARODD; break;
    case 2: tio.c_cflag |= PARENB; break;
    // With CMSPAR the parity bit is fixed, and PARODD picks its value: 1 for mark, 0 for space.
    case 3: tio.c_cflag |= PARENB | PARODD | CMSPAR; break;
    case 4: tio.c_cflag |= PARENB | CMSPAR; break;
    default: break;
    }
    if (p.stopBits != 0) tio.c_cflag |= CSTOPB;
    // With VMIN 0 a read of an empty line returns 0 even without a hang-up;
    // VMIN 1 on a non-blocking descriptor gives EAGAIN instead.
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    speed_t sp = StandardSpeed(p.baudRate);
    if (sp != 0) {
        cfsetispeed(&tio, sp);
        cfsetospeed(&tio, sp);
    }
    if (tcsetattr(m_fd, TCSANOW, &tio) != 0) return false;
    // A rate such as 250000 is set after tcsetattr. Done before, it would be undone, because tio
    // still carries the rate read at the start.
    if (sp == 0) return SetAnyBaudRate(m_fd, p.baudRate);
    return true;
}

void SerialPort::Close() {
    if (m_fd < 0) return;
    ::close(m_fd);  // releases the lock too
    m_fd = -1;
}

// Calling it on a closed port gives HungUp, so a reading loop ends the same way as on a lost line.
SerialPort::ReadResult SerialPort::Read(void* buffer, size_t maxCount, size_t& got) {
    got = 0;
    if (m_fd < 0) return ReadResult::HungUp;
    if (maxCount == 0) return ReadResult::Nothing;
    for (;;) {
        ssize_t n = ::read(m_fd, buffer, maxCount);
        if (n > 0) { got = static_cast<size_t>(n); return ReadResult::Data; }
        if (n == 0) {
            // End of file only when the line reports a hang-up.
            pollfd pfd{m_fd, POLLIN, 0};
            // The zero timeout only asks for the present state and does not wait.
            if (::poll(&pfd, 1, 0) > 0 && (pfd.revents & (POLLHUP | POLLERR | POLLNVAL))) return ReadResult::HungUp;
            return ReadResult::Nothing;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return ReadResult::Nothing;
        return ReadResult::HungUp;  // EIO: the line went away
    }
}

// A partial write also gives false; callers that need the count use WriteBy.
bool SerialPort::Write(const void* data, size_t length, int timeoutMs) {
    return WriteBy(data, length, std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs)) == length;
}

size_t SerialPort::WriteBy(const void* data, size_t length, std::chrono::steady_clock::time_point deadline,
                           const std::function<bool()>& between) {
    if (m_fd < 0) return 0;
    auto p = static_cast<const uint8_t*>(data);
    size_t done = 0;
    while (done < length) {
        // The write is tried before the clock is looked at, so even an expired deadline sends what
        // fits at once.
        const ssize_t n = ::write(m_fd, p + done, length - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return done;
        // The cast drops fractions: with 0.4 ms left the count is 0 and the wait ends.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return done;
        // Short slices, and the write tried again after each: a driver may
        // make room without waking the poll (a pseudo-terminal does), and
        // the caller stays responsive while the line empties.
        pollfd pfd{m_fd, POLLOUT, 0};
        // With 37 ms left the slice is 10 ms, with 4 ms left it is 4, so the wait does not run
        // past the deadline by a whole slice.
        const int slice = static_cast<int>(std::min<int64_t>(left.count(), 10));
        if (::poll(&pfd, 1, slice) < 0 && errno != EINTR) return done;
        if (pfd.revents & (POLLHUP | POLLERR | POLLNVAL)) return done;
        // Called after each slice, also when the poll has just found room.
        if (between && !between()) return done;
    }
    return done;
}

// The port must be open: poll ignores a negative descriptor, which would leave only wakeFd to end
// the wait. A negative wakeFd is allowed and leaves the port watched alone.
SerialPort::WaitResult SerialPort::WaitReadable(int wakeFd) {
    for (;;) {
        pollfd fds[2] = {{m_fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        int r = ::poll(fds, wakeFd >= 0 ? 2 : 1, -1);
        if (r < 0) {
            if (errno == EINTR) continue;
            return WaitResult::HungUp;
        }
        // The order of the tests sets the priority. A wake-up wins over waiting data, so a steady
        // stream cannot delay it, and data wins over a hang-up, so the last bytes can be read
        // before the loss is reported.
        if (wakeFd >= 0 && (fds[1].revents & POLLIN)) return WaitResult::Woken;
        if (fds[0].revents & POLLIN) return WaitResult::Readable;
        if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) return WaitResult::HungUp;
    }
}

// Zero means an empty queue, a closed port or a failed query alike.
size_t SerialPort::InQueue() const {
    int n = 0;
    if (m_fd < 0 || ioctl(m_fd, FIONREAD, &n) != 0 || n < 0) return 0;
    return static_cast<size_t>(n);
}

size_t SerialPort::OutQueue() const {
    int n = 0;
    if (m_fd < 0 || ioctl(m_fd, TIOCOUTQ, &n) != 0 || n < 0) return 0;
    return static_cast<size_t>(n);
}

void SerialPort::Purge() {
    if (m_fd >= 0) tcflush(m_fd, TCIOFLUSH);
}

void SerialPort::PurgeInput() {
    if (m_fd >= 0) tcflush(m_fd, TCIFLUSH);
}

void SerialPort::DrainOutput(int maxMs) {
    // tcdrain could block for ever behind flow control; poll the queue.
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxMs);
    // A queue that cannot be read counts as 0 and ends the wait, so a lost device does not use up
    // the full time.
    while (m_fd >= 0 && OutQueue() > 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

bool SerialPort::SetDtr(bool on) {
    if (m_fd < 0) return false;
    int bits = TIOCM_DTR;
    // These calls set or clear just the given bit, so RTS keeps its state.
    return ioctl(m_fd, on ? TIOCMBIS : TIOCMBIC, &bits) == 0;
}

// On failure `on` is left untouched.
bool SerialPort::GetDsr(bool& on) {
    int bits = 0;
    if (m_fd < 0 || ioctl(m_fd, TIOCMGET, &bits) != 0) return false;
    on = (bits & TIOCM_DSR) != 0;
    return true;
}

std::string SerialDevicePath(int port) {
    // Numbers below 1 are only looked up under their key. From 1 on, the lookup may also number
    // devices found for the first time and store them.
    if (port < 1) return Profile().GetString("COMPATH", "COM" + std::to_string(port), "");
    return MappedSerialPath(port);
}

} // namespace orvix
