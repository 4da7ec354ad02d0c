// The terminal's settings (profile section "Settings") and the texts of its
// connection fields: one field list that the reader and the writer walk,
// the value ranges the dialogs offer, and the host and port entries.
#pragma once

#include "platform/profile.h"

#include <array>
#include <cstdint>
#include <string>

namespace orvix {

inline constexpr const char* kSerlokSection = "Settings";
inline constexpr const char* kSerlokTextSection = "TEXT";
// Port number 100 stands for the TCP connection.
inline constexpr int SERLOK_TCP_PORT = 100;

struct SerlokSettings {
    int port = 1;           // 1..99 COMn, 100 TCP
    int baudRate = 115200;
    int dataBits = 8;       // 5..8
    int parity = 0;         // 0 none, 1 odd, 2 even
    int stopBits = 0;       // 0 one, 1 one and a half, 2 two
    int flowCtrl = 2;       // 0 Xon/Xoff, 1 hardware, 2 none (kept, never applied)
    int tcpIp = static_cast<int>(0xC0A80A01u);  // host order, first octet high
    int tcpPort = 23;
    int sendLF = 0;
    int sendEcho = 0;
    int recvLF = 0;
    int ymLimit = 8;        // kilobytes between two block-status queries, 1..20

    uint32_t Host() const { return static_cast<uint32_t>(tcpIp); }
    bool IsTcp() const { return port == SERLOK_TCP_PORT; }
};

// Reads the section (missing keys take the defaults) and brings every value
// into its range (Normalise).
SerlokSettings LoadSerlokSettings(const IProfile& profile);
void SaveSerlokSettings(IProfile& profile, const SerlokSettings& settings);
// Port 0 or above 100 becomes 1, a rate below 75 115200, data bits outside
// 5..8 8, parity and stop bits above 2 0, flow control above 2 2, an
// interval outside 1..20 8, a TCP port outside 1..65535 23.
void NormaliseSettings(SerlokSettings& s);

// The 15 rates of the connection dialog.
inline constexpr std::array<int, 15> kSerlokBaudRates = {
    75, 150, 300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400, 432000, 864000};
// Index of `baud` in kSerlokBaudRates, -1 when it is none of them.
int BaudRateIndex(int baud);

// "a.b.c.d" from the top byte down.
std::string FormatHost(uint32_t ip);
// Exactly four dot-separated decimal parts 0..255; false for anything else
// (an empty part, a part above 255, other characters, not four parts).
bool ParseHost(const std::string& text, uint32_t& ip);
// A decimal port 1..65535.
bool ParseTcpPort(const std::string& text, int& port);

} // namespace orvix
