/*
 * Builds the byte frames sent to a board over serial, network and UDP, and measures, checks and
 * parses the replies. Builders return a new vector with numbers low byte first, most of them
 * closed by a CRC or by the NetSum byte; parsers report through their return value and write their
 * outputs only on success. The one shared state is the CRC table, which is only read once built.
 * Two values must be carried between calls: the count from ParseMissingHead goes into
 * ParseMissingList, and one block number width must serve a transfer's block frames, check frames
 * and check replies.
 */
#include "download_frames.h"
#include "board_records.h"
#include "link_constants.h"
#include "net_frames.h"

#include <algorithm>
#include <cstdio>

namespace orvix {
namespace {

// t[0] is the byte table; t[k][i] is the CRC of byte i followed by k zero
// bytes, so eight bytes are folded in with eight independent lookups (a
// network transfer runs every byte of the file through this).
struct Crc16Table {
    std::array<std::array<uint16_t, 256>, 8> t{};
    Crc16Table() {
        for (int i = 0; i < 256; ++i) {
            uint16_t c = static_cast<uint16_t>(i << 8);
            // Each shift that pushes out a set top bit XORs in the polynomial. Byte 1 starts as
            // 0x0100, reaches 0x8000 after seven shifts, and the eighth gives 0x1021.
            for (int b = 0; b < 8; ++b) c = static_cast<uint16_t>((c & 0x8000) ? (c << 1) ^ 0x1021 : c << 1);
            t[0][static_cast<size_t>(i)] = c;
        }
        // Row k is built from the finished row k - 1, so k has to be the outer loop and row 0 must
        // be filled first.
        for (size_t k = 1; k < t.size(); ++k)
            for (size_t i = 0; i < 256; ++i) {
                const uint16_t prev = t[k - 1][i];
                // One more zero byte run through the CRC. For i = 1 in row 1, prev is 0x1021, so
                // the entry is t[0][0x10] ^ 0x2100 = 0x1231 ^ 0x2100 = 0x3331.
                t[k][i] = static_cast<uint16_t>(t[0][prev >> 8] ^ (prev << 8));
            }
    }
};
const Crc16Table kCrcTable;

// Takes 32 bits but writes the low 16 only; the caller has to know that the value fits.
void Put16(std::vector<uint8_t>& v, uint32_t x) {
    v.push_back(static_cast<uint8_t>(x));
    v.push_back(static_cast<uint8_t>(x >> 8));
}
void Put32(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}
void PutBlock(std::vector<uint8_t>& v, uint32_t block, int width) {
    // Any width other than 4 is written as two bytes.
    if (width == 4) Put32(v, block);
    else Put16(v, block);
}
// Has to be the last step of a builder, since the sum covers every byte already in the frame, the
// leading 0x02 included.
void CloseWithSum(std::vector<uint8_t>& v) { v.push_back(NetSum(v)); }

} // namespace

uint16_t Crc16XmodemUpdate(uint16_t crc, uint8_t byte) {
    return static_cast<uint16_t>(kCrcTable.t[0][static_cast<uint8_t>((crc >> 8) ^ byte)] ^ (crc << 8));
}

// The crc argument lets data arrive in pieces: passing the result for one piece into the call for
// the next gives the CRC of both joined. Empty data returns crc unchanged.
uint16_t Crc16Xmodem(std::span<const uint8_t> data, uint16_t crc) {
    const auto& t = kCrcTable.t;
    const uint8_t* p = data.data();
    size_t n = data.size();
    for (; n >= 8; n -= 8, p += 8) {
        // The old CRC is 16 bits wide, so it mixes into the first two bytes only. The table row is
        // the number of bytes still to follow in this step: seven after p[0], none after p[7].
        crc = static_cast<uint16_t>(t[7][p[0] ^ (crc >> 8)] ^ t[6][p[1] ^ (crc & 0xFF)] ^ t[5][p[2]] ^ t[4][p[3]] ^
                                    t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]]);
    }
    for (; n > 0; --n, ++p) crc = Crc16XmodemUpdate(crc, *p);
    return crc;
}

