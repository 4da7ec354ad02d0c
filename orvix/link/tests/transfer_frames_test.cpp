// The download and network transfer frames and the parsers of what boards
// send back, byte for byte.
#include "orvix/link/download_frames.h"
#include "orvix/link/net_frames.h"

#include <gtest/gtest.h>

using namespace orvix;
using Bytes = std::vector<uint8_t>;

TEST(Crc16, FollowsTheXmodemCheckValue) {
    const char* check = "123456789";
    // 0x31C3 is the standard check value for polynomial 0x1021 with a start of 0, no bit
    // reflection and no final XOR, so it pins down all of these at once.
    EXPECT_EQ(Crc16Xmodem(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(check), 9)), 0x31C3);
}

TEST(Crc16, EightBytesAtATimeMatchTheBitwiseCrcForEveryLengthAndStart) {
    // The reference works one bit at a time and uses no table, so a mistake in the tables cannot
    // appear on both sides of the comparison.
    auto bitwise = [](std::span<const uint8_t> data, uint16_t crc) {
        for (uint8_t b : data) {
            crc = static_cast<uint16_t>(crc ^ (b << 8));
            for (int i = 0; i < 8; ++i) crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
        }
        return crc;
    };
    Bytes data(64);
    // A fixed seed gives the same mixed bytes on every run, so a failing start and length can be
    // repeated.
    uint32_t x = 7;
    for (auto& b : data) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 16);
    // Lengths on both sides of the eight-byte steps, from odd starts, and
    // a running CRC carried over from an earlier piece.
    for (size_t start : {size_t(0), size_t(1), size_t(3)})
        for (size_t n = 0; n + start <= data.size(); ++n)
            for (uint16_t seed : {uint16_t(0), uint16_t(0xBEEF)}) {
                // Start 3 with length 61, for example, takes seven steps of eight bytes and then
                // five single bytes.
                const auto piece = std::span<const uint8_t>(data).subspan(start, n);
                ASSERT_EQ(Crc16Xmodem(piece, seed), bitwise(piece, seed)) << "start " << start << " length " << n;
            }
}

TEST(DownloadFrames, HeaderAnnouncesSizeAndBlockSizeUnderItsCrc) {
    Bytes h = DownloadHeader(1025, 512);
    ASSERT_EQ(h.size(), 13u);
    // Numbers go low byte first: 1025 is 0x0401 and becomes 01 04 00 00, 512 becomes 00 02, and
    // the last pair is the default third argument, 1.
    EXPECT_EQ(Bytes(h.begin(), h.begin() + 11), (Bytes{0x16, 0x28, 0xEB, 0x01, 0x04, 0, 0, 0x00, 0x02, 0x01, 0x00}));
    // The CRC covers the eight bytes of numbers but not the three leading bytes.
    uint16_t crc = Crc16Xmodem(std::span<const uint8_t>(h).subspan(3, 8));
    EXPECT_EQ(h[11] | (h[12] << 8), crc);
}

TEST(DownloadFrames, DataFrameCarriesAWholeBlockPaddedWithZeros) {
    // A settings packet holds the password: whatever a block buffer held
    // before must never go out behind a shorter packet.
    Bytes packet = {0x1F, 0x01, 0xAA};
    Bytes f = DataFrame(7, packet, 8);
    // The five extra bytes are the mark, the two-byte block number and the two-byte CRC, so the
    // frame length depends on the block size and not on the packet.
    ASSERT_EQ(f.size(), 8u + 5);
    EXPECT_EQ(Bytes(f.begin(), f.begin() + 11), (Bytes{0x16, 7, 0, 0x1F, 0x01, 0xAA, 0, 0, 0, 0, 0}));
    // The five zeros of padding are part of what the CRC covers; the mark and the block number are
    // not.
    uint16_t crc = Crc16Xmodem(std::span<const uint8_t>(f).subspan(3, 8));
    EXPECT_EQ(f[11] | (f[12] << 8), crc);
    EXPECT_EQ(StatusQuery(0x1234), (Bytes{0x16, 0x58, 0xEB, 0x34, 0x12}));
    EXPECT_EQ(MissingQuery(), (Bytes{0x16, 0x92, 0xEC}));
    EXPECT_EQ(EndFrame(), (Bytes{0x16, 0xA8, 0xEC}));
}

TEST(DownloadReplies, StatusAndEndLetters) {
    struct Case { Bytes reply; int status; int end; };
    // The same bytes go to both parsers, which differ on purpose: 'T' is -2 as a status but -1 as
    // an end, and 'Y' and 'R' mean nothing to the end parser.
    const Case cases[] = {
        {{0x16, 'W', 0xEB, 0xA8, 0xEC}, 1, 1},
        {{0x16, 'Y', 0xEB, 0xA8, 0xEC}, -1, 0},
        {{0x16, 'R', 0xEB, 0xA8, 0xEC}, -2, 0},
        {{0x16, 'T', 0xEB, 0xA8, 0xEC}, -2, -1},
        {{0x16, 'Q', 0xEB, 0xA8, 0xEC}, 0, 0},   // a letter outside W/Y/R/T
        {{0x16, 'W', 0xEA, 0xA8, 0xEC}, 0, 0},   // wrong third byte
        {{0x17, 'W', 0xEB, 0xA8, 0xEC}, 0, 0},
        {{0x16, 'W', 0xEB, 0xA8, 0xED}, 1, 0},   // the status reply does not look at its tail
    };
    for (const Case& c : cases) {
        std::span<const uint8_t, 5> r(c.reply.data(), 5);
        EXPECT_EQ(ParseStatusReply(r), c.status) << c.reply[1];
        EXPECT_EQ(ParseEndReply(r), c.end) << c.reply[1];
    }
}

