/*
 * Moves the settings between the profile and their struct, and converts the host and port entries
 * to and from text. Loading and saving walk one table of keys and member pointers, so they cannot
 * disagree on a key. Loading ends in NormaliseSettings; saving writes the values as they stand.
 */
#include "serlok/core/serlok_settings.h"

#include <cstdio>

namespace orvix {

namespace {

// Pairs a key with an int member; a new int setting is loaded and saved once it has a row in
// kFields.
struct Field {
    const char* key;
    int SerlokSettings::*member;
};

// The profile keys, in the order the section keeps them.
constexpr Field kFields[] = {
    {"Port", &SerlokSettings::port},         {"Baudrate", &SerlokSettings::baudRate},
    {"Databit", &SerlokSettings::dataBits},  {"Parity", &SerlokSettings::parity},
    {"Stopbit", &SerlokSettings::stopBits},  {"Flowctrl", &SerlokSettings::flowCtrl},
    {"TCPIP", &SerlokSettings::tcpIp},       {"TCPPORT", &SerlokSettings::tcpPort},
    {"SendLF", &SerlokSettings::sendLF},     {"SendEcho", &SerlokSettings::sendEcho},
    {"RecvLF", &SerlokSettings::recvLF},     {"YMLIMIT", &SerlokSettings::ymLimit},
};

} // namespace

SerlokSettings LoadSerlokSettings(const IProfile& profile) {
    SerlokSettings s;
    const SerlokSettings defaults;
    for (const Field& f : kFields) s.*f.member = profile.GetInt(kSerlokSection, f.key, defaults.*f.member);
    NormaliseSettings(s);
    return s;
}

void SaveSerlokSettings(IProfile& profile, const SerlokSettings& settings) {
    for (const Field& f : kFields) profile.WriteInt(kSerlokSection, f.key, settings.*f.member);
}

// A value out of range is replaced, not clamped: a ymLimit of 25 becomes 8, not 20. The rate has
// no upper bound and need not be in kSerlokBaudRates, so BaudRateIndex can still return -1
// afterwards.
void NormaliseSettings(SerlokSettings& s) {
    if (s.port <= 0 || s.port > SERLOK_TCP_PORT) s.port = 1;
    if (s.baudRate < 75) s.baudRate = 115200;
    if (s.dataBits < 5 || s.dataBits > 8) s.dataBits = 8;
    if (s.parity < 0 || s.parity > 2) s.parity = 0;
    if (s.stopBits < 0 || s.stopBits > 2) s.stopBits = 0;
    if (s.flowCtrl < 0 || s.flowCtrl > 2) s.flowCtrl = 2;
    if (s.ymLimit < 1 || s.ymLimit > 20) s.ymLimit = 8;
    if (s.tcpPort < 1 || s.tcpPort > 65535) s.tcpPort = 23;
    s.sendLF = s.sendLF ? 1 : 0;
    s.sendEcho = s.sendEcho ? 1 : 0;
    s.recvLF = s.recvLF ? 1 : 0;
}

int BaudRateIndex(int baud) {
    for (size_t i = 0; i < kSerlokBaudRates.size(); ++i)
        if (kSerlokBaudRates[i] == baud) return static_cast<int>(i);
    return -1;
}

std::string FormatHost(uint32_t ip) {
    char text[20];
    // The longest result has 15 characters and the terminating null, which fits the buffer.
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", ip >> 24, (ip >> 16) & 0xFF, (ip >> 8) & 0xFF, ip & 0xFF);
    return text;
}

bool ParseHost(const std::string& text, uint32_t& ip) {
    uint32_t value = 0;
    int parts = 0;
    size_t i = 0;
    while (true) {
        size_t start = i;
        uint32_t part = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            part = part * 10 + static_cast<uint32_t>(text[i] - '0');
            // Tested at every digit, so `part` cannot overflow: "256" goes 2, 25, 256 and is
            // refused.
            if (part > 255) return false;
            ++i;
        }
        // Leading zeros pass up to three digits: "007" is 7, "0007" is refused.
        if (i == start || i - start > 3) return false;
        value = (value << 8) | part;
        ++parts;
        if (i == text.size()) break;
        if (text[i] != '.' || parts == 4) return false;
        ++i;
    }
    if (parts != 4) return false;
    ip = value;
    return true;
}

bool ParseTcpPort(const std::string& text, int& port) {
    // Five digits give at most 99999, so the sum below cannot overflow. `port` is written on
    // success alone.
    if (text.empty() || text.size() > 5) return false;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > 65535) return false;
    port = value;
    return true;
}

} // namespace orvix