// Serial download ----------------------------------------------------------

std::vector<uint8_t> DownloadHeader(uint32_t size, uint16_t blockSize, uint16_t one) {
    std::vector<uint8_t> v = {0x16, 0x28, 0xEB};
    Put32(v, size);
    Put16(v, blockSize);
    Put16(v, one);
    // The CRC is computed before Put16 adds to the vector, so the span still points at valid
    // storage and leaves the CRC bytes out.
    Put16(v, Crc16Xmodem(std::span<const uint8_t>(v).subspan(3, 8)));
    return v;
}

std::vector<uint8_t> DataFrame(uint16_t block, std::span<const uint8_t> data, uint16_t blockSize) {
    std::vector<uint8_t> v;
    v.reserve(size_t{blockSize} + 5);
    v.push_back(0x16);
    Put16(v, block);
    // Data longer than a block is cut to the block size, so the caller has to split it beforehand.
    size_t n = std::min<size_t>(data.size(), blockSize);
    v.insert(v.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n));
    // Fills a short block with zeros before the CRC is taken, because the CRC runs over the whole
    // block.
    v.resize(3 + size_t{blockSize}, 0);
    Put16(v, Crc16Xmodem(std::span<const uint8_t>(v).subspan(3, blockSize)));
    return v;
}

std::vector<uint8_t> StatusQuery(uint16_t block) {
    std::vector<uint8_t> v = {0x16, 0x58, 0xEB};
    Put16(v, block);
    return v;
}

std::vector<uint8_t> MissingQuery() { return {0x16, 0x92, 0xEC}; }
std::vector<uint8_t> EndFrame() { return {0x16, 0xA8, 0xEC}; }

uint32_t BlockCount(uint64_t size, uint32_t blockSize) {
    if (blockSize == 0) return 0;
    // Rounds up in 64 bits: 1025 bytes in blocks of 512 give 1536 / 512 = 3. A size of 0 gives 0
    // blocks.
    uint64_t n = (size + blockSize - 1) / blockSize;
    return n > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(n);
}

int ParseStatusReply(std::span<const uint8_t, 5> r) {
    if (r[0] != 0x16 || r[2] != 0xEB) return 0;
    switch (r[1]) {
    case 'W': return 1;
    case 'Y': return -1;
    case 'R':
    case 'T': return -2;
    default: return 0;
    }
}

int ParseEndReply(std::span<const uint8_t, 5> r) {
    // Unlike the status parser this also requires A8 EC at the end, so a status reply with another
    // tail is not taken for the end of the transfer.
    if (r[0] != 0x16 || r[2] != 0xEB || r[3] != 0xA8 || r[4] != 0xEC) return 0;
    if (r[1] == 'W') return 1;
    if (r[1] == 'T') return -1;
    return 0;
}

bool IsWholeShortReply(std::span<const uint8_t, 5> r) {
    if (r[0] != 0x16) return false;
    // 0x15 counts as a whole reply here although ParseStatusReply gives 0 for it: being complete
    // and having a known status are separate questions.
    if (r[2] == 0xEB) return r[1] == 'W' || r[1] == 'Y' || r[1] == 'R' || r[1] == 'T' || r[1] == 0x15;
    // The handshake's and the initialisation's replies.
    return (r[1] == 0x3F || r[1] == 0x02) && r[2] == 0x7F && r[3] == 0x57 && r[4] == 0xEB;
}

// The storage table's reply declares its length in bytes 6 and 7, so eight bytes are needed before
// BoardReplyLength can work it out; for the others five are enough.
size_t ReplyHeadLength(std::span<const uint8_t, 5> r) {
    return r[0] == 0x16 && r[1] == QUERY_STORAGE_TABLE && r[2] == REPLY_MARK ? 8 : 5;
}