TEST(DownloadReplies, MissingListsOutsideTheTransferAreMalformed) {
    struct Case { Bytes head; Bytes list; uint32_t blocks; MissingParse head_result; MissingParse list_result; Bytes expect; };
    // The two parsers are judged separately, so the row with the wrong head 0xED still expects its
    // list to parse. The first row expects 5 before 2: the order received is kept, not sorted.
    const Case cases[] = {
        {{0x16, 0x93, 0xEC, 2, 0}, {5, 0, 2, 0}, 10, MISSING_OK, MISSING_OK, {5, 2}},
        {{0x16, 0x93, 0xEC, 0xB8, 0x0B}, {}, 10, MISSING_BAD_COUNT, MISSING_BAD_COUNT, {}},    // 3000
        {{0x16, 0x93, 0xEC, 1, 0}, {0x60, 0xEA}, 10, MISSING_OK, MISSING_BAD_ENTRY, {}},       // 60000
        {{0x16, 0x93, 0xEC, 1, 0}, {10, 0}, 10, MISSING_OK, MISSING_BAD_ENTRY, {}},            // == count
        {{0x16, 0x93, 0xEC, 2, 0}, {1, 0}, 10, MISSING_OK, MISSING_BAD_COUNT, {}},             // short
        {{0x16, 0x93, 0xED, 1, 0}, {1, 0}, 10, MISSING_BAD_HEAD, MISSING_OK, {1}},
        {{0x16, 0x93, 0xEC, 0, 8}, {}, 70000, MISSING_OK, MISSING_BAD_COUNT, {}},             // exactly 2048, no bytes
    };
    for (const Case& c : cases) {
        uint16_t count = 0xFFFF;
        EXPECT_EQ(ParseMissingHead(std::span<const uint8_t, 5>(c.head.data(), 5), count), c.head_result);
        // Taken from the raw bytes because the head parser gives no count when it refuses the
        // head.
        uint16_t declared = static_cast<uint16_t>(c.head[3] | (c.head[4] << 8));
        // The 99 serves both outcomes: a good list must replace it rather than be added behind it,
        // and a bad list must leave it there.
        std::vector<uint16_t> out = {99};
        EXPECT_EQ(ParseMissingList(c.list, declared, c.blocks, out), c.list_result);
        if (c.list_result == MISSING_OK) EXPECT_EQ(out, std::vector<uint16_t>(c.expect.begin(), c.expect.end()));
        else EXPECT_EQ(out, std::vector<uint16_t>{99}) << "a bad list leaves the output alone";
    }
}

TEST(NetFrames, BeginBlockCheckAndEnd) {
    // The last byte is the mean of the bytes before it plus the remainder: 0x02 + 0x1D + 0x00 =
    // 31, and 31 / 3 + 31 % 3 = 10 + 1 = 0x0B.
    EXPECT_EQ(NetEndFrame(0), (Bytes{0x02, 0x1D, 0x00, 0x0B}));
    EXPECT_EQ(NetChunkDoneFrame(1), (Bytes{0x02, 0x1F, 0x01, static_cast<uint8_t>((34 / 3) + (34 % 3))}));
    Bytes b = NetBeginFrame(3970, 1984);
    ASSERT_EQ(b.size(), 9u);
    EXPECT_EQ(b[8], NetSum(std::span<const uint8_t>(b).first(8)));
    // Block and check frames carry no sum byte. The same block 2 takes two bytes or four depending
    // on the width passed in, and nothing in the frame says which was used.
    EXPECT_EQ(NetBlockFrame(2, 2, Bytes{9, 8}), (Bytes{0x02, 0x19, 2, 0, 9, 8}));
    EXPECT_EQ(NetBlockFrame(2, 4, Bytes{9}), (Bytes{0x02, 0x19, 2, 0, 0, 0, 9}));
    EXPECT_EQ(NetCheckFrame(0x10203, 4), (Bytes{0x02, 0x1C, 3, 2, 1, 0}));
    EXPECT_EQ(NetSum(Bytes{0x05}), 0x05);
    EXPECT_EQ(NetSum(Bytes{0x02, 0x15, 0x01}), 8);
}

