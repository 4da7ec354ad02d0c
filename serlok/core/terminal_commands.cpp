/*
 * Sets the board clock, sends text and appends received bytes to a capture file. RunClockSet sends
 * one checked frame at a time and waits in AwaitAck for its answer; SendTextFilePieces fills a
 * buffer from the file and leaves the cutting to SendTextPieces. The waits and the sends pump the
 * link, so the user interface keeps running meanwhile.
 */
#include "serlok/core/terminal_commands.h"

#include "orvix/link/link_constants.h"
#include "platform/file_io.h"
#include "platform/system_text.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace orvix {

namespace {

constexpr std::array<uint8_t, 256> MakeCrc8Table() {
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i) {
        uint8_t c = static_cast<uint8_t>(i);
        // Shifts out eight bits, folding in the polynomial whenever the top bit falls out. For i =
        // 1, seven shifts give 0x80 and the eighth gives 0x07.
        for (int k = 0; k < 8; ++k) c = static_cast<uint8_t>((c & 0x80) ? (c << 1) ^ 0x07 : c << 1);
        t[static_cast<size_t>(i)] = c;
    }
    return t;
}
constexpr std::array<uint8_t, 256> kCrc8Table = MakeCrc8Table();

// 1 ACK, 0 another byte or nothing within the time.
bool AwaitAck(ISerlokIo& io, int timeoutMs) {
    int64_t start = io.NowMs();
    while (true) {
        uint16_t v = io.ReadByte();
        // The first byte decides, so a stray byte fails the wait at once. Values above 0xFF are no
        // bytes, and the wait goes on until the time-out.
        if (v <= 0xFF) return v == ACK;
        if (io.NowMs() - start > timeoutMs) return false;
        io.Pump();
        io.SleepMs(1);
    }
}

} // namespace

uint8_t Crc8(std::span<const uint8_t> bytes) {
    uint8_t crc = 0;
    for (uint8_t b : bytes) crc = kCrc8Table[crc ^ b];
    return crc;
}

std::array<uint8_t, 8> ClockSetFrame(uint8_t command, uint8_t a, uint8_t b, uint8_t c) {
    std::array<uint8_t, 8> f = {0x02, 0x04, command, a, b, c, 0, 0x03};
    f[6] = Crc8(std::span<const uint8_t>(f.data() + 1, 5));
    return f;
}

bool RunClockSet(ISerlokIo& io, const std::tm& when, int timeoutMs) {
    // An old ACK left in the ring would otherwise be taken as the answer to the date frame.
    io.ResetRing();
    // tm_year counts from 1900 and tm_mon from 0: the year 2024 is 124 and goes out as 24, January
    // as 1.
    auto date = ClockSetFrame('C', static_cast<uint8_t>(when.tm_year % 100), static_cast<uint8_t>(when.tm_mon + 1),
                              static_cast<uint8_t>(when.tm_mday));
    if (!io.Send(date.data(), date.size()) || !AwaitAck(io, timeoutMs)) return false;
    auto time = ClockSetFrame('A', static_cast<uint8_t>(when.tm_hour), static_cast<uint8_t>(when.tm_min),
                              static_cast<uint8_t>(when.tm_sec));
    return io.Send(time.data(), time.size()) && AwaitAck(io, timeoutMs);
}

bool SendTextPieces(ISerlokIo& io, std::span<const uint8_t> bytes) {
    io.Pump();
    for (size_t off = 0; off < bytes.size(); off += 128) {
        // 300 bytes go as 128, 128 and 44.
        size_t n = std::min<size_t>(128, bytes.size() - off);
        if (!io.Send(bytes.data() + off, n)) return false;
        io.Pump();
    }
    return true;
}

TextFileSend SendTextFilePieces(ISerlokIo& io, const std::string& path, std::string& error) {
    uint64_t size = 0;
    const int fd = OpenRegularFile(path, size, &error);
    if (fd < 0) return TextFileSend::FileError;
    std::vector<uint8_t> buffer(128 * 512);  // whole pieces of 128
    TextFileSend result = TextFileSend::Sent;
    for (;;) {
        size_t got = 0;
        // One read may return less than asked for. Filling the buffer keeps its length a multiple
        // of 128, so a short piece can occur only at the end of the file.
        while (got < buffer.size()) {
            const ssize_t n = ::read(fd, buffer.data() + got, buffer.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                error = std::string("cannot read the file: ") + SystemErrorText(errno);
                result = TextFileSend::FileError;
            }
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        // After a read error the bytes gathered in this round are not sent.
        if (result != TextFileSend::Sent) break;
        if (got > 0 && !SendTextPieces(io, std::span<const uint8_t>(buffer.data(), got))) {
            result = TextFileSend::LinkError;
            break;
        }
        // A partly filled buffer means the end of the file. A file of exactly 65536 bytes takes a
        // second round that reads nothing.
        if (got < buffer.size()) break;
    }
    ::close(fd);
    return result;
}

bool CaptureFile::Open(const std::string& path, std::string& error) {
    Close();
    m_file = std::fopen(path.c_str(), "ab");
    if (!m_file) {
        error = SystemErrorText(errno);
        return false;
    }
    return true;
}

bool CaptureFile::Write(const uint8_t* data, size_t count) {
    if (!m_file) return false;
    // Flushing every chunk hands it to the system at once. On failure the file is closed, so later
    // calls return false straight away.
    if (std::fwrite(data, 1, count, m_file) != count || std::fflush(m_file) != 0) {
        Close();
        return false;
    }
    return true;
}

void CaptureFile::Close() {
    if (m_file) std::fclose(m_file);
    m_file = nullptr;
}

} // namespace orvix
