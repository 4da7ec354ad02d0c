// A digest of a file's bytes as their maker wrote them, so that a later
// reader can prove that what it is about to hand on is exactly that and
// not what a disk fault or another program left in its place.
//
// The bytes are taken in two spans: a head of `headLength` bytes and the
// rest, each with its own SHA-256. A writer that goes back to fill in
// offsets near the start (a table written before the data it points to)
// holds only that head in memory and digests the rest as it streams out;
// any other writer leaves the head empty.
//
// SHA-256 itself is libcrypto's (and its processor instructions where the
// machine has them).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

struct evp_md_ctx_st;

namespace orvix {

using Sha256Digest = std::array<uint8_t, 32>;

class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256& other);
    Sha256& operator=(const Sha256& other);
    void Update(std::span<const uint8_t> bytes);
    // The digest of everything updated; nothing may be added after it.
    Sha256Digest Final();

private:
    ::evp_md_ctx_st* m_context;
    bool m_finished = false;
    Sha256Digest m_digest{};
};

Sha256Digest Sha256Of(std::span<const uint8_t> bytes);

struct ContentDigest {
    bool known = false;  // false: nobody recorded what the bytes must be
    uint64_t size = 0;
    uint64_t headLength = 0;
    Sha256Digest head{};
    Sha256Digest rest{};
    bool operator==(const ContentDigest&) const = default;
};

// The digest of bytes held whole (no head).
ContentDigest DigestOf(std::span<const uint8_t> bytes);

// Takes bytes in order, a piece at a time, and tells at the end whether
// they are exactly the ones `expected` was made of.
class DigestMatcher {
public:
    explicit DigestMatcher(const ContentDigest& expected) : m_expected(expected) {}
    void Update(std::span<const uint8_t> bytes);
    bool Matches();

private:
    ContentDigest m_expected;
    uint64_t m_taken = 0;
    Sha256 m_head, m_rest;
};

} // namespace orvix
