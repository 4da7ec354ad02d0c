/*
 * Hashes bytes through libcrypto and checks a stream against a recorded digest. Each Sha256 owns
 * one EVP context, and a failed libcrypto call aborts. DigestMatcher feeds two hashers, head
 * first, and compares at the end.
 */
#include "platform/content_digest.h"

#include <algorithm>
#include <cstdlib>

#include <openssl/evp.h>

namespace orvix {

Sha256::Sha256() : m_context(EVP_MD_CTX_new()) {
    // Only an allocation failure stops this; a digest that cannot be made
    // must not pass for one.
    if (!m_context || EVP_DigestInit_ex(m_context, EVP_sha256(), nullptr) != 1) std::abort();
}

Sha256::~Sha256() { EVP_MD_CTX_free(m_context); }

// The copy has its own context with the running state, so both can go on separately.
Sha256::Sha256(const Sha256& other)
    : m_context(EVP_MD_CTX_new()), m_finished(other.m_finished), m_digest(other.m_digest) {
    if (!m_context || EVP_MD_CTX_copy_ex(m_context, other.m_context) != 1) std::abort();
}

Sha256& Sha256::operator=(const Sha256& other) {
    if (this == &other) return *this;
    if (EVP_MD_CTX_copy_ex(m_context, other.m_context) != 1) std::abort();
    m_finished = other.m_finished;
    m_digest = other.m_digest;
    return *this;
}

void Sha256::Update(std::span<const uint8_t> bytes) {
    if (m_finished) std::abort();
    if (!bytes.empty() && EVP_DigestUpdate(m_context, bytes.data(), bytes.size()) != 1) std::abort();
}

Sha256Digest Sha256::Final() {
    // The context is finalised once; later calls return the kept digest.
    if (!m_finished) {
        unsigned int length = 0;
        if (EVP_DigestFinal_ex(m_context, m_digest.data(), &length) != 1 || length != m_digest.size()) std::abort();
        m_finished = true;
    }
    return m_digest;
}

Sha256Digest Sha256Of(std::span<const uint8_t> bytes) {
    Sha256 h;
    h.Update(bytes);
    return h.Final();
}

ContentDigest DigestOf(std::span<const uint8_t> bytes) {
    ContentDigest d;
    d.known = true;
    d.size = bytes.size();
    // headLength stays 0, so this equals what a matcher's unfed m_head yields.
    d.head = Sha256Of({});
    d.rest = Sha256Of(bytes);
    return d;
}

void DigestMatcher::Update(std::span<const uint8_t> bytes) {
    if (m_taken < m_expected.headLength) {
        // With headLength 10 and 8 taken, a piece of 5 gives k = 2; the other three go to m_rest.
        const size_t k = static_cast<size_t>(std::min<uint64_t>(bytes.size(), m_expected.headLength - m_taken));
        m_head.Update(bytes.first(k));
        bytes = bytes.subspan(k);
        m_taken += k;
    }
    m_rest.Update(bytes);
    m_taken += bytes.size();
}

bool DigestMatcher::Matches() {
    // An unknown digest or wrong size fails before either hash is finalised.
    return m_expected.known && m_taken == m_expected.size && m_head.Final() == m_expected.head &&
           m_rest.Final() == m_expected.rest;
}

} // namespace orvix
