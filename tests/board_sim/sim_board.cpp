#include "sim_board.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace boardsim {
namespace {

void Le16(std::vector<uint8_t>& v, uint32_t x) {
    v.push_back(x & 0xFF);
    v.push_back((x >> 8) & 0xFF);
}
void Le32(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back((x >> (8 * i)) & 0xFF);
}

} // namespace

uint16_t Crc16Xmodem(const uint8_t* data, size_t n) {
    uint32_t crc = 0;
    for (size_t i = 0; i < n; ++i) {
        crc ^= static_cast<uint32_t>(data[i]) << 8;
        for (int bit = 0; bit < 8; ++bit) {
            crc <<= 1;
            if (crc & 0x10000) crc ^= 0x11021;
        }
    }
    return static_cast<uint16_t>(crc);
}

uint8_t NetSum(const uint8_t* data, size_t n) {
    unsigned long total = 0;
    for (size_t i = 0; i < n; ++i) total += data[i];
    unsigned long q = total / n, r = total % n;
    return static_cast<uint8_t>((q + r) & 0xFF);
}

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

std::vector<uint8_t> SettingsBytes(const Config& c) {
    std::vector<uint8_t> v(116);
    for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<uint8_t>(0x40 + i * 3 + (c.appVersion & 0x0F));
    const char pw[] = "sim4321";
    std::fill(v.begin() + 20, v.begin() + 36, 0);
    std::copy(pw, pw + 7, v.begin() + 20);
    v[89] = 5;    // block limit, positive
    v[109] = 1;   // NOR flash
    v[110] = 7;   // boot delay
    return v;
}

size_t SettingsLengthFor(const Config& c) {
    if (c.modelCode >= 0xDC00 && c.modelCode <= 0xDCFF) return 116;
    int v = c.appVersion;
    return v <= 128 ? 36 : v <= 170 ? 40 : v <= 182 ? 76 : 116;
}

std::vector<uint8_t> SpecialBytes(const Config& c) {
    std::vector<uint8_t> v;
    Le16(v, 5);
    Le16(v, 12);
    Le16(v, 4);
    Le16(v, 48);
    v.push_back(1);
    for (int i = 0; i < 5; ++i) v.push_back(static_cast<uint8_t>(0xA0 + i));
    Le16(v, 3);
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

std::vector<uint8_t> NoAccidentBytes() {
    std::vector<uint8_t> v;
    for (uint32_t x : {240000u, 0u, 1200u, 0u, 24u, 0u, 251231u, 250101u, 1u, 250315u, 0u, 0u}) Le32(v, x);
    return v;
}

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

SimBoard::SimBoard(int fd, Config config) : m_fd(fd), m_c(std::move(config)) {
    [[maybe_unused]] int r = pipe(m_wake);
}

SimBoard::~SimBoard() {
    Stop();
    if (m_wake[0] >= 0) close(m_wake[0]);
    if (m_wake[1] >= 0) close(m_wake[1]);
}

void SimBoard::Start() {
    m_run = true;
    m_thread = std::thread([this] { Run(); });
}

void SimBoard::Stop() {
    if (m_thread.joinable()) {
        m_run = false;
        [[maybe_unused]] auto n = write(m_wake[1], "x", 1);
        m_thread.join();
    }
    if (!m_closed.exchange(true) && m_fd >= 0) close(m_fd);
}

std::vector<int> SimBoard::Requests() {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

std::vector<uint8_t> SimBoard::LastNetData() {
    std::lock_guard lock(m_mutex);
    return m_lastNetData;
}

void SimBoard::Run() {
    uint8_t buf[512];
    while (m_run && !m_closed) {
        pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (poll(fds, 2, 200) < 0) continue;
        if (fds[1].revents) break;
        if (!(fds[0].revents & POLLIN)) continue;
        ssize_t n = read(m_fd, buf, sizeof buf);
        if (n <= 0) continue;
        for (ssize_t i = 0; i < n && !m_closed; ++i) OnByte(buf[i]);
    }
}

bool SimBoard::FaultFor(int query) const {
    if (m_c.fault == Fault::None) return false;
    return m_c.faultQueries.empty() ||
           std::find(m_c.faultQueries.begin(), m_c.faultQueries.end(), query) != m_c.faultQueries.end();
}

void SimBoard::Send(const std::vector<uint8_t>& bytes) {
    size_t off = 0;
    while (off < bytes.size()) {
        ssize_t n = write(m_fd, bytes.data() + off, bytes.size() - off);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) { usleep(1000); continue; }
            return;
        }
        off += static_cast<size_t>(n);
    }
}

