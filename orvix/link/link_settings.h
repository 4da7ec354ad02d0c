// The rules of the communication settings and connection dialogs without
// windows: the values the settings dialog edits and how they go back into
// the protocol engine, the chosen multi-port list, the dial characters, the
// reply time-out's range, the board address and the ping report lines.
#pragma once

#include "board_protocol.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvix {

inline constexpr std::array<int, 5> BLOCK_SIZES = {1024, 512, 256, 128, 64};
// Ports the multi-port list can hold: its 64 slots keep one 0 after the
// last chosen port.
inline constexpr int kMaxChosenPorts = 63;
inline constexpr int kMaxPhoneChars = 40;

// The communication settings as the settings dialog edits them.
struct CommSetupValues {
    int blockSize = 512;
    int transferMethod = METHOD_RESPONSE;
    int linkKind = LINK_SERIAL;
    int statusPeriod = 0;
    int replyTimeout = 0;
    std::string phoneNumber;
    std::vector<std::string> chosenPorts;  // "COM3", sorted by number

    static CommSetupValues FromProtocol(const CBoardProtocol& engine);
    // Copies the settings back; the chosen ports become the port list and
    // its count, a 0 after the last one.
    void ApplyTo(CBoardProtocol& engine) const;
    // What the dialog shows on opening: a block size outside 64-1024 is
    // 1024 (an unlisted size in range stays as it is), a negative status
    // period 10, an unknown method duplex, an unknown link kind serial.
    void Normalize();
    // The block size list's selection: the size's place, 0 when unlisted.
    int BlockSizeIndex() const;
};

// Adds a port name to the chosen list in number order; false when its
// number is already there, it names no port, or the list is full.
bool AddChosenPort(std::vector<std::string>& chosen, const std::string& name);
// Whether a character may be dialled (digits and the modem's dial marks).
bool IsDialCharacter(char c);
// The number with every other character dropped, at most kMaxPhoneChars.
std::string DialCharactersOnly(const std::string& text);
// The reply time-out typed: 1 to 60 seconds, nothing for other text.
std::optional<int> ParseReplyTimeout(const std::string& text);

// Time-send choices of the clock sending, by index.
inline constexpr std::array<const char*, 5> TIME_SEND_CHOICES = {"0", "30M", "1H", "2H", "5H"};

// IPv4 addresses as u32 with the first octet in the high byte.
std::optional<uint32_t> ParseIpv4(const std::string& text);
std::string FormatIpv4(uint32_t address);

// One echo request's outcome.
struct EchoReply {
    enum Status { Reply, TimedOut, Failed } status = TimedOut;
    int roundTripMs = 0;
    std::string reason;  // Failed: why no request could be sent
};
// The lines of the ping report. A time-out and the statistics are in the
// interface language (English when no texts are loaded).
std::string PingHeader(const std::string& address);
std::string PingLine(int k, const std::string& address, const EchoReply& reply);
std::string PingStatistics(const std::string& address, int sent, int received);

// The network connection dialog's ping report, request by request. Each
// reason for sending no request is given once: the same reason again (a
// right that is missing stays missing) adds no line, so that a long
// explanation does not push the statistics out of the message box.
class PingReport {
public:
    explicit PingReport(std::string address) : m_address(std::move(address)) {}
    // The outcome of the next request.
    void Add(const EchoReply& reply);
    // The request lines so far.
    const std::string& Lines() const { return m_lines; }
    // The lines and the statistics.
    std::string Text() const { return m_lines + PingStatistics(m_address, m_sent, m_received); }
    int Sent() const { return m_sent; }
    int Received() const { return m_received; }

private:
    std::string m_address;
    std::string m_lines;
    std::vector<std::string> m_givenReasons;
    int m_sent = 0;
    int m_received = 0;
};

} // namespace orvix