TEST(NetFrames, ChunkInfoAndQuery) {
    // The first number, 00 80 00 00, is CHUNK_BYTES and not an argument. The 16 bytes add up to
    // 661, so the sum byte is 41 + 5 = 46.
    EXPECT_EQ(ChunkInfoFrame(0x1234, 2, 0xBEEF),
              (Bytes{0x02, 0x1E, 0x00, 0x80, 0, 0, 0x34, 0x12, 0, 0, 2, 0, 0, 0, 0xEF, 0xBE, 661 / 16 + 661 % 16}));
    EXPECT_EQ(ChunkQueryFrame(0x10000, 0x8000, 0x0102),
              (Bytes{0x02, 0x20, 0, 0, 1, 0, 0, 0x80, 0, 0, 0x02, 0x01, 166 / 12 + 166 % 12}));
}

TEST(NetFrames, BlockNumberWidth) {
    struct Case { uint32_t size; uint16_t bs; int version; int width; };
    // Version 387 is the last that may use two bytes. Below 388 the quotient decides: 65535 whole
    // blocks still fit in two bytes, 65536 need four.
    const Case cases[] = {
        {3970, 1984, 387, 2},
        {3970, 1984, 388, 4},
        {150u * 1024 * 1024, 1984, 100, 4},
        {65535u * 1984, 1984, 100, 2},
        {65536u * 1984, 1984, 100, 4},
    };
    for (const Case& c : cases) EXPECT_EQ(NetBlockNumberWidth(c.size, c.bs, c.version), c.width) << c.size;
}

TEST(NetFrames, CheckRepliesGiveBlockAndCrc) {
    uint32_t block = 0;
    uint16_t crc = 0;
    EXPECT_TRUE(ParseNetCheckReply(Bytes{0x02, 5, 0, 0x34, 0x12}, 2, block, crc));
    EXPECT_EQ(block, 5u);
    EXPECT_EQ(crc, 0x1234);
    // With width 4 the CRC moves from bytes 3 and 4 to bytes 5 and 6, and 05 00 01 00 reads as
    // 0x10005.
    EXPECT_TRUE(ParseNetCheckReply(Bytes{0x02, 5, 0, 1, 0, 0x34, 0x12}, 4, block, crc));
    EXPECT_EQ(block, 0x10005u);
    EXPECT_FALSE(ParseNetCheckReply(Bytes{0x03, 5, 0, 0x34, 0x12}, 2, block, crc));
    // One byte short of the five that width 2 calls for.
    EXPECT_FALSE(ParseNetCheckReply(Bytes{0x02, 5, 0, 0x34}, 2, block, crc));
}

TEST(Udp, HeaderNamesTheBoardLowOctetFirst) {
    auto h = UdpHeader(0xC0A80002);
    EXPECT_EQ(Bytes(h.begin(), h.end()),
              (Bytes{'Q', 'T', 'C', 'O', 'M', '*', '0', '1', 0x55, 0x08, 0, 0, 0x02, 0x00, 0xA8, 0xC0}));
    EXPECT_EQ(Ipv4Text(0xC0A80002), "192.168.0.2");
    uint32_t ip = 0;
    EXPECT_TRUE(ParseIpv4("127.0.0.1", ip));
    EXPECT_EQ(ip, 0x7F000001u);
    // In turn: nothing at all, too few and too many octets, an octet above 255, a letter, an empty
    // octet and a trailing space.
    for (const char* bad : {"", "1.2.3", "1.2.3.4.5", "256.1.1.1", "1.2.3.x", "1..2.3", "1.2.3.4 "})
        EXPECT_FALSE(ParseIpv4(bad, ip)) << bad;
}

TEST(Udp, DatagramFilter) {
    const uint32_t board = 0x7F000001;
    // Byte 1 holds the header length and bytes 4 to 7 the named address, low octet first; the rest
    // is 0xAB filler.
    auto datagram = [](uint8_t headerLength, uint32_t named, size_t total) {
        Bytes d(total, 0xAB);
        d[0] = 0;
        d[1] = headerLength;
        for (int i = 0; i < 4; ++i) d[4 + static_cast<size_t>(i)] = static_cast<uint8_t>(named >> (8 * i));
        return d;
    };
    struct Case { Bytes d; uint32_t source; size_t payload; bool header_kept; };
    // The last column is true even for datagrams refused by address or header length, because the
    // header is kept before those checks. Only the size check comes earlier.
    const Case cases[] = {
        {datagram(8, board, 20), board, 12, true},
        {datagram(8, board, 8), board, 0, false},          // 8 bytes or fewer: ignored
        {datagram(8, board, 9), board, 1, true},
        {datagram(30, board, 20), board, 0, true},         // header beyond the datagram
        {datagram(20, board, 20), board, 0, true},
        {datagram(8, board + 1, 20), board, 0, true},      // names another board
        {datagram(8, board, 20), board + 1, 0, true},      // names the board, comes from elsewhere
        {datagram(8, board, 2049), board, 0, false},       // larger than the receive buffer
    };
    for (const Case& c : cases) {
        std::array<uint8_t, 8> last{};
        // Byte 0 of every datagram built here is 0, so a first byte still at 0xEE proves that
        // nothing was copied.
        last.fill(0xEE);
        auto p = FilterDatagram(c.d, c.source, board, &last);
        EXPECT_EQ(p.size(), c.payload) << c.d.size();
        EXPECT_EQ(last[0] != 0xEE, c.header_kept) << c.d.size();
    }
}
