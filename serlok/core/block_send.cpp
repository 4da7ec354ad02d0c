/*
 * Sends a file in fixed-size blocks to the receiver behind m_io. SendData runs the stages in order
 * (probe, header, blocks, end frame), and the first one that fails decides the result code. Reply
 * bytes come in through NextByte, which keeps calling Pump while it waits. The stages share
 * m_running: once it is false, their waits and loops end.
 */
#include "serlok/core/block_send.h"

#include "orvix/link/download_frames.h"
#include "orvix/link/link_constants.h"
#include "platform/file_io.h"

#include <algorithm>
#include <cstdio>

namespace orvix {

std::string BlockSendErrorText(int code) {
    char text[80];
    std::snprintf(text, sizeof text, "Error %d : Delivery to the data failed.      ", code);
    return text;
}

// Returns the next byte, or -1 when stopped, closed, overflowed or out of time. Each byte moves
// the caller's deadline to replyTimeoutMs from now, so the limit is on the gap between bytes, not
// on the whole reply.
int CBlockSender::NextByte(int64_t& deadline) {
    while (m_running) {
        uint16_t v = m_io.ReadByte();
        if (v <= 0xFF) {
            deadline = m_io.NowMs() + replyTimeoutMs;
            return v;
        }
        if (v == LINK_CLOSED || v == RING_OVERFLOW) return -1;
        if (m_io.NowMs() > deadline) return -1;
        m_io.Pump();
        m_io.SleepMs(1);
    }
    return -1;
}

// Skips to SYN, then takes four more bytes as they come. A firstByteMs above 0 replaces only the
// first wait. anyByte is set on failure too, and is true even if only skipped bytes came, so
// SendEndFrame can tell silence from a damaged reply.
bool CBlockSender::ReadSyncedReply(std::array<uint8_t, 5>& reply, int firstByteMs, bool* anyByte) {
    int64_t deadline = m_io.NowMs() + (firstByteMs > 0 ? firstByteMs : replyTimeoutMs);
    int b;
    bool any = false;
    while ((b = NextByte(deadline)) >= 0) {  // bytes before the reply are skipped
        any = true;
        if (b == SYN) break;
    }
    if (anyByte) *anyByte = any;
    if (b < 0) return false;
    reply[0] = SYN;
    for (size_t i = 1; i < reply.size(); ++i) {
        int c = NextByte(deadline);
        if (c < 0) return false;
        reply[i] = static_cast<uint8_t>(c);
    }
    return true;
}

void CBlockSender::AddRetry() {
    ++retries;
    if (onRetry) onRetry();
}

bool CBlockSender::SendFrame(const std::vector<uint8_t>& frame) {
    return m_io.Send(frame.data(), frame.size());
}

bool CBlockSender::SendDownloadProbe() {
    for (int attempt = 0; attempt < 3 && m_running; ++attempt) {
        if (attempt > 0) AddRetry();
        std::vector<uint8_t> probe(DOWNLOAD_PROBE.begin(), DOWNLOAD_PROBE.end());
        if (!SendFrame(probe)) continue;
        int64_t deadline = m_io.NowMs() + replyTimeoutMs;
        int b;
        while ((b = NextByte(deadline)) >= 0 && b != DOWNLOAD_REPLY[0]) {}
        if (b < 0) continue;
        if (NextByte(deadline) == DOWNLOAD_REPLY[1]) return true;
    }
    return false;
}

bool CBlockSender::SendDownloadHeader(uint32_t size) {
    for (int attempt = 0; attempt < 3 && m_running; ++attempt) {
        if (attempt > 0) AddRetry();
        // Clears the ring before each attempt, so that a late reply is not taken for the answer to
        // this header.
        m_io.ResetRing();
        std::array<uint8_t, 5> reply{};
        if (SendFrame(DownloadHeader(size, kBlockSize, 1)) && ReadSyncedReply(reply) && reply == HEADER_ACK)
            return true;
    }
    return false;
}

bool CBlockSender::SendBlock(std::span<const uint8_t> data, uint32_t block) {
    size_t from = size_t{block} * kBlockSize;
    size_t len = from < data.size() ? std::min<size_t>(kBlockSize, data.size() - from) : 0;
    // DataFrame pads the last block with zeros, never with an earlier block.
    return SendFrame(DataFrame(static_cast<uint16_t>(block), data.subspan(from, len), kBlockSize));
}

int CBlockSender::QueryBlockStatus(uint16_t block) {
    std::array<uint8_t, 5> reply{};
    if (!SendFrame(StatusQuery(block)) || !ReadSyncedReply(reply)) return 0;
    return ParseStatusReply(reply);
}

int CBlockSender::RequestMissingBlocks(uint32_t total, std::vector<uint16_t>& out) {
    out.clear();
    m_io.ResetRing();
    if (!SendFrame(MissingQuery())) return -1;
    int64_t deadline = m_io.NowMs() + replyTimeoutMs;
    std::array<uint8_t, 5> head{};
    for (auto& h : head) {
        int c = NextByte(deadline);
        if (c < 0) return -1;
        h = static_cast<uint8_t>(c);
    }
    uint16_t count = 0;
    // A list longer than 2048 entries is refused whole.
    if (ParseMissingHead(head, count) != MISSING_OK) return -1;
    for (uint16_t i = 0; i < count; ++i) {
        int lo = NextByte(deadline);
        int hi = lo < 0 ? -1 : NextByte(deadline);
        if (hi < 0) return -1;
        // Low byte first: 0x34 then 0x12 is block 0x1234, or 4660.
        uint32_t block = static_cast<uint32_t>(lo | (hi << 8));
        // A block the file does not have is ignored.
        if (block < total) out.push_back(static_cast<uint16_t>(block));
    }
    // A list whose entries were all ignored still gives 1, not 0, because SendFileBlocks takes 0
    // as a complete file.
    return count == 0 ? 0 : static_cast<int>(std::max<size_t>(out.size(), 1));
}

void CBlockSender::PauseBetweenPasses() {
    int64_t until = m_io.NowMs() + passPauseMs;
    while (m_running && m_io.NowMs() < until) {
        m_io.Pump();
        m_io.SleepMs(5);
    }
}

// Returns 0 when the receiver lists no missing block, 2 on a stop or a failed list request, and 3
// when the attempts or passes run out.
int CBlockSender::SendFileBlocks(std::span<const uint8_t> data) {
    uint32_t total = BlockCount(data.size(), kBlockSize);
    if (onProgress) onProgress(0, static_cast<int>(total));
    // Bytes between status queries: ymLimitKb 4 gives 4096, 0 is raised to 1024 and 50 is cut to
    // 20480.
    const int64_t interval = int64_t{std::clamp(ymLimitKb, 1, 20)} * 1024;
    int64_t sinceQuery = 0;
    for (uint32_t i = 0; i < total; ++i) {
        sinceQuery += kBlockSize;
        bool done = false;
        for (int attempt = 0; attempt < 5 && !done; ++attempt) {
            if (!m_running) return 2;
            m_io.Pump();
            while (m_running && !m_io.OutputDrained()) {
                m_io.Pump();
                m_io.SleepMs(1);
            }
            bool sent = SendBlock(data, i);
            if (onProgress) onProgress(1, static_cast<int>(i + 1));
            // Below the interval a sent block counts as done without a reply. Only a good status
            // resets sinceQuery, so after a failed query each resend of this block is queried
            // again.
            if (sent && sinceQuery < interval) {
                done = true;
            } else if (sent && QueryBlockStatus(static_cast<uint16_t>(i)) == 1) {
                sinceQuery = 0;
                done = true;
            } else {
                AddRetry();
            }
        }
        if (!done) return 3;
        if (!m_running) return 2;
    }
    std::vector<uint16_t> missing;
    for (passes = 0; passes < kMaxPasses; ++passes) {
        PauseBetweenPasses();
        if (!m_running) return 2;
        int n = RequestMissingBlocks(total, missing);
        if (n < 0) return 2;
        if (n == 0) return 0;
        for (uint16_t b : missing) {
            // The result is not checked here: while passes remain, a block that did not arrive is
            // listed again by the next request.
            SendBlock(data, b);
            m_io.Pump();
            if (!m_running) return 2;
        }
    }
    return 3;
}

int CBlockSender::SendEndFrame() {
    m_io.ResetRing();
    std::vector<uint8_t> end = EndFrame();
    end.push_back(0);
    end.push_back(0);
    std::array<uint8_t, 5> reply{};
    bool any = false;
    if (!SendFrame(end)) return 0;
    // No byte at all while still running gives 2, which SendData reports as unconfirmed; a partial
    // reply or a stop gives 0, a failed end.
    if (!ReadSyncedReply(reply, endReplyTimeoutMs, &any)) return any || !m_running ? 0 : 2;
    return ParseEndReply(reply);
}

int CBlockSender::SendData(std::span<const uint8_t> data) {
    retries = 0;
    passes = 0;
    // The block limit keeps the later casts of block numbers to uint16_t from wrapping.
    if (data.empty() || BlockCount(data.size(), kBlockSize) > SERIAL_MAX_BLOCKS) return BLOCK_SEND_FILE;
    m_running = true;
    int result = BLOCK_SEND_OK;
    if (!SendDownloadProbe()) result = BLOCK_SEND_PROBE;
    else if (!SendDownloadHeader(static_cast<uint32_t>(data.size()))) result = BLOCK_SEND_HEADER;
    else if (SendFileBlocks(data) != 0) result = BLOCK_SEND_DATA;
    else if (const int end = SendEndFrame(); end == 2) result = BLOCK_SEND_UNCONFIRMED;
    else if (end != 1) result = BLOCK_SEND_END;
    m_running = false;
    return result;
}

// The whole file is loaded first, so a failed read returns before anything is sent.
int CBlockSender::SendFile(const std::string& path) {
    std::vector<uint8_t> data;
    std::string error;
    // No more than the block numbers can count (32 MB) is ever read.
    if (!ReadWholeFile(path, data, uint64_t{SERIAL_MAX_BLOCKS} * kBlockSize, &error)) return BLOCK_SEND_FILE;
    return SendData(data);
}

} // namespace orvix
