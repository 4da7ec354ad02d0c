/*
 * Moves the communication settings between the protocol engine and an editable copy, checks text
 * typed for them, and words the ping report. FromProtocol takes the copy, Normalize replaces
 * values out of range, and ApplyTo writes the copy back; ApplyTo itself limits only the number of
 * ports. The parsers give an empty optional for text they refuse, so a caller can tell that from a
 * value. PingReport::Add counts each outcome and gets its line from PingLine, whose table texts
 * are filled in by FillIn.
 */
#include "link_settings.h"

#include "platform/reasons.h"
#include "platform/resources.h"
#include "platform/serial_ports.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace orvix {

CommSetupValues CommSetupValues::FromProtocol(const CBoardProtocol& e) {
    CommSetupValues v;
    v.blockSize = e.m_nBlockSize;
    v.transferMethod = e.m_nTransferMethod;
    v.linkKind = e.m_nLinkKind;
    v.statusPeriod = e.m_nStatusPeriod;
    v.replyTimeout = e.m_nReplyTimeout;
    v.phoneNumber = e.m_strPhoneNumber;
    // The clamp keeps a count that is negative or past the end from reading outside the list.
    // Slots holding 0 are passed over, so a count of 3 over 3, 0, 5 gives COM3 and COM5.
    const int count = std::clamp(e.m_nPortCount, 0, static_cast<int>(e.m_portList.size()));
    for (int i = 0; i < count; ++i)
        if (e.m_portList[size_t(i)] > 0) v.chosenPorts.push_back("COM" + std::to_string(e.m_portList[size_t(i)]));
    return v;
}

void CommSetupValues::ApplyTo(CBoardProtocol& e) const {
    e.m_nBlockSize = blockSize;
    e.m_nTransferMethod = transferMethod;
    e.m_nLinkKind = linkKind;
    e.m_nStatusPeriod = statusPeriod;
    e.m_nReplyTimeout = replyTimeout;
    e.m_strPhoneNumber = phoneNumber;
    // Stopping at 63 leaves a slot for the closing 0: of 70 names the first 63 fill slots 0 to 62
    // and the 0 goes into slot 63. Slots after the 0 keep their old contents.
    const size_t count = std::min(chosenPorts.size(), static_cast<size_t>(kMaxChosenPorts));
    e.m_nPortCount = static_cast<int>(count);
    for (size_t i = 0; i < count; ++i) e.m_portList[i] = static_cast<uint32_t>(PortNumberOfName(chosenPorts[i]));
    e.m_portList[count] = 0;
}

void CommSetupValues::Normalize() {
    // BLOCK_SIZES runs from largest to smallest, so back() is the lower bound and front() the
    // upper: 300 stays, while 32 and 2048 both become 1024.
    if (blockSize < BLOCK_SIZES.back() || blockSize > BLOCK_SIZES.front()) blockSize = BLOCK_SIZES.front();
    if (statusPeriod < 0) statusPeriod = 10;
    // Both checks go by numeric range, so a method or link kind numbered outside the two end
    // constants would be replaced here.
    if (transferMethod < METHOD_SIMPLEX || transferMethod > METHOD_RESPONSE) transferMethod = METHOD_DUPLEX;
    if (linkKind < LINK_SERIAL || linkKind > LINK_NETWORK) linkKind = LINK_SERIAL;
    phoneNumber = DialCharactersOnly(phoneNumber);
    if (chosenPorts.size() > static_cast<size_t>(kMaxChosenPorts)) chosenPorts.resize(kMaxChosenPorts);
}

int CommSetupValues::BlockSizeIndex() const {
    auto it = std::find(BLOCK_SIZES.begin(), BLOCK_SIZES.end(), blockSize);
    // An unlisted size such as 300 selects place 0, the entry for 1024, while blockSize itself
    // stays 300.
    return it == BLOCK_SIZES.end() ? 0 : static_cast<int>(it - BLOCK_SIZES.begin());
}

bool AddChosenPort(std::vector<std::string>& chosen, const std::string& name) {
    const int n = PortNumberOfName(name);
    if (n <= 0 || chosen.size() >= static_cast<size_t>(kMaxChosenPorts)) return false;
    size_t at = chosen.size();
    // The list must already be in number order, because the search for a duplicate ends at the
    // first higher number. Adding COM4 to COM3, COM10 passes 3, stops at 10 and inserts at place
    // 1; comparing the names as text would put COM10 first.
    for (size_t i = 0; i < chosen.size(); ++i) {
        const int m = PortNumberOfName(chosen[i]);
        if (m == n) return false;
        if (m > n) {
            at = i;
            break;
        }
    }
    chosen.insert(chosen.begin() + static_cast<std::ptrdiff_t>(at), name);
    return true;
}

bool IsDialCharacter(char c) {
    // strchr also finds the closing null of its string, so a zero character has to be ruled out
    // first.
    return (c >= '0' && c <= '9') || (c != 0 && std::strchr("*#+,!@WwPpTt -()", c) != nullptr);
}

