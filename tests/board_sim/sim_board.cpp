/*
 * Plays the board's end of a link over a descriptor, a loopback TCP listener or a loopback UDP
 * socket, answering requests, storing downloads and misbehaving as its Config asks. Start launches
 * one thread in Run, which feeds received bytes singly to OnByte; that gathers a frame in m_in and
 * passes it to the serial, network or AT handler, and answers leave through Reply, SendReply or
 * Send. Tests read the results through getters on their own thread, so shared state lies under
 * m_mutex. Handlers lock it again while Run holds it, so it has to be a recursive mutex. Stop
 * joins the thread before closing descriptors.
 */
#include "sim_board.h"

#include <algorithm>
#include <chrono>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <zlib.h>

namespace boardsim {
namespace {

// Low byte first, and bits above the sixteenth are cut off without notice: 3000 (0x0BB8) goes out
// as B8 0B.
void Le16(std::vector<uint8_t>& v, uint32_t x) {
    v.push_back(x & 0xFF);
    v.push_back((x >> 8) & 0xFF);
}
void Le32(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back((x >> (8 * i)) & 0xFF);
}

} // namespace

// Polynomial 0x1021, start value 0, highest bit first; no bytes give 0. The single byte 01 becomes
// 0x0100, reaches 0x10000 on the eighth shift and ends as 0x1021.
uint16_t Crc16Xmodem(const uint8_t* data, size_t n) {
    uint32_t crc = 0;
    for (size_t i = 0; i < n; ++i) {
        crc ^= static_cast<uint32_t>(data[i]) << 8;
        for (int bit = 0; bit < 8; ++bit) {
            crc <<= 1;
            // The bit shifted out lands in bit 16 of the wider accumulator. The constant carries
            // that bit too, so one XOR applies the polynomial and brings the value back within 16
            // bits.
            if (crc & 0x10000) crc ^= 0x11021;
        }
    }
    return static_cast<uint16_t>(crc);
}

// The sum is the quotient plus the remainder of the byte total divided by the count, so it depends
// on the length as well as the bytes. For 02 3F the total is 65, giving 32 + 1 = 33. The count
// must not be zero, since it is the divisor.
uint8_t NetSum(const uint8_t* data, size_t n) {
    unsigned long total = 0;
    for (size_t i = 0; i < n; ++i) total += data[i];
    unsigned long q = total / n, r = total % n;
    return static_cast<uint8_t>((q + r) & 0xFF);
}

// The order of the pushes is the record's layout, 32 bytes in all; a field put in the middle moves
// everything after it. Model code, version and capabilities follow the Config, the rest is fixed.
std::vector<uint8_t> DeviceBytes(const Config& c) {
    std::vector<uint8_t> v;
    Le32(v, 240115);            // OS date
    Le32(v, 250301);            // application date
    Le32(v, 8u << 20);          // RAM
    Le32(v, 4u << 20);          // ROM
    Le32(v, 1234567890);        // machine number
    Le32(v, c.modelCode);
    Le16(v, 210);               // OS version
    Le16(v, static_cast<uint16_t>(c.appVersion));
    v.push_back(20);            // max columns
    v.push_back(12);            // max rows
    v.push_back(c.capabilities);
    v.push_back(0x5A);          // variant
    return v;
}

// Builds the full 116 bytes whatever the version; Serial cuts them to SettingsLengthFor, while Net
// sends them whole.
std::vector<uint8_t> SettingsBytes(const Config& c) {
    std::vector<uint8_t> v(116);
    // The filler depends on position and on the low four bits of the version, so boards of
    // different versions can be told apart. Byte 10 at version 387 is 0x40 + 30 + 3 = 0x61. The
    // fields set below overwrite it.
    for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<uint8_t>(0x40 + i * 3 + (c.appVersion & 0x0F));
    const char pw[] = "sim4321";
    // The whole 16-byte field is zeroed first, so the seven characters copied in are followed by
    // zeros and not by filler.
    std::fill(v.begin() + 20, v.begin() + 36, 0);
    std::copy(pw, pw + 7, v.begin() + 20);
    v[89] = 5;    // block limit, positive
    v[109] = c.norFlash;
    // A negative format leaves the filler in bytes 8 and 9; otherwise the value goes in low byte
    // first, 16 as 10 00.
    if (c.imageFormat >= 0) {
        v[8] = static_cast<uint8_t>(c.imageFormat);
        v[9] = static_cast<uint8_t>(c.imageFormat >> 8);
    }
    v[110] = 7;   // boot delay
    return v;
}

// Length of the settings reply on the serial line. The limits are inclusive: version 170 gives 40
// bytes, 171 gives 76. The 36-byte form ends right after the field at 20 to 35, and bytes 89, 109
// and 110 exist only in the 116-byte form.
size_t SettingsLengthFor(const Config& c) {
    // This model range is tested before the version, so such a board sends the full record even
    // with a low version number.
    if (c.modelCode >= 0xDC00 && c.modelCode <= 0xDCFF) return 116;
    int v = c.appVersion;
    return v <= 128 ? 36 : v <= 170 ? 40 : v <= 182 ? 76 : 116;
}

// Gives 32 bytes. The first 16 end exactly after the application type, which is where Serial cuts
// the record for versions below 357; moving a field across that border changes what those versions
// report.
std::vector<uint8_t> SpecialBytes(const Config& c) {
    std::vector<uint8_t> v;
    Le16(v, 5);
    Le16(v, 12);
    Le16(v, 4);
    Le16(v, 48);
    v.push_back(1);
    for (int i = 0; i < 5; ++i) v.push_back(static_cast<uint8_t>(0xA0 + i));
    Le16(v, c.appType);
    // The lowest bit of the version shifts this tail by one, so it starts at B0 for an even
    // version and at B1 for an odd one.
    for (int i = 0; i < 16; ++i) v.push_back(static_cast<uint8_t>(0xB0 + i + (c.appVersion & 1)));
    return v;
}

std::vector<uint8_t> FontBytes() {
    std::vector<uint8_t> v;
    Le32(v, 0x0103);
    Le32(v, 11);
    Le32(v, 22);
    Le32(v, 33);
    return v;
}

// Twelve 32-bit values, 48 bytes, used by both Serial and Net when the Config brings no record of
// its own.
std::vector<uint8_t> NoAccidentBytes() {
    std::vector<uint8_t> v;
    for (uint32_t x : {240000u, 0u, 1200u, 0u, 24u, 0u, 251231u, 250101u, 1u, 250315u, 0u, 0u}) Le32(v, x);
    return v;
}

// Twenty records of 64 bytes: a 32-byte name, then eight 32-bit values of record x 100 + place, so
// record 3 holds 300 to 307 and a shifted read shows at once.
std::vector<uint8_t> DepartmentBytes() {
    std::vector<uint8_t> v;
    for (int i = 0; i < 20; ++i) {
        std::vector<uint8_t> name(32, 0);
        std::string text = "dept" + std::to_string(i);
        std::copy(text.begin(), text.end(), name.begin());
        if (i == 3) std::fill(name.begin(), name.end(), 'X');  // no terminating zero
        v.insert(v.end(), name.begin(), name.end());
        for (int k = 0; k < 8; ++k) Le32(v, static_cast<uint32_t>(i * 100 + k));
    }
    return v;
}

// Unpacks a 12-byte header, optional strings, a raw deflate stream and a 4-byte CRC. It returns
// true only when length and CRC both agree; after false the output may hold part of the data and
// must not be used.
bool InflateZalp(const uint8_t* data, size_t n, std::vector<uint8_t>& out) {
    // Sixteen bytes are the header plus the trailing CRC, so the fixed positions read from here on
    // exist. The layout resembles gzip, but the second mark is AB, not 8B.
    if (n < 12 + 4 || data[0] != 0x1F || data[1] != 0xAB || data[2] != 8) return false;
    const uint8_t flags = data[3];
    // The top byte is widened before its shift; as a plain int a value of 0x80 or more would be
    // shifted into the sign bit.
    const uint32_t size = data[8] | (data[9] << 8) | (data[10] << 16) | (static_cast<uint32_t>(data[11]) << 24);
    size_t pos = 12;
    // Each flag announces one zero-terminated string after the header, in this order, as gzip does
    // for name and comment. With flag 0x08 and a one-letter string the position goes from 12 to
    // 14. A string without its zero fails the whole file.
    for (uint8_t field : {uint8_t{0x08}, uint8_t{0x10}}) {
        if (!(flags & field)) continue;
        const void* zero = std::memchr(data + pos, 0, n - pos);
        if (!zero) return false;
        pos = static_cast<size_t>(static_cast<const uint8_t*>(zero) - data) + 1;
    }
    // The size comes from the header, so it is limited to 64 MiB before that much memory is taken.
    if (size > (64u << 20)) return false;
    out.assign(size, 0);
    z_stream z{};
    // Negative window bits make zlib expect a bare deflate stream, with no zlib or gzip header of
    // its own.
    if (inflateInit2(&z, -15) != Z_OK) return false;
    z.next_in = const_cast<Bytef*>(data + pos);
    z.avail_in = static_cast<uInt>(n - pos);
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    // The output buffer is exactly the announced size, so a stream that holds more cannot reach
    // its end and is refused below.
    const int r = inflate(&z, Z_FINISH);
    const size_t produced = out.size() - z.avail_out;
    const size_t rest = z.avail_in;
    inflateEnd(&z);
    // Exactly four input bytes must be left over. That proves the stream ends where the CRC
    // begins, so reading the CRC from the end of the data is right and nothing lies between the
    // two.
    if (r != Z_STREAM_END || produced != size || rest != 4) return false;
    const uint8_t* t = data + n - 4;
    const uint32_t crc = t[0] | (t[1] << 8) | (t[2] << 16) | (static_cast<uint32_t>(t[3]) << 24);
    return crc == static_cast<uint32_t>(crc32(0, out.data(), static_cast<uInt>(out.size())));
}

// Takes over the descriptor: Stop or CloseConnection closes it, and the caller must not. ListenTcp
// and ListenUdp pass -1 and fill in their sockets afterwards.
SimBoard::SimBoard(int fd, Config config) : m_fd(fd), m_c(std::move(config)) {
    [[maybe_unused]] int r = pipe(m_wake);
    // Never empty, even for a multiplexer configured with no devices, because Current returns an
    // element without testing for one.
    m_devices.resize(m_c.front == Front::Multiplexer ? static_cast<size_t>(std::max(m_c.devices, 1)) : 1);
    for (Device& d : m_devices) d.itemFiles = m_c.files;
    // Without a front the line is open from the start. A modem becomes connected by a successful
    // ATDT, and until then OnByte drops whatever is not an AT line.
    if (m_c.front == Front::Board) m_connected = true;
    m_probesLeft = m_c.unansweredProbes;
    m_headersLeft = m_c.unansweredHeaders;
}

// Binds to port 0, so the system picks a free port and getsockname tells which; boards in parallel
// tests do not collide. On failure it returns null, and the destroyed object closes the socket
// through Stop.
std::unique_ptr<SimBoard> SimBoard::ListenTcp(Config config) {
    auto b = std::make_unique<SimBoard>(-1, std::move(config));
    b->m_transport = Transport::TcpListen;
    b->m_listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(b->m_listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(b->m_listenFd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(b->m_listenFd, 4) != 0)
        return nullptr;
    socklen_t len = sizeof a;
    getsockname(b->m_listenFd, reinterpret_cast<sockaddr*>(&a), &len);
    b->m_port = ntohs(a.sin_port);
    b->m_closed = true;  // no connection yet
    return b;
}

// One unconnected socket serves every client; Run notes the sender of each accepted datagram, and
// Send answers to that address. The port is chosen by the system, and a failed bind gives null.
std::unique_ptr<SimBoard> SimBoard::ListenUdp(Config config) {
    auto b = std::make_unique<SimBoard>(-1, std::move(config));
    b->m_transport = Transport::Udp;
    b->m_fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(b->m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return nullptr;
    socklen_t len = sizeof a;
    getsockname(b->m_fd, reinterpret_cast<sockaddr*>(&a), &len);
    b->m_port = ntohs(a.sin_port);
    return b;
}

// The thread polls the wake pipe and Stop writes to it, so the pipe may be closed only after Stop
// has joined the thread.
SimBoard::~SimBoard() {
    Stop();
    if (m_wake[0] >= 0) close(m_wake[0]);
    if (m_wake[1] >= 0) close(m_wake[1]);
}

void SimBoard::Start() {
    // Set before the thread exists; otherwise Run could find it false and leave at once.
    m_run = true;
    m_thread = std::thread([this] { Run(); });
}

// May be called again, as the destructor does: the join is skipped once done, and the descriptors
// are set to -1 after closing.
void SimBoard::Stop() {
    if (m_thread.joinable()) {
        m_run = false;
        // Wakes the poll in Run at once; without it the join could wait out the 200 ms poll time.
        [[maybe_unused]] auto n = write(m_wake[1], "x", 1);
        m_thread.join();
    }
    // A fault that cut the line has already set m_closed and closed the descriptor. The exchange
    // keeps it from being closed twice, when the same number could belong to another open file.
    if (!m_closed.exchange(true) && m_fd >= 0) close(m_fd);
    m_fd = -1;
    if (m_listenFd >= 0) close(m_listenFd);
    m_listenFd = -1;
}

// Ids in order of arrival: serial queries by their own byte, network queries as 0x100 plus the
// byte, and a 02 17 data frame as 0x200. The getters return copies made under the lock, so a test
// may call them while the board runs.
std::vector<int> SimBoard::Requests() {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

// Payload of the latest 02 17 frame, kept even when its sum was wrong and the board answered NAK.
std::vector<uint8_t> SimBoard::LastNetData() {
    std::lock_guard lock(m_mutex);
    return m_lastNetData;
}

// Counts what arrived while the board was busy after an initialisation.
int SimBoard::IgnoredBytes() {
    std::lock_guard lock(m_mutex);
    return m_ignoredBytes;
}

// Counts serial download headers, including those refused or left unanswered; network headers are
// not in it.
int SimBoard::Headers() {
    std::lock_guard lock(m_mutex);
    return m_headers;
}

// Lines that began with '<', without their carriage return and cut at 256 characters.
std::vector<std::string> SimBoard::ValueLines() {
    std::lock_guard lock(m_mutex);
    return m_valueLines;
}

// Devices are numbered from 1, and an unknown number gives an empty list. Looking can change the
// board: a one-way serial download with all its blocks is stored by this call.
std::vector<Download> SimBoard::Downloads(int device) {
    std::lock_guard lock(m_mutex);
    if (device < 1 || static_cast<size_t>(device) > m_devices.size()) return {};
    FinishOneWay(m_devices[static_cast<size_t>(device - 1)]);
    return m_devices[static_cast<size_t>(device - 1)].downloads;
}

// Data of the last download the device accepted as complete. Like Downloads, it first stores a
// whole one-way download.
std::vector<uint8_t> SimBoard::StoredFile(int device) {
    std::lock_guard lock(m_mutex);
    if (device < 1 || static_cast<size_t>(device) > m_devices.size()) return {};
    FinishOneWay(m_devices[static_cast<size_t>(device - 1)]);
    return m_devices[static_cast<size_t>(device - 1)].stored;
}

// The place in the result is the chunk's number, so chunks 0 and 2 give three entries with an
// empty one between.
std::vector<std::vector<uint8_t>> SimBoard::PackedChunks(int device) {
    std::lock_guard lock(m_mutex);
    std::vector<std::vector<uint8_t>> out;
    if (device < 1 || static_cast<size_t>(device) > m_devices.size()) return out;
    for (const auto& [index, chunk] : m_devices[static_cast<size_t>(device - 1)].chunks) {
        if (out.size() <= index) out.resize(index + 1);
        out[index] = chunk.packed;
    }
    return out;
}

std::vector<uint16_t> SimBoard::ItemFiles(int device) {
    std::lock_guard lock(m_mutex);
    if (device < 1 || static_cast<size_t>(device) > m_devices.size()) return {};
    FinishOneWay(m_devices[static_cast<size_t>(device - 1)]);
    return m_devices[static_cast<size_t>(device - 1)].itemFiles;
}

// What a stored file does to the board's item storage: an item file
// (1F 08, then its packed file, whose header carries number + 1000) is
// added, a delete command (1F 09, count, numbers) removes its numbers.
void SimBoard::TakeStoredData(Device& d, const std::vector<uint8_t>& data) {
    // Four bytes are the least both forms need: the prefix with a number for an item file, the
    // prefix with a count for a delete.
    if (data.size() < 4 || data[0] != 0x1F) return;
    if (data[1] == 0x08) {
        std::vector<uint8_t> file;
        // The packed file starts after the two prefix bytes. One that does not unpack or check is
        // ignored here and leaves the item list as it was.
        if (!InflateZalp(data.data() + 2, data.size() - 2, file) || file.size() < 4) return;
        // Low byte first: bytes 01 04 are 1025, which is item file 25.
        const int number = (file[2] | (file[3] << 8)) - 1000;
        if (number < 24 || number > 2047) return;
        // A file sent again adds no second entry, so the list keeps one place per number.
        if (std::find(d.itemFiles.begin(), d.itemFiles.end(), number) == d.itemFiles.end())
            d.itemFiles.push_back(static_cast<uint16_t>(number));
        // Counts item files taken, a repeated one too. When the count runs out the board is held:
        // Run stops reading and later bytes wait on the line.
        if (m_holdAfter > 0 && --m_holdAfter == 0) m_held = true;
    } else if (data[1] == 0x09) {
        const size_t count = data[2] | (data[3] << 8);
        // The bound is tested per number, so a count larger than the data removes just the numbers
        // that are there. Eight bytes with a count of 3 give two removals, since the third would
        // need bytes 8 and 9.
        for (size_t i = 0; i < count && 4 + 2 * i + 1 < data.size(); ++i) {
            const uint16_t number = static_cast<uint16_t>(data[4 + 2 * i] | (data[5 + 2 * i] << 8));
            d.itemFiles.erase(std::remove(d.itemFiles.begin(), d.itemFiles.end(), number), d.itemFiles.end());
        }
    }
}

// Pauses between bursts on the line, longer than 2 ms; they are measured only when a read rate is
// configured.
std::vector<double> SimBoard::IdleGapsMs() {
    std::lock_guard lock(m_mutex);
    return m_gaps;
}

// Device numbers chosen by ATO lines, in order and with repeats; a number outside the devices is
// not entered.
std::vector<int> SimBoard::Selections() {
    std::lock_guard lock(m_mutex);
    return m_selections;
}

std::vector<std::string> SimBoard::AtLines() {
    std::lock_guard lock(m_mutex);
    return m_atLines;
}

// The newest client wins. The old connection is closed only after the accept succeeded, so a
// failed accept leaves it alone.
void SimBoard::Accept() {
    int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    CloseConnection();
    m_fd = fd;
    m_closed = false;
    // Half a frame from the old client must not become the start of the new client's first one.
    m_in.clear();
    ++m_connections;
}

// Also ends serial downloads, but leaves inNetDownload as it is. The records stay, so a client
// that connects again can resume a network transfer with the same size and block size.
void SimBoard::CloseConnection() {
    if (!m_closed.exchange(true) && m_fd >= 0) close(m_fd);
    m_fd = -1;
    m_in.clear();
    for (Device& d : m_devices) d.inDownload = false;
}

// Forgets the half-read frame or AT line and closes both kinds of download on every device;
// download records and stored files remain.
void SimBoard::GiveUpDownloads() {
    std::lock_guard lock(m_mutex);
    m_in.clear();
    m_inAt = false;
    m_atLine.clear();
    for (Device& d : m_devices) d.inDownload = d.inNetDownload = false;
}

// Bytes the system holds that the board has not read yet. For TCP, for UDP and after a failed
// query the answer is 0, which does not mean that nothing is waiting.
size_t SimBoard::PendingBytes() const {
    int n = 0;
    if (m_fd < 0 || m_transport != Transport::Stream || ioctl(m_fd, FIONREAD, &n) != 0 || n < 0) return 0;
    return static_cast<size_t>(n);
}

void SimBoard::Run() {
    std::vector<uint8_t> buf(8192);
    while (m_run) {
        if (!m_held) {
            // Released: the reply it kept goes first.
            std::lock_guard lock(m_mutex);
            if (!m_keptReply.empty()) Send(m_keptReply);
            m_keptReply.clear();
        }
        pollfd fds[3];
        nfds_t n = 0;
        // Slot 0 is the wake pipe in every round. The other two slots depend on state, so their
        // places are remembered in listenAt and dataAt.
        fds[n++] = {m_wake[0], POLLIN, 0};
        int listenAt = -1, dataAt = -1;
        if (m_listenFd >= 0) { listenAt = static_cast<int>(n); fds[n++] = {m_listenFd, POLLIN, 0}; }
        // A held board is not polled for data; otherwise waiting bytes would end every poll at
        // once and the loop would spin.
        if (m_fd >= 0 && !m_closed && !m_held) { dataAt = static_cast<int>(n); fds[n++] = {m_fd, POLLIN, 0}; }
        // The time limit lets the loop notice a released hold or other changed flags even when no
        // descriptor has an event.
        if (poll(fds, n, 200) < 0) continue;
        if (fds[0].revents) break;
        if (listenAt >= 0 && (fds[listenAt].revents & POLLIN)) Accept();
        if (dataAt < 0 || !(fds[dataAt].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        if (m_held) continue;  // held while it waited: what came stays on the line
        if (m_transport == Transport::Udp) {
            sockaddr_in from{};
            socklen_t len = sizeof from;
            ssize_t got = recvfrom(m_fd, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
            // A datagram has a 16-byte prefix: the mark, four bytes not looked at, and the address
            // of the board it is meant for, low byte first. One for another address is dropped
            // unanswered, as if it had not reached this board.
            if (got < 16 || std::memcmp(buf.data(), "QTCOM*01", 8) != 0) continue;
            uint32_t named = buf[12] | (buf[13] << 8) | (buf[14] << 16) | (static_cast<uint32_t>(buf[15]) << 24);
            if (named != m_c.boardIp) continue;
            // Noted before the payload is handled, because OnByte answers from inside the call and
            // Send needs the address.
            m_peerIp = ntohl(from.sin_addr.s_addr);
            m_peerPort = ntohs(from.sin_port);
            std::lock_guard lock(m_mutex);
            for (ssize_t i = 16; i < got; ++i) OnByte(buf[static_cast<size_t>(i)]);
            continue;
        }
        size_t want = buf.size();
        using Clock = std::chrono::steady_clock;
        if (m_c.readRate > 0) {
            // Read no faster than the line: a budget of rate x elapsed bytes
            // since the line last went idle.
            if (m_lineIdle) {
                if (m_idleSince != Clock::time_point{}) {
                    double gap = std::chrono::duration<double, std::milli>(Clock::now() - m_idleSince).count();
                    // Pauses of up to 2 ms are left out, so scheduling jitter does not fill the
                    // list.
                    if (gap > 2.0) {
                        std::lock_guard lock(m_mutex);
                        m_gaps.push_back(gap);
                    }
                }
                // A new burst starts a new budget. Were the idle time counted, the board could
                // read the next burst far faster than the configured rate.
                m_lineIdle = false;
                m_lineStart = Clock::now();
                m_consumed = 0;
            }
            // Bytes the line could have carried so far less those already read. At 11520 bytes a
            // second, 10 ms after the start and with 100 read, 115.2 - 100 leaves 15 for this
            // read.
            double allowed =
                std::chrono::duration<double>(Clock::now() - m_lineStart).count() * m_c.readRate - m_consumed;
            if (allowed < 1) {
                usleep(200);
                continue;
            }
            want = std::min(want, static_cast<size_t>(allowed));
        }
        ssize_t got = read(m_fd, buf.data(), want);
        if (got > 0) m_bytesRead += static_cast<size_t>(got);
        if (m_c.readRate > 0 && got > 0) {
            m_consumed += static_cast<double>(got);
            pollfd more{m_fd, POLLIN, 0};
            // A poll with no wait asks whether more is there. If not, the line counts as idle from
            // now, and the next gap is measured from this moment.
            if (poll(&more, 1, 0) <= 0) {
                m_lineIdle = true;
                m_idleSince = Clock::now();
            }
        }
        if (got <= 0) {
            // On TCP a read of nothing is the client hanging up, and the listener can take the
            // next one. On a terminal it may only mean that nobody has the other side open, so the
            // board waits a little and tries again.
            if (m_transport == Transport::TcpListen) CloseConnection();
            else if (got < 0 && errno != EAGAIN && errno != EINTR && errno != EIO) usleep(1000);
            else if (got <= 0) usleep(1000);
            continue;
        }
        std::lock_guard lock(m_mutex);
        // m_closed is tested per byte because a frame in this buffer may cut the line; what
        // follows it is dropped.
        for (ssize_t i = 0; i < got && !m_closed; ++i) OnByte(buf[static_cast<size_t>(i)]);
    }
}

// An empty query list means every query. No hits are counted here, so these faults last as long as
// they are configured; TransferFault is the counted form.
bool SimBoard::FaultFor(int query) const {
    if (m_c.fault == Fault::None) return false;
    return m_c.faultQueries.empty() ||
           std::find(m_c.faultQueries.begin(), m_c.faultQueries.end(), query) != m_c.faultQueries.end();
}

// Keeps the time of the first unanswered request and leaves it at that. A default time point
// stands for none yet, which is what FirstWithheld returns until then.
void SimBoard::Withhold() {
    std::lock_guard lock(m_mutex);
    if (m_firstWithheld == std::chrono::steady_clock::time_point{}) m_firstWithheld = std::chrono::steady_clock::now();
}

std::chrono::steady_clock::time_point SimBoard::FirstWithheld() {
    std::lock_guard lock(m_mutex);
    return m_firstWithheld;
}

void SimBoard::Send(const std::vector<uint8_t>& bytes) {
    if (m_fd < 0 || m_closed) return;
    if (m_transport == Transport::Udp) {
        // With this fault the prefix names the next address up, so the reply appears to come from
        // a different board.
        uint32_t ip = m_c.fault == Fault::ForeignAddress ? m_c.boardIp + 1 : m_c.boardIp;
        std::vector<uint8_t> d = {0x00, 8, 0, 0};
        Le32(d, ip);
        d.insert(d.end(), bytes.begin(), bytes.end());
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(m_peerIp);
        to.sin_port = htons(m_peerPort);
        // One call makes one datagram, so a network reply reaches the client in one piece.
        sendto(m_fd, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        return;
    }
    size_t off = 0;
    while (off < bytes.size()) {
        ssize_t n = write(m_fd, bytes.data() + off, bytes.size() - off);
        if (n < 0) {
            // A full or interrupted line is tried again after 1 ms, and a short write goes on from
            // where it stopped. Other errors give up the rest of the reply without a report.
            if (errno == EINTR || errno == EAGAIN) { usleep(1000); continue; }
            return;
        }
        off += static_cast<size_t>(n);
    }
}

// The selected number is clamped to the existing devices, so the result is a valid element; with a
// single device everything goes to device 1.
SimBoard::Device& SimBoard::Current() {
    size_t i = static_cast<size_t>(std::clamp(m_device, 1, static_cast<int>(m_devices.size())) - 1);
    return m_devices[i];
}

// Decides whether a transfer fault strikes now, and a yes may use up one of the configured hits.
// Callers therefore compare m_c.fault first and ask once per event; an extra call would spend a
// hit with no effect on the line.
bool SimBoard::TransferFault(int id, int block) {
    // Only faults of the transfer handlers pass. Those that spoil a query's reply, such as a wrong
    // trailer, belong to Reply.
    switch (m_c.fault) {
    case Fault::DropBlock: case Fault::CorruptCrc: case Fault::CorruptReply: case Fault::RefuseEnd:
    case Fault::CloseMidTransfer: case Fault::Chatter: case Fault::NakBegin: case Fault::MissingCount3000:
    case Fault::MissingBeyond: case Fault::Silence:
        break;
    default:
        return false;
    }
    if (!m_c.faultQueries.empty() &&
        std::find(m_c.faultQueries.begin(), m_c.faultQueries.end(), id) == m_c.faultQueries.end())
        return false;
    // A negative block marks an event not tied to a block, such as a header or an end, and skips
    // this test.
    if (block >= 0 && block != m_c.faultBlock) return false;
    // These two last for the whole test and use no hits. The others stop after faultCount: with 2,
    // the first two matching events fail and the third goes well.
    if (m_c.fault == Fault::Chatter || m_c.fault == Fault::Silence) return true;
    if (m_faultHits >= m_c.faultCount) return false;
    ++m_faultHits;
    return true;
}

// A reply of a transfer, with the reply faults of its id.
void SimBoard::SendReply(int id, std::vector<uint8_t> bytes) {
    // Three ways to fall silent: muted after a number of bytes, the Silence fault for this id, or
    // a device listed as silent. The frame itself has been handled by then, so data may be stored
    // although no answer comes.
    if (Current().mute || (m_c.fault == Fault::Silence && TransferFault(id)) ||
        std::find(m_c.silentDevices.begin(), m_c.silentDevices.end(), m_device) != m_c.silentDevices.end()) {
        Withhold();
        return;
    }
    if (m_c.fault == Fault::Chatter && TransferFault(id)) {
        // Stray bytes go before the proper reply, which follows unchanged; a client has to skip
        // them to find it.
        std::vector<uint8_t> g = {0x41, 0x7F, 0x33, 0x41};
        g.insert(g.end(), bytes.begin(), bytes.end());
        bytes = g;
    }
    Send(bytes);
}

void SimBoard::TakeAtLine(const std::string& line) {
    // Entered before it is judged, so lines that get no answer are in the list as well.
    m_atLines.push_back(line);
    auto say = [this](const std::string& text) {
        std::string t = "\r\n" + text + "\r\n";
        Send(std::vector<uint8_t>(t.begin(), t.end()));
    };
    if (m_c.front == Front::Multiplexer) {
        if (line == "AT") say("OK");
        else if (line == "AT+BTCOUNT?") say(m_c.countReply.empty() ? std::to_string(std::clamp(m_c.devices, 0, 9)) : m_c.countReply);
        else if (line.rfind("ATO", 0) == 0) {
            // A missing or unreadable number becomes 0, which is outside the range and leaves the
            // selection as it was. A selection gets no reply either way.
            int d = std::atoi(line.c_str() + 3);
            if (d >= 1 && d <= static_cast<int>(m_devices.size())) {
                m_device = d;
                m_selections.push_back(d);
            }
        }
        return;
    }
    if (m_c.front != Front::Modem) return;
    // A configured reply answers every line alike and does nothing else, so a dial then neither
    // counts nor connects.
    if (!m_c.modemReply.empty()) {
        say(m_c.modemReply);
        return;
    }
    if (line == "AT") {
        // The extra line comes before the first OK only; m_okSeen stops it from then on.
        if (m_c.callBeforeOk && !m_okSeen) say("CALL");
        m_okSeen = true;
        say("OK");
    } else if (line == "AT+CRM=129" || line == "AT&N10") {
        say("OK");
    } else if (line.rfind("ATDT", 0) == 0) {
        ++m_dials;
        // With two such dials configured, the first and second get NO CARRIER and the third
        // connects.
        if (m_dials <= m_c.noCarrierDials) {
            say("NO CARRIER");
        } else {
            m_connected = true;
            say("CONNECT");
        }
    } else if (line == "ATH") {
        m_connected = false;
        say("OK");
    } else {
        say("ERROR");
    }
}

namespace {
bool Refusing(const Config& c, int device) {
    return std::find(c.refusingDevices.begin(), c.refusingDevices.end(), device) != c.refusingDevices.end();
}
// Bytes in a block number of a network transfer. Up to version 387 it is 2 until size / block size
// reaches 65536: with 256-byte blocks, 16 MiB needs 4 and one byte less still uses 2. A sender
// that counts differently would have its frames misread.
int NetWidth(uint32_t size, uint32_t bs, int version) {
    if (version > 387 || bs == 0) return 4;
    return size / (bs & 0xFFFF) >= 65536 ? 4 : 2;
}
} // namespace

// A one-way line sends no end: a serial download whose every block came
// is stored once its sender has moved on (or the test looks), as the end
// frame stores it on a two-way line.
void SimBoard::FinishOneWay(Device& d) {
    // Stores the last serial download if all its blocks came without an end frame. It runs
    // whenever the sender is seen to have moved on and whenever a test looks, so it has to be
    // harmless when repeated.
    if (d.downloads.empty()) return;
    Download& dl = d.downloads.back();
    // The device number comes from the element's place in m_devices, so the argument must be an
    // element of that vector and not a copy.
    const int device = static_cast<int>(&d - m_devices.data()) + 1;
    // An ended download was already judged by its end frame, and a refused one must not be stored
    // here after all. A complete one is skipped so its file is not taken twice.
    if (dl.network || !dl.whole || dl.ended || dl.complete || Refusing(m_c, device)) return;
    dl.complete = true;
    dl.storedWithoutEnd = true;
    d.stored = dl.data;
    TakeStoredData(d, dl.data);
}

// A serial download frame in m_in (starts 16): false while incomplete.
bool SimBoard::TakeDownloadFrame() {
    // Called after every byte with the frame so far, and it starts from the beginning each time.
    // True means the bytes are used up and OnByte clears m_in; false asks for more.
    Device& d = Current();
    if (m_in.size() < 3) return false;
    uint8_t a = m_in[1], b = m_in[2];
    // The download probe 16 44 4C 44 EC; inside a download 16 44 starts the
    // data frame of block 0x44.
    if (a == 0x44 && !d.inDownload) {
        if (m_in.size() < 5) return false;
        if (m_in[2] == 0x4C && m_in[3] == 0x44 && m_in[4] == 0xEC) {
            {
                std::lock_guard lock(m_mutex);
                m_requests.push_back(0x44);
            }
            // A probe left unanswered this way is listed as a request but not marked as withheld,
            // so it does not set FirstWithheld.
            if (m_probesLeft > 0) {
                --m_probesLeft;
                return true;
            }
            const bool silentDevice =
                std::find(m_c.silentDevices.begin(), m_c.silentDevices.end(), m_device) != m_c.silentDevices.end();
            if (!(m_c.fault == Fault::Silence && FaultFor(0x44)) && !silentDevice && !Current().mute)
                Send({0x16, 0x06});
            else
                Withhold();
            return true;
        }
    }
    if (a == 0x28 && b == 0xEB) {
        if (m_in.size() < 13) return false;
        // The header holds the file size in bytes 3 to 6, the block size in 7 and 8, and a CRC in
        // 11 and 12 over the eight bytes from 3 on.
        uint32_t size = m_in[3] | (m_in[4] << 8) | (m_in[5] << 16) | (static_cast<uint32_t>(m_in[6]) << 24);
        uint32_t bs = m_in[7] | (m_in[8] << 8);
        uint16_t crc = static_cast<uint16_t>(m_in[11] | (m_in[12] << 8));
        bool good = crc == Crc16Xmodem(m_in.data() + 3, 8) && bs > 0;
        {
            std::lock_guard lock(m_mutex);
            ++m_headers;
        }
        // Only good headers use up this count; a damaged one is refused below whatever is left of
        // it.
        if (good && m_headersLeft > 0) {
            --m_headersLeft;
            return true;
        }
        if (!good || (m_c.fault == Fault::NakBegin && TransferFault(0x28))) {
            if (!d.mute) Send({0x16, 0x15, 0xEB, 0x28, 0xEB});
            else Withhold();
            return true;
        }
        // A new header shows that the sender has finished the previous download. This must come
        // before the new record is added, because FinishOneWay looks at the last one.
        FinishOneWay(d);
        Download dl;
        dl.size = size;
        dl.blockSize = bs;
        dl.data.assign(size, 0);
        d.downloads.push_back(std::move(dl));
        // Rounded up, so a short last block has its own place: 5000 bytes in blocks of 256 make
        // 20, the last holding 136.
        d.held.assign((size + bs - 1) / bs, false);
        d.inDownload = true;
        SendReply(0x28, {0x16, 0x57, 0xEB, 0x28, 0xEB});
        return true;
    }
    // Outside a download 16 q EC is a query for Serial. Any other three bytes are dropped, so the
    // stray rest of a download does no harm.
    if (!d.inDownload) {
        if (b == 0xEC) Serial(a);
        return true;
    }
    Download& dl = d.downloads.back();
    auto blocks = static_cast<uint32_t>(d.held.size());
    // A query that names no block of the download, or a download probe
    // after its last block: its sender has moved on. It gave the download
    // up (its header was answered late), or, on a one-way line, sent it
    // whole and no end: the board stores it and answers what came.
    const bool probe = a == 0x44 && m_in.size() >= 5 && m_in[2] == 0x4C && m_in[3] == 0x44 && m_in[4] == 0xEC;
    // The two bytes after 16 are either a block number or a query. 05 EC would be block 60421,
    // which a download of 20 blocks does not have, so it is a query. 92 EC and A8 EC are left out
    // because they belong to the running download.
    if ((b == 0xEC && a != 0x92 && a != 0xA8 && (a | (b << 8)) >= static_cast<int>(blocks)) || (probe && dl.whole)) {
        FinishOneWay(d);
        d.inDownload = false;
        // The same bytes are read again as a request. With inDownload now false this branch cannot
        // be reached a second time, so the call goes one level deep.
        return TakeDownloadFrame();
    }
    if (a == 0x58 && b == 0xEB) {
        if (m_in.size() < 5) return false;
        uint32_t block = m_in[3] | (m_in[4] << 8);
        ++dl.statusQueries;
        // The range is tested first; a block past the end is reported as not held.
        bool held = block < blocks && d.held[block];
        std::vector<uint8_t> r = {0x16, static_cast<uint8_t>(held ? 'W' : 'Y'), 0xEB, 0, 0};
        if (m_c.fault == Fault::CorruptReply && TransferFault(0x58)) r[2] = 0xEA;
        SendReply(0x58, r);
        return true;
    }
    // The reply lists the missing blocks as a count and then their numbers, 16 bits each: blocks 2
    // and 5 give 02 00 02 00 05 00 after the head. A count of 0 tells the sender that all came.
    if (a == 0x92 && b == 0xEC) {
        std::vector<uint8_t> r = {0x16, 0x93, 0xEC};
        std::vector<uint32_t> missing;
        for (uint32_t i = 0; i < blocks; ++i)
            if (!d.held[i]) missing.push_back(i);
        // Asked once and kept, since three faults are tested below and each call could use up a
        // hit.
        bool fault = TransferFault(0x92);
        if (fault && m_c.fault == Fault::MissingCount3000) {
            Le16(r, 3000);
            for (int i = 0; i < 3000; ++i) Le16(r, 0);
            SendReply(0x92, r);
            return true;
        }
        if (fault && m_c.fault == Fault::MissingBeyond) missing.push_back(60000);
        if (fault && m_c.fault == Fault::CorruptReply) r[2] = 0xED;
        Le16(r, static_cast<uint32_t>(missing.size()));
        for (uint32_t m : missing) Le16(r, m);
        SendReply(0x92, r);
        return true;
    }
    if (a == 0xA8 && b == 0xEC) {
        bool all = std::all_of(d.held.begin(), d.held.end(), [](bool h) { return h; });
        // RefuseEnd is asked last, so its hit is spent only on an end that would have been
        // accepted.
        bool ok = all && !Refusing(m_c, m_device) && !(m_c.fault == Fault::RefuseEnd && TransferFault(0xA8));
        std::vector<uint8_t> r = {0x16, static_cast<uint8_t>(ok ? 'W' : 'T'), 0xEB, 0xA8, 0xEC};
        // The damaged answer also counts as not accepted: the file is not stored, although the
        // reply still carries the letter for success.
        if (m_c.fault == Fault::CorruptReply && TransferFault(0xA8)) { r[4] = 0xED; ok = false; }
        // The download closes whatever the answer, so after a refusal the sender needs a new
        // header. Setting ended keeps FinishOneWay from storing the refused file.
        d.inDownload = false;
        dl.ended = true;
        // A test may have looked after the last block and before this end, which already stored
        // the file; it is not taken a second time.
        if (ok && !dl.complete) {
            dl.complete = true;
            d.stored = dl.data;
            TakeStoredData(d, dl.data);
        }
        SendReply(0xA8, r);
        // A board that stores item files says when a prefixed item file is
        // in its storage.
        if (ok && dl.data.size() >= 2 && dl.data[0] == 0x1F && dl.data[1] == 0x08)
            SendReply(0xA9, {'[', 'N', 'S', 'E', ']'});
        return true;
    }
    // A data frame: 16, block, block-size bytes, CRC.
    size_t need = 3 + dl.blockSize + 2;
    if (m_in.size() < need) return false;
    uint32_t block = a | (b << 8);
    // Entered before the CRC is checked, so damaged and repeated frames show in the list too.
    dl.framesReceived.push_back(block);
    const uint8_t* data = m_in.data() + 3;
    uint16_t crc = static_cast<uint16_t>(m_in[need - 2] | (m_in[need - 1] << 8));
    bool good = crc == Crc16Xmodem(data, dl.blockSize);
    // 0x300 is the id under which a test names serial data frames. A block spoiled here gets no
    // answer, like any serial data frame; the sender learns of it from a status or missing-blocks
    // query.
    if ((m_c.fault == Fault::DropBlock || m_c.fault == Fault::CorruptCrc) && TransferFault(0x300, static_cast<int>(block)))
        good = false;
    if (good && block < blocks) {
        size_t from = size_t{block} * dl.blockSize;
        size_t len = std::min<size_t>(dl.blockSize, dl.size - from);
        std::copy(data, data + len, dl.data.begin() + static_cast<std::ptrdiff_t>(from));
        d.held[block] = true;
        dl.whole = std::all_of(d.held.begin(), d.held.end(), [](bool h) { return h; });
    }
    // The line is cut after the block was stored, so the block the fault names is still held.
    if (m_c.fault == Fault::CloseMidTransfer && TransferFault(0x300, static_cast<int>(block))) {
        if (m_transport == Transport::TcpListen) CloseConnection();
        else { m_closed = true; close(m_fd); }
    }
    return true;
}

// A network transfer frame in m_in (starts 02, kind 18/19/1C/1D/1F).
bool SimBoard::TakeNetFrame() {
    // Returns true or false in the same sense as TakeDownloadFrame. Kinds are told apart by the
    // second byte, and each branch waits for its own length.
    Device& d = Current();
    uint8_t kind = m_in[1];
    if (kind == 0x18) {
        if (m_in.size() < 9) return false;
        bool good = m_in[8] == NetSum(m_in.data(), 8);
        uint32_t size = m_in[2] | (m_in[3] << 8) | (m_in[4] << 16) | (static_cast<uint32_t>(m_in[5]) << 24);
        uint32_t bs = m_in[6] | (m_in[7] << 8);
        // A refused header leaves no record in downloads and does not change a transfer already
        // open.
        if (!good || bs == 0 || (m_c.fault == Fault::NakBegin && TransferFault(0x118))) {
            SendReply(0x118, {0x15});
            return true;
        }
        // A board that was interrupted keeps what it had of the same file.
        bool resume = !d.downloads.empty() && d.downloads.back().network && !d.downloads.back().complete &&
                      d.downloads.back().size == size && d.downloads.back().blockSize == bs;
        Download dl;
        dl.network = true;
        dl.size = size;
        dl.blockSize = bs;
        dl.data.assign(size, 0);
        // The old data goes into the new record while the held marks stay as they were, so the two
        // still agree. An aborted transfer can be resumed this way as well.
        if (resume) dl.data = d.downloads.back().data;
        else d.held.assign((size + bs - 1) / bs, false);
        for (uint32_t b : m_c.preHeldBlocks) {
            size_t from = size_t{b} * bs;
            // Blocks outside this download, or not fully inside the configured file, are skipped.
            if (b >= d.held.size()) continue;
            size_t len = std::min<size_t>(bs, size - from);
            if (from + len > m_c.preHeldFile.size()) continue;
            std::copy(m_c.preHeldFile.begin() + static_cast<std::ptrdiff_t>(from),
                      m_c.preHeldFile.begin() + static_cast<std::ptrdiff_t>(from + len),
                      dl.data.begin() + static_cast<std::ptrdiff_t>(from));
            d.held[b] = true;
        }
        d.downloads.push_back(std::move(dl));
        d.netWidth = NetWidth(size, bs, m_c.appVersion);
        d.inNetDownload = true;
        SendReply(0x118, {0x06});
        return true;
    }
    if (!d.inNetDownload) return true;  // not in a transfer: dropped
    Download& dl = d.downloads.back();
    const size_t w = static_cast<size_t>(d.netWidth);
    // Reads a block number of the transfer's width, low byte first. Callers check that its bytes
    // have arrived.
    auto blockAt = [&](size_t at) {
        uint32_t v = 0;
        for (size_t i = 0; i < w; ++i) v |= static_cast<uint32_t>(m_in[at + i]) << (8 * i);
        return v;
    };
    // After the first chunk information 19 frames number the blocks of a chunk, not of the file,
    // so they must not reach the plain branch below.
    if (kind == 0x1E || kind == 0x20 || kind == 0x1F || (kind == 0x19 && dl.chunked)) return TakeChunkFrame(d, kind);
    auto blocks = static_cast<uint32_t>(d.held.size());
    if (kind == 0x19) {
        if (m_in.size() < 2 + w) return false;
        uint32_t block = blockAt(2);
        if (block >= blocks) return true;
        size_t from = size_t{block} * dl.blockSize;
        size_t len = std::min<size_t>(dl.blockSize, dl.size - from);
        // Here the last block comes at its true length, without filling: for 5000 bytes in blocks
        // of 256 it is 136 bytes.
        if (m_in.size() < 2 + w + len) return false;
        dl.framesReceived.push_back(block);
        bool good = !((m_c.fault == Fault::DropBlock || m_c.fault == Fault::CorruptCrc) &&
                      TransferFault(0x119, static_cast<int>(block)));
        if (good) {
            std::copy(m_in.begin() + static_cast<std::ptrdiff_t>(2 + w),
                      m_in.begin() + static_cast<std::ptrdiff_t>(2 + w + len),
                      dl.data.begin() + static_cast<std::ptrdiff_t>(from));
            d.held[block] = true;
        }
        if (m_c.fault == Fault::CloseMidTransfer && TransferFault(0x119, static_cast<int>(block))) {
            if (m_transport == Transport::TcpListen) CloseConnection();
            else { m_closed = true; close(m_fd); }
            return true;
        }
        // A dropped block gets no answer. With CorruptCrc the board answers ACK but does not hold
        // the block, so only the check query 1C reveals it.
        if (good || m_c.fault != Fault::DropBlock) SendReply(0x119, {0x06});
        return true;
    }
    if (kind == 0x1C) {
        if (m_in.size() < 2 + w) return false;
        uint32_t block = blockAt(2);
        ++dl.checkQueries;
        bool held = block < blocks && d.held[block];
        uint16_t crc = 0;
        if (held) {
            size_t from = size_t{block} * dl.blockSize;
            crc = Crc16Xmodem(dl.data.data() + from, std::min<size_t>(dl.blockSize, dl.size - from));
        }
        std::vector<uint8_t> r = {0x02};
        // The bits of the number are inverted for a block that is not held, so the reply cannot
        // match the question: block 3 at width 2 comes back as FC FF with CRC 0.
        uint32_t named = held ? block : ~block;
        for (size_t i = 0; i < w; ++i) r.push_back(static_cast<uint8_t>(named >> (8 * i)));
        if (m_c.fault == Fault::CorruptReply && TransferFault(0x11C, static_cast<int>(block))) crc ^= 0x0101;
        Le16(r, crc);
        SendReply(0x11C, r);
        return true;
    }
    if (kind == 0x1D) {
        if (m_in.size() < 4) return false;
        uint8_t flag = m_in[2];
        d.inNetDownload = false;
        // Flag 0 gives the transfer up. The record stays incomplete, and its data can serve a
        // later header of the same size.
        if (flag == 0) {
            dl.aborted = true;
            SendReply(0x11D, {0x06});
            return true;
        }
        bool all = std::all_of(d.held.begin(), d.held.end(), [](bool h) { return h; });
        if (dl.chunked) {
            // The container is whole when every chunk it spans is held.
            std::vector<uint8_t> whole;
            // Chunks are joined in order as long as those before were full. 40000 bytes need two,
            // of 32768 and 7232; a short chunk in the middle stops the loop and the length test
            // then fails.
            for (uint32_t k = 0; k < (dl.size + 32767) / 32768 && whole.size() == size_t{k} * 32768; ++k) {
                auto it = d.chunks.find(k);
                if (it == d.chunks.end()) break;
                whole.insert(whole.end(), it->second.raw.begin(), it->second.raw.end());
            }
            all = whole.size() == dl.size && !d.inChunk;
            if (all) dl.data = whole;
        }
        bool ok = all && !Refusing(m_c, m_device) && !(m_c.fault == Fault::RefuseEnd && TransferFault(0x11D));
        d.inNetDownload = !ok;  // a refused end leaves the transfer open for its abort
        if (ok) {
            dl.complete = true;
            d.stored = dl.data;
            TakeStoredData(d, dl.data);
        }
        SendReply(0x11D, {static_cast<uint8_t>(ok ? 0x06 : 0x15)});
        return true;
    }
    return true;
}

// The chunk transfer inside a network transfer: the information frame
// names the chunk and its packed length, the query asks whether the board
// holds the chunk at an offset, block frames (numbered from 0 in every
// chunk, no checksum) carry the packed chunk, and the chunk end has the
// board unpack and check it.
bool SimBoard::TakeChunkFrame(Device& d, uint8_t kind) {
    // The network header must have come first: it made the record used here and its block size.
    // Blocks of a chunk gather in the device's chunk buffer and reach d.chunks only when the chunk
    // end is accepted.
    Download& dl = d.downloads.back();
    auto u32At = [&](size_t at) {
        return m_in[at] | (m_in[at + 1] << 8) | (m_in[at + 2] << 16) | (static_cast<uint32_t>(m_in[at + 3]) << 24);
    };
    auto answer = [&](int id, bool ack) { SendReply(id, {static_cast<uint8_t>(ack ? 0x06 : 0x15)}); };
    if (kind == 0x1E) {
        if (m_in.size() < 17) return false;
        ++dl.chunkInfos;
        // The sum covers the 16 bytes before it, and the chunk size named must be 32768, as
        // offsets are divided by that number elsewhere.
        const bool good = m_in[16] == NetSum(m_in.data(), 16) && u32At(2) == 32768;
        const uint32_t packed = u32At(6);
        if (!good || packed == 0 || packed > (1u << 20) || dl.blockSize == 0 ||
            (m_c.fault == Fault::NakBegin && TransferFault(0x11E))) {
            answer(0x11E, false);
            return true;
        }
        dl.chunked = true;
        d.inChunk = true;
        d.chunkIndex = u32At(10);
        // This CRC is of the unpacked chunk, so it can be checked only at the chunk end.
        d.chunkCrc = static_cast<uint16_t>(m_in[14] | (m_in[15] << 8));
        // A new information frame throws away whatever had come of an unfinished chunk.
        d.chunkData.assign(packed, 0);
        d.chunkHeld.assign((packed + dl.blockSize - 1) / dl.blockSize, false);
        answer(0x11E, true);
        return true;
    }
    if (kind == 0x20) {
        if (m_in.size() < 13) return false;
        ++dl.chunkQueries;
        const uint32_t offset = u32At(2), length = u32At(6);
        const uint16_t crc = static_cast<uint16_t>(m_in[10] | (m_in[11] << 8));
        // An offset names a chunk only at a multiple of 32768: 65536 is chunk 2, and 65000 is
        // none. Length and CRC must match as well, so a chunk whose content has changed is
        // reported as not held and gets sent again.
        auto it = offset % 32768 == 0 ? d.chunks.find(offset / 32768) : d.chunks.end();
        const bool held = m_in[12] == NetSum(m_in.data(), 12) && it != d.chunks.end() &&
                          it->second.raw.size() == length && Crc16Xmodem(it->second.raw.data(), length) == crc;
        if (held) d.inChunk = false;  // nothing of it is to come
        answer(0x120, held);
        return true;
    }
    if (kind == 0x19) {
        const size_t w = static_cast<size_t>(d.netWidth);
        if (m_in.size() < 2 + w) return false;
        uint32_t block = 0;
        for (size_t i = 0; i < w; ++i) block |= static_cast<uint32_t>(m_in[2 + i]) << (8 * i);
        if (!d.inChunk || block >= d.chunkHeld.size()) return true;  // nowhere to go: dropped, no answer
        const size_t from = size_t{block} * dl.blockSize;
        const size_t len = std::min<size_t>(dl.blockSize, d.chunkData.size() - from);
        if (m_in.size() < 2 + w + len) return false;
        dl.framesReceived.push_back(block);
        const bool good = !((m_c.fault == Fault::DropBlock || m_c.fault == Fault::CorruptCrc) &&
                            TransferFault(0x119, static_cast<int>(block)));
        if (good) {
            std::copy(m_in.begin() + static_cast<std::ptrdiff_t>(2 + w),
                      m_in.begin() + static_cast<std::ptrdiff_t>(2 + w + len),
                      d.chunkData.begin() + static_cast<std::ptrdiff_t>(from));
            d.chunkHeld[block] = true;
        }
        if (m_c.fault == Fault::CloseMidTransfer && TransferFault(0x119, static_cast<int>(block))) {
            if (m_transport == Transport::TcpListen) CloseConnection();
            else { m_closed = true; close(m_fd); }
            return true;
        }
        // A chunk block that was not taken gets no answer under either fault, unlike the plain
        // block frames.
        if (good) SendReply(0x119, {0x06});
        return true;
    }
    // 0x1F: the chunk end.
    if (m_in.size() < 4) return false;
    bool ok = m_in[3] == NetSum(m_in.data(), 3) && m_in[2] == 1 && d.inChunk &&
              std::all_of(d.chunkHeld.begin(), d.chunkHeld.end(), [](bool h) { return h; });
    std::vector<uint8_t> raw;
    // Each test relies on those before it: the data is unpacked only when all blocks are held, and
    // RefuseEnd uses a hit only on a chunk that was otherwise good.
    ok = ok && InflateZalp(d.chunkData.data(), d.chunkData.size(), raw) && raw.size() <= 32768 &&
         Crc16Xmodem(raw.data(), raw.size()) == d.chunkCrc && !(m_c.fault == Fault::RefuseEnd && TransferFault(0x11F));
    if (ok) {
        // A chunk sent again replaces the earlier one. The packed form is kept for PackedChunks,
        // the unpacked one for joining the file and answering queries.
        d.chunks[d.chunkIndex] = Device::Chunk{d.chunkData, std::move(raw)};
        dl.chunksSent.push_back(d.chunkIndex);
    }
    // Closed even after a refusal, so further blocks are dropped until a new information frame
    // opens the chunk again.
    d.inChunk = false;
    answer(0x11F, ok);
    return true;
}

// Request framing: 16 q EC (serial), the download frames, AT lines in front
// of a multiplexer or modem, 02 3F, 02 15 q, 02 17 len data sum and the
// network transfer frames.
uint8_t Crc8Bitwise(const uint8_t* data, size_t n) {
    // Polynomial 0x07 from a start of 0, highest bit first: the single byte 01 reaches 0x80 after
    // seven shifts and ends as 07.
    uint8_t crc = 0;
    for (size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = static_cast<uint8_t>((crc & 0x80) ? (crc << 1) ^ 0x07 : crc << 1);
    }
    return crc;
}

// Clock frames as they came, including those answered with NAK.
std::vector<std::array<uint8_t, 8>> SimBoard::ClockFrames() {
    std::lock_guard lock(m_mutex);
    return m_clockFrames;
}

void SimBoard::OnByte(uint8_t b) {
    // A default time point means not busy. The end of the busy time is noticed when the first byte
    // after it arrives, and that byte is handled normally.
    if (m_busyUntil != std::chrono::steady_clock::time_point{}) {
        if (std::chrono::steady_clock::now() < m_busyUntil) {
            ++m_ignoredBytes;
            return;
        }
        m_busyUntil = {};
    }
    if (m_c.silentAfterBytes >= 0) {
        Device& d = Current();
        const bool applies = m_c.silentAfterDevices.empty() ||
                             std::find(m_c.silentAfterDevices.begin(), m_c.silentAfterDevices.end(), m_device) !=
                                 m_c.silentAfterDevices.end();
        // Counts bytes only while a download is open, so the header that opened it is not
        // included. With a limit of 1000 the thousandth byte mutes the device. It still takes in
        // and stores data; only its answers stop.
        if (applies && (d.inDownload || d.inNetDownload) && ++d.downloadBytes >= m_c.silentAfterBytes) d.mute = true;
    }
    // An AT or value line after the last block of a serial download: its
    // sender has moved on (a one-way line sends no end).
    if (m_in.empty() && (b == 'A' || b == '<') && Current().inDownload && !Current().downloads.empty() &&
        Current().downloads.back().whole) {
        FinishOneWay(Current());
        Current().inDownload = false;
    }
    // An AT line can start only between frames and outside a serial download, since 0x41 may occur
    // in either. Once begun it runs to the carriage return.
    if (m_c.front != Front::Board && m_in.empty() && (m_inAt || (b == 'A' && !Current().inDownload))) {
        if (b == '\r') {
            m_inAt = false;
            TakeAtLine(m_atLine);
            m_atLine.clear();
        } else if (b != '\n') {
            m_inAt = true;
            m_atLine.push_back(static_cast<char>(b));
            // An overlong AT line is thrown away as a whole, unlike a value line, which is cut and
            // kept.
            if (m_atLine.size() > 256) {
                m_inAt = false;
                m_atLine.clear();
            }
        }
        return;
    }
    if (m_c.front == Front::Modem && !m_connected) return;  // no call: the bytes go nowhere
    if (m_in.empty() && (m_inValueLine || (b == '<' && !Current().inDownload))) {
        if (b == '\r') {
            m_inValueLine = false;
            {
                std::lock_guard lock(m_mutex);
                m_valueLines.push_back(m_valueLine);
            }
            m_valueLine.clear();
            // A blocking write inside the byte handler: the answer goes out before the next
            // received byte is looked at.
            if (!m_c.lineAnswer.empty()) Send(m_c.lineAnswer);
        } else if (m_valueLine.size() < 256) {
            m_inValueLine = true;
            m_valueLine.push_back(static_cast<char>(b));
        }
        return;
    }
    m_in.push_back(b);
    // Frames start with 16 or 02. Dropping other bytes one at a time lets the board find the next
    // start after noise.
    if (m_in[0] != 0x16 && m_in[0] != 0x02) {
        m_in.clear();
        return;
    }
    if (m_in[0] == 0x16) {
        if (TakeDownloadFrame()) m_in.clear();
        return;
    }
    if (m_in.size() < 2) return;
    uint8_t kind = m_in[1];
    if (kind == 0x18 || kind == 0x19 || kind == 0x1C || kind == 0x1D || kind == 0x1E || kind == 0x1F || kind == 0x20) {
        if (TakeNetFrame()) m_in.clear();
        return;
    }
    if (kind == 0x04) {  // clock set: 02 04 cmd a b c crc8 03
        if (m_in.size() < 8) return;
        std::array<uint8_t, 8> f{};
        std::copy(m_in.begin(), m_in.begin() + 8, f.begin());
        m_in.clear();
        // The CRC covers the five bytes from the kind to the last value; the leading 02 and the
        // closing 03 are outside it.
        bool good = f[7] == 0x03 && f[6] == Crc8Bitwise(f.data() + 1, 5);
        {
            std::lock_guard lock(m_mutex);
            m_clockFrames.push_back(f);
        }
        if (m_c.fault == Fault::Silence && FaultFor(0x404)) {
            Withhold();
            return;
        }
        Send({static_cast<uint8_t>(good ? 0x06 : 0x15)});
        return;
    }
    if (kind == 0x3F) {
        m_in.clear();
        Net(0x3F);
        return;
    }
    if (kind == 0x15) {
        if (m_in.size() < 3) return;
        uint8_t q = m_in[2];
        // The query is copied out before m_in is emptied, because its byte lies in that buffer.
        m_in.clear();
        Net(q);
        return;
    }
    if (kind == 0x17) {
        if (m_in.size() < 4) return;
        size_t len = m_in[2] | (m_in[3] << 8);
        // Head, payload and one sum byte: a frame with no payload is complete at five bytes.
        if (m_in.size() < 4 + len + 1) return;
        bool good = m_in.back() == NetSum(m_in.data(), m_in.size() - 1);
        {
            std::lock_guard lock(m_mutex);
            m_requests.push_back(0x200);
            m_lastNetData.assign(m_in.begin() + 4, m_in.end() - 1);
            // Taken before the answer is decided, so a board told to stay silent has the data all
            // the same.
            if (good) TakeStoredData(Current(), m_lastNetData);
        }
        m_in.clear();
        if ((FaultFor(0x200) && m_c.fault == Fault::Silence) || Current().mute) {
            Withhold();
            return;
        }
        // Named only: the board took the data, and its answer comes as a
        // byte that is neither ACK nor NAK.
        if (m_c.fault == Fault::CorruptReply && !m_c.faultQueries.empty() && FaultFor(0x200)) {
            Send({0x07});
            return;
        }
        Send({static_cast<uint8_t>(good ? 0x06 : 0x15)});
        return;
    }
    m_in.clear();
}


// The answer to a query, as SendReply is for transfers. A muted or deaf device comes first, then a
// hold, and only then the configured fault.
void SimBoard::Reply(int query, std::vector<uint8_t> bytes) {
    if (Current().mute ||
        std::find(m_c.deafDevices.begin(), m_c.deafDevices.end(), m_device) != m_c.deafDevices.end()) {
        Withhold();
        return;
    }
    // Works once: the finished reply is set aside and reading stops. Run sends it after the
    // release and before it reads anything more.
    if (m_holdReplyTo == query) {
        m_holdReplyTo = -1;
        m_keptReply = bytes;
        m_held = true;
        return;
    }
    if (!FaultFor(query)) { Send(bytes); return; }
    switch (m_c.fault) {
    case Fault::Silence: Withhold(); return;
    case Fault::Truncate: bytes.resize(bytes.size() / 2); Send(bytes); return;
    case Fault::GarbageBeforeHead: {
        std::vector<uint8_t> g = {0x00, 0x41, 0xEC, 0x7F, 0x57};
        g.insert(g.end(), bytes.begin(), bytes.end());
        Send(g);
        return;
    }
    case Fault::WrongTrailer:
        if (bytes.size() >= 2) bytes.back() ^= 0x01;
        Send(bytes);
        return;
    case Fault::WrongHead:
        if (bytes.size() >= 2) bytes[1] ^= 0x01;
        Send(bytes);
        return;
    case Fault::WrongChecksum:
        // The last byte of the frames Net builds is their sum, so this spoils the sum alone. On a
        // serial reply it changes the closing EB instead.
        bytes.back() = static_cast<uint8_t>(bytes.back() + 1);
        Send(bytes);
        return;
    case Fault::CloseMidReply:
        // The client gets the first half, two bytes of a five-byte reply, and then finds the line
        // closed.
        bytes.resize(bytes.size() / 2);
        Send(bytes);
        m_closed = true;
        close(m_fd);
        return;
    // Faults with no case here either show in how the reply was built, such as WrongLength, or
    // belong to transfers, so the bytes go out unchanged.
    default: Send(bytes); return;
    }
}

// After an initialisation: busy for the configured time, and the
// unanswered probes and headers counted afresh.
void SimBoard::StartClearing() {
    m_in.clear();
    if (m_c.busyAfterInitMs > 0)
        m_busyUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_c.busyAfterInitMs);
}

void SimBoard::Serial(uint8_t q) {
    {
        std::lock_guard lock(m_mutex);
        m_requests.push_back(q);
    }
    auto frame = [q](const std::vector<uint8_t>& payload) {
        std::vector<uint8_t> v = {0x16, q, 0x7F};
        v.insert(v.end(), payload.begin(), payload.end());
        v.push_back(0x57);
        v.push_back(0xEB);
        return v;
    };
    // With this fault the settings come four bytes short, or the storage reply claims 3000 files
    // with numbers for only those it has.
    bool badLength = FaultFor(q) && m_c.fault == Fault::WrongLength;
    switch (q) {
    case 0x3F: Reply(q, {0x16, 0x3F, 0x7F, 0x57, 0xEB}); break;
    case 0: {
        auto s = SettingsBytes(m_c);
        s.resize(SettingsLengthFor(m_c) - (badLength ? 4 : 0));
        Reply(q, frame(s));
        break;
    }
    case 1: Reply(q, frame(DeviceBytes(m_c))); break;
    case 2:
        // The reply goes out before the busy time begins, so the client hears of success and then
        // finds the board ignoring its next bytes.
        Reply(q, {0x16, 0x02, 0x7F, 0x57, 0xEB});
        StartClearing();
        break;
    case 3: Reply(q, frame(FontBytes())); break;
    case 4: Reply(q, frame(m_c.noAccident.empty() ? NoAccidentBytes() : m_c.noAccident)); break;
    case 5: {
        std::vector<uint8_t> data;
        Le32(data, m_c.totalKb);
        Le32(data, m_c.freeKb);
        Le32(data, 0x33);
        const std::vector<uint16_t>& files = Current().itemFiles;
        uint32_t count = static_cast<uint32_t>(files.size());
        Le16(data, badLength ? 3000 : count);
        for (uint16_t f : files) Le16(data, f);
        data.push_back(0x57);
        data.push_back(0xEB);
        std::vector<uint8_t> v = {0x16, 0x05, 0x7F, m_c.storageState, 0x00, 0x00};
        // The length counts all that follows it, the closing 57 EB included: three files give 12 +
        // 2 + 6 + 2 = 22.
        Le16(v, static_cast<uint32_t>(data.size()));
        v.insert(v.end(), data.begin(), data.end());
        Reply(q, v);
        break;
    }
    case 6: {
        // The format empties the item storage whatever becomes of the reply.
        {
            std::lock_guard lock(m_mutex);
            Current().itemFiles.clear();
            // Changes the board's own copy of the Config, so later storage queries report this
            // state too.
            m_c.storageState = 3;
        }
        Reply(q, {0x16, 0x06, 0x7F, 3, 0x00, 0x00, 0x57, 0xEB});
        break;
    }
    case 8: {
        auto s = SpecialBytes(m_c);
        if (m_c.appVersion < 357) s.resize(16);
        Reply(q, frame(s));
        break;
    }
    case 9: Reply(q, frame(DepartmentBytes())); break;
    // An unknown query is listed in m_requests and gets no answer.
    default: break;
    }
}

void SimBoard::Net(uint8_t q) {
    // Network ids are moved up by 0x100, so a test can fault a query on one kind of line without
    // touching the serial query of the same number.
    int id = q == 0x3F ? 0x13F : 0x100 + q;
    {
        std::lock_guard lock(m_mutex);
        m_requests.push_back(id);
    }
    bool badLength = FaultFor(id) && m_c.fault == Fault::WrongLength;
    auto frame = [&](const std::vector<uint8_t>& payload) {
        std::vector<uint8_t> v = {0x02, 0, 0, 0x99};
        v.insert(v.end(), payload.begin(), payload.end());
        // The length counts the whole frame with the sum byte still to come: a 116-byte record
        // gives 4 + 116 + 1 = 121.
        uint32_t total = static_cast<uint32_t>(v.size() + 1);
        // Set before the sum is made, so the sum is right and the length is the only thing wrong
        // with the frame.
        if (badLength) total = 1;
        v[1] = total & 0xFF;
        v[2] = (total >> 8) & 0xFF;
        v.push_back(NetSum(v.data(), v.size()));
        return v;
    };
    switch (q) {
    case 0x3F: Reply(id, {0x06}); break;
    case 2:
        // Taking no new connection before the answer goes out: a client
        // that reconnects at once must not get in.
        if (m_c.dropAfterInit && m_listenFd >= 0) {
            close(m_listenFd);
            m_listenFd = -1;
        }
        Reply(id, {0x06});
        StartClearing();
        // Must follow the reply: once the connection is closed, Send drops whatever it is given.
        if (m_c.dropAfterInit) CloseConnection();
        break;
    // The full 116 bytes at any version, whereas the serial reply depends on the version.
    case 0: Reply(id, frame(SettingsBytes(m_c))); break;
    case 1: Reply(id, frame(DeviceBytes(m_c))); break;
    case 3: Reply(id, frame(FontBytes())); break;
    case 4: Reply(id, frame(m_c.noAccident.empty() ? NoAccidentBytes() : m_c.noAccident)); break;
    case 8: Reply(id, frame(SpecialBytes(m_c))); break;
    case 5: {
        std::vector<uint8_t> v = {0x02, m_c.storageState, 0, 0};
        Le32(v, m_c.totalKb);
        Le32(v, m_c.freeKb);
        Le32(v, 0x33);
        const std::vector<uint16_t>& files = Current().itemFiles;
        Le16(v, badLength ? 3000 : static_cast<uint32_t>(files.size()));
        for (uint16_t f : files) Le16(v, f);
        // Covers the whole reply with its last byte, 25 for three files, and goes into bytes 2 and
        // 3 behind the storage state; Net's other replies have it in bytes 1 and 2.
        uint32_t total = static_cast<uint32_t>(v.size() + 1);
        v[2] = total & 0xFF;
        v[3] = (total >> 8) & 0xFF;
        v.push_back(0);  // not checked by the client
        Reply(id, v);
        break;
    }
    default: break;
    }
}

} // namespace boardsim
