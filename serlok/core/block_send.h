// The terminal's file send by the board's block download: probe, header,
// 512-byte data frames with a status query after every `ymLimitKb`
// kilobytes, up to five passes that resend the blocks the board lists as
// missing, then the end frame and the board's end reply. Runs over any
// ISerlokIo, so tests drive it with their own link, clock and pump.
#pragma once

#include "serlok/core/serlok_io.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace orvix {

// Error codes of a send (0 success).
enum BlockSendError : int {
    BLOCK_SEND_OK = 0,
    BLOCK_SEND_PROBE = 1,    // the board did not answer the probe
    BLOCK_SEND_HEADER = 2,   // the header was not acknowledged
    BLOCK_SEND_DATA = 3,     // a block, the missing list or the passes failed, or Cancel
    BLOCK_SEND_END = 4,      // the board refused the end or did not answer it
    BLOCK_SEND_FILE = 5,     // the file cannot be read or is empty
    // Every block is on the board (its missing list came back empty) but it
    // said nothing to the end frame: sent, not confirmed by the board.
    BLOCK_SEND_UNCONFIRMED = 6,
};

// The string-table text of a send the board did not confirm: the words
// Orvix uses for the same outcome.
inline constexpr unsigned IDS_BLOCK_SEND_UNCONFIRMED = 61730;

// The message of a failed send ("Error %d : Delivery to the data failed.").
std::string BlockSendErrorText(int code);

class CBlockSender {
public:
    static constexpr uint16_t kBlockSize = 512;
    static constexpr int kMaxPasses = 5;

    explicit CBlockSender(ISerlokIo& io) : m_io(io) {}

    int ymLimitKb = 8;            // kilobytes between two status queries
    int replyTimeoutMs = 1000;    // from the send and from every byte taken
    // The end reply may come late (a board storing a package): it is
    // awaited as long as the protocol engine's reply time-out.
    int endReplyTimeoutMs = 10000;
    int passPauseMs = 2000;       // before every missing-block query
    // (0, total) once, then (1, current block) after each first-pass frame.
    std::function<void(int kind, int value)> onProgress;
    // After every retry (the count is `retries`).
    std::function<void()> onRetry;

    // Sends the file; a BlockSendError.
    int SendFile(const std::string& path);
    int SendData(std::span<const uint8_t> data);
    // Stops a running send at its next test (any thread).
    void Cancel() { m_running = false; }
    bool Running() const { return m_running; }
    int retries = 0;
    int passes = 0;

    // Steps (public for the tests).
    bool SendDownloadProbe();
    bool SendDownloadHeader(uint32_t size);
    // 0 done, 2 stopped or a failed missing query, 3 retries or passes exhausted.
    int SendFileBlocks(std::span<const uint8_t> data);
    // 1 'W', -1 'Y', -2 'R' or 'T', 0 anything else or no reply.
    int QueryBlockStatus(uint16_t block);
    // The listed blocks below `total` (out), their count, or -1.
    int RequestMissingBlocks(uint32_t total, std::vector<uint16_t>& out);
    // Sends 16 A8 EC 00 00 and reads the end reply: 1 'W', -1 'T', 0 a
    // reply that is not an end reply, 2 no byte at all.
    int SendEndFrame();

private:
    bool SendFrame(const std::vector<uint8_t>& frame);
    bool SendBlock(std::span<const uint8_t> data, uint32_t block);
    // Skips to 0x16 and reads the five bytes from it; false on time-out or Cancel.
    // `firstByteMs` bounds the wait for the first byte (the reply time-out
    // when 0); `anyByte` tells whether anything came.
    bool ReadSyncedReply(std::array<uint8_t, 5>& reply, int firstByteMs = 0, bool* anyByte = nullptr);
    // The next byte within the reply time-out; -1 on time-out or Cancel.
    int NextByte(int64_t& deadline);
    void AddRetry();
    void PauseBetweenPasses();

    ISerlokIo& m_io;
    std::atomic<bool> m_running{false};
};

} // namespace orvix
