// The engine's dialogues with the devices between the port and the board:
// the CDMA and dial-up modems (AT texts, reply lines) and the multiplexer
// adapter (AT commands through the port while DTR is low).
#include "board_protocol.h"
#include "modem_lines.h"

#include <cstring>

namespace orvix {

// Sends one command and waits for the first complete line, returning its length, or 0 on overflow,
// a closed link, a time-out or an ended exchange. The ring is emptied before sending, so an older
// line cannot pass for the answer.
int CBoardProtocol::ModemCommand(const std::string& text, std::string& reply, int count) {
    reply.clear();
    if (count <= 0 || !m_link) return 0;
    m_link->ResetReceiveRing();
    SendRaw(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int>(text.size()));
    // A CDMA modem's lines are short; a line past its limit is returned as
    // it stands and cannot equal an expected answer.
    ModemLineReader reader(m_nLinkKind == LINK_CDMA ? 16 : 64);
    Millis since = NowMs();
    for (;;) {
        uint16_t v = m_link->ReadLinkByte();
        if (v == RING_OVERFLOW || v == LINK_CLOSED) break;
        if (!(v & 0x8000)) {
            if (reader.Feed(static_cast<uint8_t>(v), reply)) return static_cast<int>(reply.size());
            // The time-out runs from the last stored character, so a slow line is not cut off
            // while it still grows.
            if (reader.Stored()) since = NowMs();
        }
        Millis now;
        if (IsReplyTimedOut(now, since) || !m_bExchangeActive) break;
        PumpMessages();
    }
    // While this is false the next command gives up after its first read that completes no line,
    // so the dial loops set it again before another attempt.
    m_bExchangeActive = false;
    return 0;
}

namespace {
bool Answers(CBoardProtocol& p, const std::string& text, const char* expected) {
    std::string reply;
    // The first line must match exactly; any other line fails the step, and the && chains of the
    // callers then skip the remaining commands.
    return p.ModemCommand(text, reply, 2) > 0 && reply == expected;
}
} // namespace

int CBoardProtocol::DialCdmaModem() {
    if (m_link) m_link->ResetReceiveRing();
    m_bExchangeActive = true;
    m_bCancelRequested = false;  // a command starts here
    // Another link kind or a modem already connected counts as success and leaves
    // m_bExchangeActive set.
    if (m_nLinkKind != LINK_CDMA || m_bCdmaConnected) return 1;
    if (!m_link || !IsDialString(m_strPhoneNumber)) {
        m_bExchangeActive = false;
        return 0;
    }
    for (int attempt = 0; attempt < 5; ++attempt) {
        // A cancel is looked at here between attempts; within one, clearing m_bExchangeActive is
        // what ends the wait.
        if (m_bCancelRequested) break;
        m_link->ResetReceiveRing();
        m_bExchangeActive = true;
        if (Answers(*this, "AT\r", "OK") && Answers(*this, "AT+CRM=129\r", "OK") &&
            Answers(*this, "ATDT " + m_strPhoneNumber + "\r", "CONNECT")) {
            m_bCdmaConnected = true;
            return 1;
        }
    }
    m_bExchangeActive = false;
    return 0;
}

void CBoardProtocol::HangUpCdmaModem() {
    if (m_nLinkKind != LINK_CDMA) return;
    Pause(500);
    if (m_link) m_link->SetDtr(false);
    // Without this the next DialCdmaModem would return 1 without dialling.
    m_bCdmaConnected = false;
    if (m_link) m_link->ResetReceiveRing();
}

int CBoardProtocol::DialModem() {
    if (m_link) m_link->ResetReceiveRing();
    m_bExchangeActive = true;
    m_bCancelRequested = false;  // a command starts here
    if (m_nLinkKind != LINK_MODEM || m_bModemConnected) return 1;
    if (!m_link || !IsDialString(m_strPhoneNumber)) {
        m_bExchangeActive = false;
        return 0;
    }
    m_link->SetDtr(true);
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (m_bCancelRequested) break;
        m_link->ResetReceiveRing();
        if (Answers(*this, "AT\r", "OK") && Answers(*this, "AT&N10\r", "OK") &&
            Answers(*this, "ATDT " + m_strPhoneNumber + "\r", "CONNECT")) {
            m_bModemConnected = true;
            // The caller gets control only two seconds after CONNECT.
            Pause(2000);
            return 1;
        }
        // A failed ModemCommand has cleared the flag, so it is set again for the next attempt,
        // with DTR raised once more.
        m_bExchangeActive = true;
        m_link->SetDtr(true);
    }
    m_bExchangeActive = false;
    // DTR drops after five failed attempts or a cancel, undoing the raise before the loop.
    m_link->SetDtr(false);
    return 0;
}

void CBoardProtocol::HangUpModem() {
    if (m_nLinkKind != LINK_MODEM) return;
    Pause(1000);
    if (m_link) m_link->SetDtr(false);
    m_bModemConnected = false;
    if (m_link) m_link->ResetReceiveRing();
}

bool CBoardProtocol::ReadAdapterReply(uint8_t* out, size_t need) {
    return Collect(out, need, true, '\r', ReplyTimeoutMs(), false);
}

int CBoardProtocol::AdapterAttention() {
    if (!m_link) return 0;
    m_link->ResetReceiveRing();
    if (m_link->SendAtCommand(AT_ATTENTION, 0) <= 0) return 0;
    uint8_t r[6];
    if (!ReadAdapterReply(r, 6)) return 0;
    // The six bytes must be exactly OK between two CR LF pairs; any other reply gives 0.
    return std::memcmp(r, "\r\nOK\r\n", 6) == 0 ? 1 : 0;
}

int CBoardProtocol::CountDevices() {
    if (!m_link) return 0;
    m_link->ResetReceiveRing();
    if (m_link->SendAtCommand(AT_DEVICE_COUNT, 0) <= 0) return 0;
    uint8_t r[5];
    // A missing reply gives 0, the same value as a closed link or a failed send.
    if (!ReadAdapterReply(r, 5)) return 0;
    return ParseDeviceCount(std::span<const uint8_t, 5>(r, 5));
}

int CBoardProtocol::SelectDevice(int n) {
    if (!m_link) return 0;
    m_link->ResetReceiveRing();
    // No reply is read: 1 means the command was sent, not that the adapter confirmed the switch.
    return m_link->SendAtCommand(AT_SELECT_DEVICE, n) > 0 ? 1 : 0;
}

} // namespace orvix
