/*
 * Checks that SHA-256 and the digest matcher give the same answer however their input is cut up.
 * The first test compares hex text with fixed vectors, through the one-shot call and then through
 * a hasher fed by Update and read by Final. The second runs a digest split into head and rest, and
 * one made by DigestOf, through a new matcher for each try, so no state carries over.
 */
#include "platform/content_digest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace orvix;

namespace {

std::string Hex(const Sha256Digest& d) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (uint8_t b : d) {
        // High half first, so byte 0xe3 becomes "e3" as the vectors spell it.
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

// The span borrows the string's memory, so the string must outlive it.
std::span<const uint8_t> Bytes(const std::string& s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

} // namespace

// The published test vectors, each also fed in pieces of every size that
// straddles the 64-byte block and the padding's 56-byte edge.
TEST(Sha256, PublishedVectorsInAnyPieces) {
    const struct {
        std::string text;
        const char* hex;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 20));
        EXPECT_EQ(Hex(Sha256Of(Bytes(c.text))), c.hex);
        for (size_t piece : {1u, 7u, 55u, 56u, 63u, 64u, 65u, 4097u}) {
            // One-byte and 7-byte pieces would take 1000000 and 142858 updates here; the larger
            // sizes still run.
            if (c.text.size() > 100000 && piece < 55) continue;
            Sha256 h;
            // Empty text makes no Update at all, so Final must give the empty digest from a fresh
            // hasher.
            for (size_t at = 0; at < c.text.size(); at += piece)
                h.Update(Bytes(c.text).subspan(at, std::min(piece, c.text.size() - at)));
            EXPECT_EQ(Hex(h.Final()), c.hex) << "pieces of " << piece;
        }
    }
}

// A writer's digest with a head matches the same bytes in any pieces, and
// nothing else: a changed byte on either side of the head's edge, a byte
// more or less, or a digest nobody recorded.
TEST(ContentDigest, MatchesExactlyTheBytesItWasMadeOf) {
    std::vector<uint8_t> bytes(3000);
    // i * 7 alone repeats its low byte every 256 places; adding i / 251 breaks that, so byte 0 is
    // 0 and byte 256 is 1.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
    ContentDigest headed;
    headed.known = true;
    headed.size = bytes.size();
    headed.headLength = 100;
    headed.head = Sha256Of(std::span(bytes).first(100));
    // Hashed from a fresh start, not carried on from the head.
    headed.rest = Sha256Of(std::span(bytes).subspan(100));
    auto matches = [](const ContentDigest& d, const std::vector<uint8_t>& b, size_t piece) {
        DigestMatcher m(d);
        for (size_t at = 0; at < b.size(); at += piece) m.Update(std::span(b).subspan(at, std::min(piece, b.size() - at)));
        return m.Matches();
    };
    auto changed = [&](size_t at) {
        std::vector<uint8_t> b = bytes;
        b[at] ^= 1;
        return b;
    };
    std::vector<uint8_t> longer = bytes, shorter = bytes;
    longer.push_back(0);
    shorter.pop_back();
    for (const ContentDigest& d : {headed, DigestOf(bytes)}) {
        SCOPED_TRACE(d.headLength);
        // Around the head's 100 bytes: the second piece of 99 straddles the edge, 100 ends on it,
        // and 101 takes one byte past it.
        for (size_t piece : {1u, 99u, 100u, 101u, 3000u}) {
            EXPECT_TRUE(matches(d, bytes, piece)) << piece;
            for (size_t at : {0u, 99u, 100u, 2999u}) EXPECT_FALSE(matches(d, changed(at), piece)) << piece << " " << at;
            EXPECT_FALSE(matches(d, longer, piece));
            EXPECT_FALSE(matches(d, shorter, piece));
        }
    }
    EXPECT_FALSE(matches(ContentDigest{}, {}, 1));
}
