// The block send's policy against a scripted board: the frames on the wire,
// the status queries, the missing-block passes, the end reply, and board
// replies that are garbled or out of range.
#include "fake_io.h"
#include "serlok/core/block_send.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace orvix;
using serloktest::FakeIo;

namespace {

// Polynomial 0x1021, start 0, high bit first. Computed here on its own, so the check does not rest
// on the sender's routine.
uint16_t Crc(const uint8_t* p, size_t n) {  // bit by bit, for the check
    uint16_t crc = 0;
    for (size_t i = 0; i < n; ++i) {
        crc ^= static_cast<uint16_t>(p[i] << 8);
        for (int k = 0; k < 8; ++k) crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

// A board script: answers the probe, the header, status queries ('W'), the
// missing query with `missing` once (then an empty list) and the end.
struct Board {
    std::vector<uint8_t> missingReply;  // raw reply to the first missing query; empty: none missing
    uint8_t endLetter = 'W';
    bool answerEnd = true;
    int missingQueries = 0;
    std::map<uint16_t, std::vector<uint8_t>> frames;  // block -> data, last sent
    std::vector<uint16_t> order;                      // data frame block numbers
    int statusQueries = 0;

    // Tells the frames apart by their length and second byte. An empty result means that the board
    // stays silent, as it does after each data frame.
    std::vector<uint8_t> operator()(const std::vector<uint8_t>& f) {
        if (f.size() == 5 && f[1] == 0x44) return {0x16, 0x06};
        if (f.size() == 13 && f[1] == 0x28) return {0x16, 0x57, 0xEB, 0x28, 0xEB};
        if (f.size() == 5 && f[1] == 0x58) {
            ++statusQueries;
            return {0x16, 'W', 0xEB, 0, 0};
        }
        if (f.size() == 3 && f[1] == 0x92) {
            // The count goes up whether or not a list is set, so missingReply can answer the first
            // query alone. Later queries get a count of zero, which lets the sender leave its
            // passes.
            if (missingQueries++ == 0 && !missingReply.empty()) return missingReply;
            return {0x16, 0x93, 0xEC, 0, 0};
        }
        if (f.size() == 5 && f[1] == 0xA8) {
            if (!answerEnd) return {};
            return {0x16, endLetter, 0xEB, 0xA8, 0xEC};
        }
        // 3 bytes of head, 512 of data and 2 of CRC. The block number and the CRC come low byte
        // first, and the CRC covers the data alone.
        if (f.size() == 517) {
            uint16_t block = static_cast<uint16_t>(f[1] | (f[2] << 8));
            EXPECT_EQ(f[515] | (f[516] << 8), Crc(f.data() + 3, 512));
            // A resent block replaces its earlier data here, while `order` keeps every arrival,
            // repeats included.
            frames[block].assign(f.begin() + 3, f.begin() + 515);
            order.push_back(block);
        }
        return {};
    }
};

std::vector<uint8_t> Pattern(size_t n) {
    std::vector<uint8_t> d(n);
    for (size_t i = 0; i < n; ++i) d[i] = static_cast<uint8_t>(i * 7 + 3);
    return d;
}

// `declared` overrides the count in the head without changing the entries, for replies whose count
// does not match their list. Without it, {5, 2} gives 16 93 EC 02 00 05 00 02 00.
std::vector<uint8_t> MissingReply(std::vector<uint16_t> blocks, int declared = -1) {
    uint16_t n = static_cast<uint16_t>(declared < 0 ? blocks.size() : declared);
    std::vector<uint8_t> r = {0x16, 0x93, 0xEC, static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8)};
    for (uint16_t b : blocks) {
        r.push_back(static_cast<uint8_t>(b));
        r.push_back(static_cast<uint8_t>(b >> 8));
    }
    return r;
}

TEST(BlockSend, HeaderFramesAndZeroPadding) {
    FakeIo io;
    Board board;
    // std::ref makes the link call this very board; a copy inside the function object would keep
    // the recorded frames out of the test's sight.
    io.board = std::ref(board);
    CBlockSender sender(io);
    // One byte more than a block: the second block holds just 0x99 and must be filled up with 511
    // zeros.
    std::vector<uint8_t> data(513, 0x55);
    data[512] = 0x99;
    // A first, longer send leaves other bytes behind in any buffer.
    ASSERT_EQ(sender.SendData(Pattern(2048)), BLOCK_SEND_OK);
    // Drops the record of the first send, so the indexes below refer to the 513-byte one.
    io.sent.clear();
    board.frames.clear();
    ASSERT_EQ(sender.SendData(data), BLOCK_SEND_OK);
    ASSERT_GE(io.sent.size(), 2u);
    EXPECT_EQ(io.sent[0], std::vector<uint8_t>({0x16, 0x44, 0x4C, 0x44, 0xEC}));
    // The size 513 is 0x0201 and stands low byte first after the three head bytes, as 01 02 00 00.
    EXPECT_EQ(io.sent[1], std::vector<uint8_t>({0x16, 0x28, 0xEB, 0x01, 0x02, 0x00, 0x00, 0x00, 0x02, 0x01, 0x00,
                                                0x61, 0x7A}));
    ASSERT_EQ(board.frames.size(), 2u);
    EXPECT_EQ(board.frames[1][0], 0x99);
    for (size_t i = 1; i < 512; ++i) ASSERT_EQ(board.frames[1][i], 0) << i;
    EXPECT_EQ(io.sent.back(), std::vector<uint8_t>({0x16, 0xA8, 0xEC, 0x00, 0x00}));
}

// A kilobyte is two blocks. With a limit of 8, queries follow blocks 16 and 32 of 40, and the last
// eight blocks get none. A limit of 1 gives four queries for eight blocks, and a limit of 20 gives
// one, right at the end of 40.
TEST(BlockSend, StatusQueryEveryLimit) {
    struct Case {
        int limitKb;
        size_t blocks;
        int queries;
    } cases[] = {{8, 40, 2}, {1, 8, 4}, {20, 40, 1}};
    for (const auto& c : cases) {
        FakeIo io;
        Board board;
        io.board = std::ref(board);
        CBlockSender sender(io);
        sender.ymLimitKb = c.limitKb;
        ASSERT_EQ(sender.SendData(Pattern(c.blocks * 512)), BLOCK_SEND_OK);
        EXPECT_EQ(board.statusQueries, c.queries) << c.limitKb;
    }
}

TEST(BlockSend, MissingListsAndEnd) {
    // 5137 bytes make 11 blocks, numbered 0 to 10, the last with 17 bytes of data. Block 11 is
    // therefore the first number beyond the file.
    const auto data = Pattern(10 * 512 + 17);
    struct Case {
        const char* name;
        std::vector<uint8_t> missing;
        uint8_t endLetter;
        bool answerEnd;
        int result;
        std::vector<uint16_t> resent;  // frames after the first pass
        int endAfterMs = 0;
    } cases[] = {
        {"none missing", {}, 'W', true, BLOCK_SEND_OK, {}},
        {"blocks 5 and 2", MissingReply({5, 2}), 'W', true, BLOCK_SEND_OK, {5, 2}},
        {"beyond the file ignored", MissingReply({3, 11, 0xFFFF}), 'W', true, BLOCK_SEND_OK, {3}},
        {"0xFFFF entries refused", MissingReply({}, 0xFFFF), 'W', true, BLOCK_SEND_DATA, {}},
        {"2049 entries refused", MissingReply(std::vector<uint16_t>(2049, 1)), 'W', true, BLOCK_SEND_DATA, {}},
        {"garbled head", {0x16, 0x93, 0xED, 0, 0}, 'W', true, BLOCK_SEND_DATA, {}},
        {"end refused", {}, 'T', true, BLOCK_SEND_END, {}},
        // Silence after an empty missing list: every block is there, the
        // board just said nothing.
        {"end unanswered", {}, 'W', false, BLOCK_SEND_UNCONFIRMED, {}},
        {"end garbled", {}, 'X', true, BLOCK_SEND_END, {}},
        {"end after 8 s", {}, 'W', true, BLOCK_SEND_OK, {}, 8000},
        {"refused after 8 s", {}, 'T', true, BLOCK_SEND_END, {}, 8000},
        {"end after 11 s", {}, 'W', true, BLOCK_SEND_UNCONFIRMED, {}, 11000},
    };
    for (const auto& c : cases) {
        FakeIo io;
        Board board;
        board.missingReply = c.missing;
        board.endLetter = c.endLetter;
        board.answerEnd = c.answerEnd;
        // Wraps the board so that a case can delay the end reply: the reply is stored with its due
        // time and nothing is returned now. At 8000 ms it still falls within the sender's default
        // endReplyTimeoutMs of 10000, at 11000 ms it comes too late.
        io.board = [&](const std::vector<uint8_t>& f) {
            std::vector<uint8_t> r = board(f);
            if (c.endAfterMs > 0 && f.size() == 5 && f[1] == 0xA8) {
                io.later.emplace_back(io.now + c.endAfterMs, r);
                return std::vector<uint8_t>{};
            }
            return r;
        };
        CBlockSender sender(io);
        EXPECT_EQ(sender.SendData(data), c.result) << c.name;
        // Skips the 11 frames of the first pass. This board answers each status query with 'W', so
        // no block is repeated during that pass and whatever follows was resent from a missing
        // list.
        std::vector<uint16_t> resent(board.order.begin() + 11, board.order.end());
        EXPECT_EQ(resent, c.resent) << c.name;
        for (uint16_t b : c.resent) {
            std::vector<uint8_t> want(512, 0);
            // The subtraction is unsigned and would wrap for a block beyond the file, so `resent`
            // may list real blocks only. For block 10 it would give 17.
            size_t n = std::min<size_t>(512, data.size() - b * 512u);
            std::copy_n(data.begin() + b * 512, n, want.begin());
            // The board keeps the last frame of each block, so this checks the data of the resend,
            // not of the first pass.
            EXPECT_EQ(board.frames[b], want) << c.name << " block " << b;
        }
    }
}

TEST(BlockSend, SilentBoardAndCancel) {
    FakeIo io;
    CBlockSender sender(io);
    EXPECT_EQ(sender.SendData(Pattern(600)), BLOCK_SEND_PROBE);
    // The first probe and two retries make the three frames sent; neither a header nor data
    // follows.
    EXPECT_EQ(sender.retries, 2);
    EXPECT_EQ(io.sent.size(), 3u);

    // The header unanswered.
    FakeIo io2;
    // Answers the probe alone, so the send gets past its first step and stops at the header.
    io2.board = [](const std::vector<uint8_t>& f) {
        return f.size() == 5 && f[1] == 0x44 ? std::vector<uint8_t>{0x16, 0x06} : std::vector<uint8_t>{};
    };
    CBlockSender s2(io2);
    EXPECT_EQ(s2.SendData(Pattern(600)), BLOCK_SEND_HEADER);

    // A status reply 'Y' every time: five sends of the block, then error 3.
    FakeIo io3;
    Board board;
    io3.board = [&](const std::vector<uint8_t>& f) {
        if (f.size() == 5 && f[1] == 0x58) return std::vector<uint8_t>{0x16, 'Y', 0xEB, 0, 0};
        return board(f);
    };
    CBlockSender s3(io3);
    // Brings the first status query after two blocks; at the default of 8 a send of four blocks
    // would reach none.
    s3.ymLimitKb = 1;
    EXPECT_EQ(s3.SendData(Pattern(4 * 512)), BLOCK_SEND_DATA);
    EXPECT_EQ(s3.retries, 5);

    // Cancel during the data phase ends it with error 3.
    FakeIo io4;
    Board b4;
    CBlockSender s4(io4);
    io4.board = [&](const std::vector<uint8_t>& f) {
        // Cancel comes from inside the sending of block 3, so that frame still reaches the board.
        // Blocks 0 to 3 make the four frames expected below, and the other six are not sent.
        if (f.size() == 517 && f[1] == 3) s4.Cancel();
        return b4(f);
    };
    EXPECT_EQ(s4.SendData(Pattern(10 * 512)), BLOCK_SEND_DATA);
    EXPECT_EQ(b4.order.size(), 4u);

    FakeIo io5;
    CBlockSender s5(io5);
    // Empty data and a file that cannot be opened end with the same code.
    EXPECT_EQ(s5.SendData({}), BLOCK_SEND_FILE);
    EXPECT_EQ(s5.SendFile("no-such-file.kpk"), BLOCK_SEND_FILE);
    // The trailing spaces are part of the expected text.
    EXPECT_EQ(BlockSendErrorText(3), "Error 3 : Delivery to the data failed.      ");
}

} // namespace