size_t BoardReplyLength(std::span<const uint8_t> r, const QueryReplyLengths& lengths) {
    if (r.size() < 5 || r[0] != 0x16) return 0;
    // Has to come before the switch: the short reply 16 02 7F 57 EB opens just as a query's reply
    // does.
    if (IsWholeShortReply(r.first<5>())) return 5;
    if (std::equal(MISSING_REPLY_HEAD.begin(), MISSING_REPLY_HEAD.end(), r.begin())) {
        const size_t count = r[3] | (r[4] << 8);
        // Two bytes per entry after the five of the head, so a count of 2 makes 9 bytes. A count
        // above the limit gives 0, as does any reply whose length cannot be told.
        return count <= MISSING_LIST_MAX ? 5 + 2 * count : 0;
    }
    if (r[2] != REPLY_MARK) return 0;
    // A query's reply: 16 n 7F, the payload, 57 EB.
    constexpr size_t kFrame = 5;
    switch (r[1]) {
    // A length of 0 in lengths means it is not known, and is passed on as 0 rather than as an
    // empty payload of five bytes.
    case QUERY_BOARD_SETTINGS: return lengths.settings ? kFrame + lengths.settings : 0;
    case QUERY_DEVICE_INFO: return kFrame + DeviceInfo::kSize;
    case QUERY_FONT_INFO: return kFrame + FontInfo::kSize;
    case QUERY_NOACCIDENT: return kFrame + NoAccidentRecord::kSize;
    case QUERY_SPECIAL_INFO: return lengths.special ? kFrame + lengths.special : 0;
    case QUERY_DEPARTMENTS: return kFrame + kBoardDepartmentCount * DepartmentRecord::kSize;
    case QUERY_FORMAT: return 8;  // 16 06 7F, the storage state, two bytes, 57 EB
    case QUERY_STORAGE_TABLE: {
        // The head, then the data its bytes 6 and 7 declare: the words and
        // count, the entries, the trailer.
        if (r.size() < 8) return 0;
        const size_t data = r[6] | (r[7] << 8);
        // The range check keeps a damaged length field from setting how many bytes are expected.
        return data >= kStorageDataMin && data <= kStorageDataMax ? 8 + data : 0;
    }
    default: return 0;
    }
}

// Judges a finished frame by its own bytes, without the expected lengths. A missing list must
// match its declared count exactly; a query's reply is checked at its start and trailer only, not
// for payload size.
bool IsWholeBoardReply(std::span<const uint8_t> f) {
    if (f.size() < 5) return false;
    if (f.size() == 5 && IsWholeShortReply(f.first<5>())) return true;
    if (std::equal(MISSING_REPLY_HEAD.begin(), MISSING_REPLY_HEAD.end(), f.begin()))
        return f.size() == 5 + 2 * size_t(f[3] | (f[4] << 8));
    return f[0] == 0x16 && f[2] == REPLY_MARK && f[f.size() - 2] == TRAILER_0 && f[f.size() - 1] == TRAILER_1;
}

// The header's and the end's replies carry the request's letter after EB.
bool IsHeaderAckForm(std::span<const uint8_t, 5> r) { return r[0] == 0x16 && r[2] == 0xEB && r[3] == 0x28; }

bool IsEndReplyForm(std::span<const uint8_t, 5> r) { return r[0] == 0x16 && r[2] == 0xEB && r[3] == 0xA8; }

bool IsStatusReplyForm(std::span<const uint8_t, 5> r) {
    // Defined by what is left over, so a 16 x EB reply has exactly one of the three forms.
    return r[0] == 0x16 && r[2] == 0xEB && !IsHeaderAckForm(r) && !IsEndReplyForm(r);
}

