// The network transfer frames of the protocol engine and its two network
// file senders.
#include "board_protocol.h"
#include "net_frames.h"
#include "send_checks.h"

#include "platform/file_io.h"

#include <algorithm>

namespace orvix {

int CBoardProtocol::NetBegin(uint32_t size, uint16_t blockSize) {
    if (!m_link) return 0;
    m_nBlockNumberWidth = NetBlockNumberWidth(size, blockSize, m_deviceInfo.appVersion);
    std::vector<uint8_t> frame = NetBeginFrame(size, blockSize);
    BeginRequest(frame.data(), static_cast<int>(frame.size()));
    return WaitAck();
}

int CBoardProtocol::NetEnd(uint8_t flag, bool awaitAck) {
    if (!m_link) return 0;
    std::vector<uint8_t> frame = NetEndFrame(flag);
    BeginRequest(frame.data(), static_cast<int>(frame.size()));
    if (!awaitAck) return 0;
    return WaitAck();
}

int CBoardProtocol::AbortNetTransfer(int result) {
    NetEnd(0, result != SEND_NO_REPLY);
    m_bExchangeActive = false;
    return result;
}

int CBoardProtocol::NetChunkDone(uint8_t flag) {
    if (!m_link) return 0;
    std::vector<uint8_t> frame = NetChunkDoneFrame(flag);
    BeginRequest(frame.data(), static_cast<int>(frame.size()));
    return WaitAck();
}

int CBoardProtocol::NetCheckBlock(uint32_t block, uint16_t crc) {
    if (!m_link) return 0;
    std::vector<uint8_t> frame = NetCheckFrame(block, m_nBlockNumberWidth);
    BeginRequest(frame.data(), static_cast<int>(frame.size()));
    uint8_t reply[7];
    size_t need = NetCheckReplyLength(m_nBlockNumberWidth);
    if (!Collect(reply, need, true, STX, m_nCheckTimeoutMs)) return 0;
    uint32_t gotBlock = 0;
    uint16_t gotCrc = 0;
    if (!ParseNetCheckReply(std::span<const uint8_t>(reply, need), m_nBlockNumberWidth, gotBlock, gotCrc))
        return DamagedReply();
    // A reply naming another block is the board's word that it does not
    // hold this one. One naming this block with another CRC says that what
    // it holds is not what was sent: before the first send, data of an
    // earlier transfer (the block is sent); after the board acknowledged
    // the block, the block or the check came damaged on the line. Either
    // way it is no refusal.
    if (gotBlock != block) {
        m_lastHeard = Heard::Refusal;
        return 0;
    }
    if (gotCrc != crc) return DamagedReply();
    return 1;
}

int CBoardProtocol::NetSendScenarioFile(const TransferProgress& progress, const std::string& path) {
    DownloadSource data;
    const BlockSenderPolicy prefixed = BlockSenderPolicy::WithPrefix({0x1F, 0x08});
    if (const int opened = OpenFileToSend(path, prefixed, CheckOfFile(path), data); opened != SEND_OK) return opened;
    return NetSendData(progress, data, 6);
}

int CBoardProtocol::NetSendFile(const TransferProgress& progress, const std::string& path) {
    DownloadSource data;
    const BlockSenderPolicy whole = BlockSenderPolicy::File();
    if (const int opened = OpenFileToSend(path, whole, CheckOfFile(path), data); opened != SEND_OK) return opened;
    return NetSendData(progress, data, 11);
}

int CBoardProtocol::NetSendData(const TransferProgress& progress, const DownloadSource& data, int handshakeTries) {
    if (!m_link) return SEND_REFUSED;
    // The network block size lives apart from the serial setting, so a
    // serial transfer after this one still announces its own block size.
    m_nNetBlockSize = m_nNetMethod == NET_UDP ? NET_BLOCK_UDP : NET_BLOCK_TCP;
    const uint32_t bs = static_cast<uint32_t>(m_nNetBlockSize);
    if (data.size() > UINT32_MAX) return SEND_REFUSED;
    const uint32_t size = static_cast<uint32_t>(data.size());
    const uint32_t n = BlockCount(size, bs);
    m_bCancelRequested = false;
    if (progress) progress(0, static_cast<long>(n));

    // The board's transfer is closed as aborted on every way out but
    // success.
    auto abort = [this](int result) { return AbortNetTransfer(result); };
    auto failed = [this] { return FailedWaitResult(); };
    bool greeted = false;
    for (int i = 0; i < handshakeTries && !greeted && !m_bCancelRequested; ++i) greeted = NetHandshakeQuick() == 1;
    if (m_bCancelRequested) return abort(SEND_CANCELLED);
    // The last handshake says which: garbled answers, or none.
    if (!greeted) return abort(m_lastHeard == Heard::Damaged ? SEND_DAMAGED_REPLY : SEND_NO_REPLY);
    if (!NetBegin(size, static_cast<uint16_t>(bs))) return abort(failed());

    m_bExchangeActive = true;
    // A block at a time: a file source holds no more than one.
    std::vector<uint8_t> blockBuffer;
    for (uint32_t i = 0; i < n; ++i) {
        const uint64_t from = uint64_t{i} * bs;
        const size_t length = static_cast<size_t>(std::min<uint64_t>(bs, data.size() - from));
        const std::span<const uint8_t> block = data.Bytes(from, length, blockBuffer);
        if (block.size() != length) {
            abort(SEND_NO_FILE);
            return ReportSourceStopped(data);
        }
        uint16_t crc = Crc16Xmodem(block);
        PumpOnce();
        // Waits in a row that heard nothing: a board that answers neither
        // the block nor its checks has gone silent, and resending does not
        // bring it back.
        SilentWaits silent;
        bool confirmed = NetCheckBlock(i, crc) == 1;
        silent.After(m_lastHeard);
        for (int attempt = 0; attempt < 4 && !confirmed && !m_bCancelRequested && !silent.Reached(); ++attempt) {
            std::vector<uint8_t> frame = NetBlockFrame(i, m_nBlockNumberWidth, block);
            BeginRequest(frame.data(), static_cast<int>(frame.size()));
            PumpOnce();
            WaitAck();
            silent.After(m_lastHeard);
            if (silent.Reached()) break;
            confirmed = NetCheckBlock(i, crc) == 1;
            silent.After(m_lastHeard);
        }
        if (m_bCancelRequested) return abort(SEND_CANCELLED);
        // The last check says which: the board named another block, its
        // check came damaged, or it said nothing.
        if (!confirmed) return abort(failed());
        if (progress) progress(3, static_cast<long>(i));
        if (m_bCancelRequested) return abort(SEND_CANCELLED);
    }
    if (NetEnd(1) == 1) {
        m_bExchangeActive = false;
        return SEND_OK;
    }
    return abort(failed());
}

} // namespace orvix
