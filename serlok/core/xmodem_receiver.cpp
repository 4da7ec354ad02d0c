#include "serlok/core/xmodem_receiver.h"

#include "orvix/link/download_frames.h"
#include "platform/file_io.h"
#include "platform/resources.h"

#include <cstdio>
#include <cstring>

namespace orvix {

using namespace xmodem;

const char* XmodemErrorText(int index) {
    static const char* const kTexts[] = {"",
                                         "No Packet",
                                         "No Response From Transmit",
                                         "Time Limit Data",
                                         "Not Start Of Header(SOH)",
                                         "Not Equal SEQ",
                                         "Not Equal CSEQ",
                                         "Not Equal CRC/CheckSum"};
    return index >= 0 && index < 8 ? kTexts[index] : "";
}

XmodemReceiver::XmodemReceiver(std::string targetPath, std::function<void(uint8_t)> send)
    : m_target(std::move(targetPath)), m_partPath(m_target + ".part"), m_send(std::move(send)) {}

XmodemReceiver::~XmodemReceiver() {
    if (m_file) std::fclose(m_file);
}

void XmodemReceiver::Start(int64_t nowMs) {
    m_lastStart = m_lastByte = nowMs;
    SendByte(START_CRC);
}

void XmodemReceiver::StartByte() { SendByte(m_crc ? START_CRC : NAK); }

bool XmodemReceiver::OpenFile() {
    m_file = std::fopen(m_partPath.c_str(), "wb");
    if (m_file) return true;
    End(State::FileError, "File couldn't create: " + m_target, true);
    return false;
}

void XmodemReceiver::End(State state, const std::string& message, bool sendCan) {
    if (sendCan) {
        SendByte(CAN);
        SendByte(CAN);
    }
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    m_state = state;
    m_message = message;
}

void XmodemReceiver::Cancel() {
    if (!Done()) End(State::UserCancel, "user cancel.   ", true);
}

void XmodemReceiver::Finish() {
    bool good = std::fflush(m_file) == 0;
    good = std::fclose(m_file) == 0 && good;
    m_file = nullptr;
    // Stored as every saved file is: a link at the target stays a link, a
    // replaced file keeps its mode, and the bytes are on the disk before
    // the file takes its name.
    if (!good || !ReplaceFileWith(m_target, m_partPath)) {
        End(State::FileError, "The received file could not be stored as " + m_target, false);
        return;
    }
    End(State::Finished, "Receive a file.   ", false);
}

bool XmodemReceiver::EndOverLimit() {
    if (!OverLimit()) return false;
    // The error that came last says why: a silent sender, or a line that
    // kept damaging the packets. Nobody cancelled.
    if (m_lastError == XE_NO_RESPONSE || m_lastError == XE_TIME_LIMIT)
        End(State::NoAnswer, LoadResString(IDS_XMODEM_NO_ANSWER), true);
    else
        End(State::TooManyErrors, LoadResString(IDS_XMODEM_TOO_MANY_ERRORS), true);
    return true;
}

void XmodemReceiver::Refuse(int error, int64_t nowMs) {
    ++m_retry;
    ++m_total;
    m_lastError = error;
    if (EndOverLimit()) return;
    // The rest of the refused packet is skipped until the line is quiet;
    // only then the NAK asks for it again, so its resend starts clean.
    m_parse = Parse::Purge;
    m_eotNaked = false;
    m_lastByte = nowMs;
}

void XmodemReceiver::GoodPacket() {
    if (!m_duplicate) {
        // A repeat of the last packet (its ACK was lost) is answered, not written.
        if (std::fwrite(m_data, 1, sizeof m_data, m_file) != sizeof m_data) {
            End(State::FileError, "The received file could not be written: " + m_partPath, true);
            return;
        }
        std::memcpy(m_lastData, m_data, sizeof m_data);
        m_written += sizeof m_data;
        ++m_expected;
        ++m_packetNo;
    }
    m_retry = 0;
    m_parse = Parse::Between;
    SendByte(ACK);
}

void XmodemReceiver::ParseBytes(const uint8_t* data, size_t count, int64_t nowMs) {
    for (size_t i = 0; i < count && !Done(); ++i) {
        uint8_t b = data[i];
        m_lastByte = nowMs;
        switch (m_parse) {
        case Parse::Purge:
            break;
        case Parse::AfterEot:
            // Bytes right behind an EOT: it was a packet's SOH damaged on
            // the line, and the rest of that packet is skipped.
            Refuse(XE_NOT_SOH, nowMs);
            break;
        case Parse::Cancel1:
            if (b == CAN) {
                End(State::RemoteCancel, "Remote cancel.   ", false);
                break;
            }
            m_parse = Parse::Between;
            [[fallthrough]];
        case Parse::Between:
            if (b == EOT && m_state == State::Receiving) {
                if (m_eotNaked) {
                    SendByte(ACK);
                    Finish();
                } else {
                    // Could be a packet's SOH changed on the line: the line
                    // must fall quiet before the NAK that asks for it again.
                    m_parse = Parse::AfterEot;
                }
                break;
            }
            m_eotNaked = false;
            if (b == SOH) {
                if (m_state == State::Waiting) {
                    if (!OpenFile()) break;
                    m_state = State::Receiving;
                    m_packetNo = 1;
                    m_retry = 0;
                }
                m_parse = Parse::Block;
            } else if (b == CAN) {
                m_parse = Parse::Cancel1;  // a remote cancel takes two
            } else {
                Refuse(XE_NOT_SOH, nowMs);
            }
            break;
        case Parse::Block:
            m_block = b;
            m_duplicate = b != m_expected && b == static_cast<uint8_t>(m_expected - 1) && m_packetNo > 1;
            if (b == m_expected || m_duplicate) m_parse = Parse::Complement;
            else Refuse(XE_SEQ, nowMs);
            break;
        case Parse::Complement:
            if (b == 255 - m_block) {
                m_parse = Parse::Data;
                m_fill = 0;
            } else {
                Refuse(XE_CSEQ, nowMs);
            }
            break;
        case Parse::Data:
            m_data[m_fill++] = b;
            if (m_fill == 128) {
                m_parse = Parse::Check;
                m_check = 0;
                m_checkBytes = 0;
            }
            break;
        case Parse::Check: {
            bool good;
            if (m_crc) {
                if (m_checkBytes++ == 0) {
                    m_check = static_cast<uint16_t>(b << 8);
                    break;
                }
                m_check |= b;
                good = m_check == Crc16Xmodem(m_data);
            } else {
                uint8_t sum = 0;
                for (uint8_t d : m_data) sum = static_cast<uint8_t>(sum + d);
                good = b == sum;
            }
            if (!good) Refuse(XE_CHECK, nowMs);
            // The previous block number with other data is no repeat but a
            // damaged packet: taking it would lose what it carries.
            else if (m_duplicate && std::memcmp(m_data, m_lastData, sizeof m_data) != 0) Refuse(XE_SEQ, nowMs);
            else GoodPacket();
            break;
        }
        }
    }
}

void XmodemReceiver::Tick(int64_t nowMs, bool lineUp) {
    if (Done()) return;
    if (!lineUp) {
        End(State::LineCut, LoadResString(IDS_XMODEM_LINE_CUT), false);
        return;
    }
    if (m_parse == Parse::Purge || m_parse == Parse::AfterEot) {
        if (nowMs - m_lastByte < quietMs) return;
        // A lone EOT followed by a quiet line: only an EOT after this NAK ends.
        m_eotNaked = m_parse == Parse::AfterEot;
        m_parse = Parse::Between;
        m_lastByte = nowMs;
        if (m_state == State::Waiting) {
            m_lastStart = nowMs;
            StartByte();
        } else {
            SendByte(NAK);
        }
        return;
    }
    if (m_state == State::Waiting) {
        if (nowMs - m_lastStart < startIntervalMs) return;
        m_lastStart = nowMs;
        ++m_retry;
        if (m_retry == 3) m_crc = false;  // the sender may know only the checksum
        StartByte();
        ++m_total;
        m_lastError = XE_NO_RESPONSE;
        EndOverLimit();
        return;
    }
    // Receiving: a sender silent in the middle of a transfer is asked again,
    // and the silence counts towards the retry limit.
    if (nowMs - m_lastByte < silenceMs) return;
    m_lastByte = nowMs;
    m_parse = Parse::Between;
    ++m_retry;
    ++m_total;
    m_lastError = XE_TIME_LIMIT;
    if (EndOverLimit()) return;
    SendByte(NAK);
}

} // namespace orvix