MissingParse ParseMissingHead(std::span<const uint8_t, 5> head, uint16_t& count) {
    if (!std::equal(MISSING_REPLY_HEAD.begin(), MISSING_REPLY_HEAD.end(), head.begin())) return MISSING_BAD_HEAD;
    uint16_t c = static_cast<uint16_t>(head[3] | (head[4] << 8));
    if (c > MISSING_LIST_MAX) return MISSING_BAD_COUNT;
    // Set only after both checks, so a refused head leaves the caller's count alone.
    count = c;
    return MISSING_OK;
}

MissingParse ParseMissingList(std::span<const uint8_t> bytes, uint16_t count, uint32_t blockCount,
                              std::vector<uint16_t>& out) {
    if (count > MISSING_LIST_MAX) return MISSING_BAD_COUNT;
    // Bytes beyond the declared count are ignored; too few are refused before any entry is read.
    if (bytes.size() < size_t{count} * 2) return MISSING_BAD_COUNT;
    std::vector<uint16_t> list(count);
    for (size_t i = 0; i < count; ++i) {
        list[i] = static_cast<uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
        // Blocks are numbered from 0, so with 10 blocks the entry 10 is already outside. The list
        // is built aside and moved out at the end, so one bad entry leaves out untouched.
        if (list[i] >= blockCount) return MISSING_BAD_ENTRY;
    }
    out = std::move(list);
    return MISSING_OK;
}

// Network frames -----------------------------------------------------------

uint8_t NetSum(std::span<const uint8_t> data) {
    uint16_t n = static_cast<uint16_t>(data.size());
    // Avoids dividing by zero below.
    if (n == 0) return 0;
    uint32_t sum = 0;
    for (size_t i = 0; i < n; ++i) sum += data[i];
    // Mean plus remainder, cut to one byte: 02 15 01 add up to 24, giving 24 / 3 + 0 = 8.
    return static_cast<uint8_t>(sum / n + sum % n);
}

int NetBlockNumberWidth(uint32_t size, uint16_t blockSize, int appVersion) {
    if (appVersion > 387) return 4;
    if (blockSize == 0) return 4;
    // The division rounds down, which still fits: a quotient of 65535 with a partial block left
    // over makes 65536 blocks, numbered 0 to 65535.
    return size / blockSize >= 65536 ? 4 : 2;
}

std::vector<uint8_t> NetBeginFrame(uint32_t size, uint16_t blockSize) {
    std::vector<uint8_t> v = {0x02, NET_BEGIN};
    Put32(v, size);
    Put16(v, blockSize);
    CloseWithSum(v);
    return v;
}

std::vector<uint8_t> NetBlockFrame(uint32_t block, int width, std::span<const uint8_t> data) {
    std::vector<uint8_t> v = {0x02, NET_BLOCK};
    // Six is the two leading bytes plus the wider, four-byte block number.
    v.reserve(6 + data.size());
    PutBlock(v, block, width);
    v.insert(v.end(), data.begin(), data.end());
    return v;
}

std::vector<uint8_t> NetCheckFrame(uint32_t block, int width) {
    std::vector<uint8_t> v = {0x02, NET_CHECK};
    PutBlock(v, block, width);
    return v;
}

std::vector<uint8_t> NetEndFrame(uint8_t flag) {
    std::vector<uint8_t> v = {0x02, NET_END, flag};
    CloseWithSum(v);
    return v;
}

std::vector<uint8_t> NetChunkDoneFrame(uint8_t flag) {
    std::vector<uint8_t> v = {0x02, NET_CHUNK_DONE, flag};
    CloseWithSum(v);
    return v;
}

std::vector<uint8_t> ChunkInfoFrame(uint32_t packedLength, uint32_t index, uint16_t rawCrc) {
    std::vector<uint8_t> v = {0x02, NET_CHUNK_INFO};
    Put32(v, CHUNK_BYTES);
    Put32(v, packedLength);
    Put32(v, index);
    Put16(v, rawCrc);
    CloseWithSum(v);
    return v;
}