// Request framing: 16 q EC (serial), 02 3F, 02 15 q, 02 17 len data sum.
void SimBoard::OnByte(uint8_t b) {
    m_in.push_back(b);
    if (m_in[0] != 0x16 && m_in[0] != 0x02) { m_in.clear(); return; }
    if (m_in[0] == 0x16) {
        if (m_in.size() < 3) return;
        if (m_in[2] == 0xEC) Serial(m_in[1]);
        m_in.clear();
        return;
    }
    if (m_in.size() < 2) return;
    if (m_in[1] == 0x3F) { m_in.clear(); Net(0x3F); return; }
    if (m_in[1] == 0x15) {
        if (m_in.size() < 3) return;
        uint8_t q = m_in[2];
        m_in.clear();
        Net(q);
        return;
    }
    if (m_in[1] == 0x17) {
        if (m_in.size() < 4) return;
        size_t len = m_in[2] | (m_in[3] << 8);
        if (m_in.size() < 4 + len + 1) return;
        bool good = m_in.back() == NetSum(m_in.data(), m_in.size() - 1);
        {
            std::lock_guard lock(m_mutex);
            m_requests.push_back(0x200);
            m_lastNetData.assign(m_in.begin() + 4, m_in.end() - 1);
        }
        m_in.clear();
        if (FaultFor(0x200) && m_c.fault == Fault::Silence) return;
        Send({static_cast<uint8_t>(good ? 0x06 : 0x15)});
        return;
    }
    m_in.clear();
}

void SimBoard::Reply(int query, std::vector<uint8_t> bytes) {
    if (!FaultFor(query)) { Send(bytes); return; }
    switch (m_c.fault) {
    case Fault::Silence: return;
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
        bytes.back() = static_cast<uint8_t>(bytes.back() + 1);
        Send(bytes);
        return;
    case Fault::CloseMidReply:
        bytes.resize(bytes.size() / 2);
        Send(bytes);
        m_closed = true;
        close(m_fd);
        return;
    default: Send(bytes); return;
    }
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
    case 2: Reply(q, {0x16, 0x02, 0x7F, 0x57, 0xEB}); break;
    case 3: Reply(q, frame(FontBytes())); break;
    case 4: Reply(q, frame(NoAccidentBytes())); break;
    case 5: {
        std::vector<uint8_t> data;
        Le32(data, m_c.totalKb);
        Le32(data, m_c.freeKb);
        Le32(data, 0x33);
        uint32_t count = static_cast<uint32_t>(m_c.files.size());
        Le16(data, badLength ? 3000 : count);
        for (uint16_t f : m_c.files) Le16(data, f);
        data.push_back(0x57);
        data.push_back(0xEB);
        std::vector<uint8_t> v = {0x16, 0x05, 0x7F, m_c.storageState, 0x00, 0x00};
        Le16(v, static_cast<uint32_t>(data.size()));
        v.insert(v.end(), data.begin(), data.end());
        Reply(q, v);
        break;
    }
    case 6: Reply(q, {0x16, 0x06, 0x7F, 3, 0x00, 0x00, 0x57, 0xEB}); break;
    case 8: {
        auto s = SpecialBytes(m_c);
        if (m_c.appVersion < 357) s.resize(16);
        Reply(q, frame(s));
        break;
    }
    case 9: Reply(q, frame(DepartmentBytes())); break;
    default: break;
    }
}

void SimBoard::Net(uint8_t q) {
    int id = q == 0x3F ? 0x13F : 0x100 + q;
    {
        std::lock_guard lock(m_mutex);
        m_requests.push_back(id);
    }
    bool badLength = FaultFor(id) && m_c.fault == Fault::WrongLength;
    auto frame = [&](const std::vector<uint8_t>& payload) {
        std::vector<uint8_t> v = {0x02, 0, 0, 0x99};
        v.insert(v.end(), payload.begin(), payload.end());
        uint32_t total = static_cast<uint32_t>(v.size() + 1);
        if (badLength) total = 1;
        v[1] = total & 0xFF;
        v[2] = (total >> 8) & 0xFF;
        v.push_back(NetSum(v.data(), v.size()));
        return v;
    };
    switch (q) {
    case 0x3F:
    case 2: Reply(id, {0x06}); break;
    case 0: Reply(id, frame(SettingsBytes(m_c))); break;
    case 1: Reply(id, frame(DeviceBytes(m_c))); break;
    case 3: Reply(id, frame(FontBytes())); break;
    case 4: Reply(id, frame(NoAccidentBytes())); break;
    case 8: Reply(id, frame(SpecialBytes(m_c))); break;
    case 5: {
        std::vector<uint8_t> v = {0x02, m_c.storageState, 0, 0};
        Le32(v, m_c.totalKb);
        Le32(v, m_c.freeKb);
        Le32(v, 0x33);
        Le16(v, badLength ? 3000 : static_cast<uint32_t>(m_c.files.size()));
        for (uint16_t f : m_c.files) Le16(v, f);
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