std::string DialCharactersOnly(const std::string& text) {
    std::string out;
    for (char c : text)
        if (IsDialCharacter(c) && out.size() < static_cast<size_t>(kMaxPhoneChars)) out += c;
    return out;
}

std::optional<int> ParseReplyTimeout(const std::string& text) {
    // Three characters at most keep v below 1000, so it cannot overflow. Leading zeros count
    // towards the length: "060" gives 60, "0060" is refused.
    if (text.empty() || text.size() > 3) return std::nullopt;
    int v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    if (v < 1 || v > 60) return std::nullopt;
    return v;
}

std::optional<uint32_t> ParseIpv4(const std::string& text) {
    uint32_t address = 0;
    int parts = 0;
    size_t i = 0;
    while (parts < 4) {
        if (i >= text.size() || text[i] < '0' || text[i] > '9') return std::nullopt;
        int octet = 0, digits = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            octet = octet * 10 + (text[i++] - '0');
            // A fourth digit ends the parse before octet can grow large. Leading zeros are read as
            // decimal, so "010" is 10.
            if (++digits > 3) return std::nullopt;
        }
        if (octet > 255) return std::nullopt;
        address = (address << 8) | static_cast<uint32_t>(octet);
        if (++parts < 4) {
            if (i >= text.size() || text[i] != '.') return std::nullopt;
            ++i;
        }
    }
    if (i != text.size()) return std::nullopt;
    return address;
}

std::string FormatIpv4(uint32_t a) {
    char buf[20];
    std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", a >> 24, (a >> 16) & 0xFF, (a >> 8) & 0xFF, a & 0xFF);
    return buf;
}

namespace {

constexpr unsigned IDS_PING_TIMED_OUT = 62340;
constexpr unsigned IDS_PING_STATISTICS = 62341;
constexpr unsigned IDS_PING_REPLY = 62911;           // the address (%s), the time (%d)
constexpr unsigned IDS_PING_REPLY_UNDER_MS = 62912;  // the address (%s)
constexpr unsigned IDS_PING_HEADER = 62913;          // the address (%s)

// A text of the table with its "%s" and "%d" marks filled in order by
// `values`; every other character, a lone '%' too, stays as it is. Never a
// printf format: a translation may order or mark its values otherwise.
std::string FillIn(const std::string& text, std::initializer_list<std::string> values) {
    std::string out;
    auto next = values.begin();
    for (size_t i = 0; i < text.size(); ++i) {
        // A mark with no value left stays in the text, and an inserted value is not searched for
        // marks. In "%d% loss" with 25 the second '%' is followed by a space, so the result is
        // "25% loss".
        if (text[i] == '%' && i + 1 < text.size() && (text[i + 1] == 's' || text[i + 1] == 'd') &&
            next != values.end()) {
            out += *next++;
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace

std::string PingHeader(const std::string& address) {
    return FillIn(TableText(IDS_PING_HEADER, "Pinging %s with 32 bytes of data :"), {address});
}

std::string PingLine(int k, const std::string& address, const EchoReply& reply) {
    if (reply.status == EchoReply::Reply) {
        // The text for less than 1 ms has no mark for the time, so only the address is passed.
        const std::string text =
            reply.roundTripMs < 1
                ? FillIn(TableText(IDS_PING_REPLY_UNDER_MS, "Reply from %s: bytes=32 times<1ms TTL=128"), {address})
                : FillIn(TableText(IDS_PING_REPLY, "Reply from %s: bytes=32 times=%dms TTL=128"),
                         {address, std::to_string(reply.roundTripMs)});
        return "[" + std::to_string(k) + "] " + text + "\n";
    } else if (reply.status == EchoReply::TimedOut) {
        return "[" + std::to_string(k) + "] " + TableText(IDS_PING_TIMED_OUT, "Request timed out.") + "\n";
    } else {
        // The reason is shown whole, however long.
        return "[" + std::to_string(k) + "] " + reply.reason + "\n";
    }
}

std::string PingStatistics(const std::string& address, int sent, int received) {
    const int lost = sent - received;
    const std::string text = TableText(IDS_PING_STATISTICS,
                                       "\nPing statistics for %s:\n\n\tPackets: Sent = %d, Received = %d, Lost = %d(%d% loss)");
    // The values must stand in the order of the marks. The percentage is cut to a whole number: 3
    // sent and 2 received give 100 / 3 = 33; with nothing sent it is 0 rather than a division by
    // zero.
    return FillIn(text, {address, std::to_string(sent), std::to_string(received), std::to_string(lost),
                         std::to_string(sent > 0 ? lost * 100 / sent : 0)});
}

void PingReport::Add(const EchoReply& reply) {
    // Counted before the early return, so a failure whose reason is not repeated still takes a
    // number and counts as lost: two equal failures and then a reply give lines [1] and [3].
    ++m_sent;
    if (reply.status == EchoReply::Reply) ++m_received;
    if (reply.status == EchoReply::Failed) {
        if (std::find(m_givenReasons.begin(), m_givenReasons.end(), reply.reason) != m_givenReasons.end()) return;
        m_givenReasons.push_back(reply.reason);
    }
    m_lines += PingLine(m_sent, m_address, reply);
}

} // namespace orvix