std::vector<uint8_t> ChunkQueryFrame(uint32_t offset, uint32_t rawLength, uint16_t rawCrc) {
    std::vector<uint8_t> v = {0x02, NET_CHUNK_QUERY};
    Put32(v, offset);
    Put32(v, rawLength);
    Put16(v, rawCrc);
    CloseWithSum(v);
    return v;
}

bool ParseNetCheckReply(std::span<const uint8_t> r, int width, uint32_t& block, uint16_t& crc) {
    // The length is compared first, so the indexing below stays inside the reply. A reply read
    // with the wrong width fails here, as the two lengths differ.
    if (r.size() != NetCheckReplyLength(width) || r[0] != 0x02) return false;
    if (width == 4) {
        // The top byte is widened to unsigned before the shift, since 0x80 or more shifted by 24
        // would reach the sign bit of an int.
        block = r[1] | (r[2] << 8) | (r[3] << 16) | (static_cast<uint32_t>(r[4]) << 24);
        crc = static_cast<uint16_t>(r[5] | (r[6] << 8));
    } else {
        block = static_cast<uint32_t>(r[1] | (r[2] << 8));
        crc = static_cast<uint16_t>(r[3] | (r[4] << 8));
    }
    return true;
}

// UDP ------------------------------------------------------------------------

std::array<uint8_t, UDP_HEADER_SIZE> UdpHeader(uint32_t boardIp) {
    std::array<uint8_t, UDP_HEADER_SIZE> h = {'Q', 'T', 'C', 'O', 'M', '*', '0', '1', 0x55, 0x08, 0, 0};
    for (int i = 0; i < 4; ++i) h[12 + static_cast<size_t>(i)] = static_cast<uint8_t>(boardIp >> (8 * i));
    return h;
}

std::span<const uint8_t> FilterDatagram(std::span<const uint8_t> d, uint32_t sourceIp, uint32_t boardIp,
                                        std::array<uint8_t, 8>* lastHeader) {
    if (d.size() < 9 || d.size() > UDP_MAX_DATAGRAM) return {};
    // Copied before the address checks, so the caller can see the header even of a datagram that
    // is then refused.
    if (lastHeader) std::copy(d.begin(), d.begin() + 8, lastHeader->begin());
    uint32_t named = d[4] | (d[5] << 8) | (d[6] << 16) | (static_cast<uint32_t>(d[7]) << 24);
    // The address inside the datagram and the one it came from must both be the board's.
    if (named != boardIp || sourceIp != boardIp) return {};
    size_t headerLength = d[1];
    // Without this, subspan could be asked to start beyond the end. The result is a view into d
    // and lasts only as long as that buffer.
    if (headerLength >= d.size()) return {};
    return d.subspan(headerLength);
}

std::string Ipv4Text(uint32_t ip) {
    char buf[20];
    std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", ip >> 24, (ip >> 16) & 0xFF, (ip >> 8) & 0xFF, ip & 0xFF);
    return buf;
}

bool ParseIpv4(const std::string& text, uint32_t& ip) {
    uint32_t value = 0;
    int octets = 0;
    size_t i = 0;
    // Each octet takes at most three digits, so it stays below 1000 and cannot overflow. A fourth
    // digit is left unread and then fails as a missing dot or as trailing text.
    while (octets < 4) {
        size_t start = i;
        uint32_t octet = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - start < 3) octet = octet * 10 + uint32_t(text[i++] - '0');
        if (i == start || octet > 255) return false;
        value = (value << 8) | octet;
        ++octets;
        if (octets < 4) {
            if (i >= text.size() || text[i] != '.') return false;
            ++i;
        }
    }
    // Refuses anything after the fourth octet, such as a fifth one or a space; ip is written only
    // once the whole text has passed.
    if (i != text.size()) return false;
    ip = value;
    return true;
}

} // namespace orvix
