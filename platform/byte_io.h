// Bounds-checked little-endian reading and writing of records. Every record
// that goes to a file, the clipboard or a board is coded field by field
// through these; nothing is memcpy'd as a struct.
//
// ByteReader never reads past its span: a read that does not fit returns
// zero/empty and sets the reader's failed state, which stays set, so a codec
// can read a whole record and check ok() once at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace orvix {

class ByteReader {
public:
    ByteReader() = default;
    explicit ByteReader(std::span<const uint8_t> data) : m_data(data) {}
    ByteReader(const void* data, size_t size) : m_data(static_cast<const uint8_t*>(data), size) {}

    bool ok() const { return m_ok; }
    size_t pos() const { return m_pos; }
    size_t size() const { return m_data.size(); }
    size_t remaining() const { return m_data.size() - m_pos; }
    bool has(size_t n) const { return m_ok && n <= remaining(); }
    std::span<const uint8_t> data() const { return m_data; }
    void fail() { m_ok = false; }

    // Moves to an absolute offset; fails when it lies beyond the end.
    bool seek(size_t offset) {
        if (!m_ok || offset > m_data.size()) { m_ok = false; return false; }
        m_pos = offset;
        return true;
    }
    bool skip(size_t n) {
        if (!has(n)) { m_ok = false; return false; }
        m_pos += n;
        return true;
    }

    uint8_t u8() { return static_cast<uint8_t>(take(1)); }
    uint16_t u16() { return static_cast<uint16_t>(take(2)); }
    uint32_t u32() { return static_cast<uint32_t>(take(4)); }
    uint64_t u64() { return take(8); }
    int8_t s8() { return static_cast<int8_t>(u8()); }
    int16_t s16() { return static_cast<int16_t>(u16()); }
    int32_t s32() { return static_cast<int32_t>(u32()); }

    // Copies n bytes into out (zero-filled on failure).
    bool bytes(void* out, size_t n) {
        if (!has(n)) { m_ok = false; std::memset(out, 0, n); return false; }
        std::memcpy(out, m_data.data() + m_pos, n);
        m_pos += n;
        return true;
    }
    std::vector<uint8_t> bytes(size_t n) {
        if (!has(n)) { m_ok = false; return {}; }
        std::vector<uint8_t> v(m_data.begin() + static_cast<std::ptrdiff_t>(m_pos),
                               m_data.begin() + static_cast<std::ptrdiff_t>(m_pos + n));
        m_pos += n;
        return v;
    }
    // A view of the next n bytes (empty on failure).
    std::span<const uint8_t> view(size_t n) {
        if (!has(n)) { m_ok = false; return {}; }
        auto s = m_data.subspan(m_pos, n);
        m_pos += n;
        return s;
    }
    // A fixed-width text field: n bytes, the text ends at the first zero.
    std::string fixedString(size_t n) {
        auto s = view(n);
        size_t len = 0;
        while (len < s.size() && s[len] != 0) ++len;
        return std::string(reinterpret_cast<const char*>(s.data()), len);
    }

private:
    uint64_t take(size_t n) {
        if (!has(n)) { m_ok = false; return 0; }
        uint64_t v = 0;
        for (size_t i = 0; i < n; ++i) v |= static_cast<uint64_t>(m_data[m_pos + i]) << (8 * i);
        m_pos += n;
        return v;
    }

    std::span<const uint8_t> m_data;
    size_t m_pos = 0;
    bool m_ok = true;
};

class ByteWriter {
public:
    ByteWriter() = default;
    explicit ByteWriter(std::vector<uint8_t>& target) : m_out(&target) {}

    std::vector<uint8_t>& buffer() { return *m_out; }
    const std::vector<uint8_t>& buffer() const { return *m_out; }
    size_t size() const { return m_out->size(); }

    void u8(uint8_t v) { m_out->push_back(v); }
    void u16(uint16_t v) { put(v, 2); }
    void u32(uint32_t v) { put(v, 4); }
    void u64(uint64_t v) { put(v, 8); }
    void s8(int8_t v) { u8(static_cast<uint8_t>(v)); }
    void s16(int16_t v) { u16(static_cast<uint16_t>(v)); }
    void s32(int32_t v) { u32(static_cast<uint32_t>(v)); }
    void bytes(const void* p, size_t n) {
        auto b = static_cast<const uint8_t*>(p);
        m_out->insert(m_out->end(), b, b + n);
    }
    void bytes(std::span<const uint8_t> s) { m_out->insert(m_out->end(), s.begin(), s.end()); }
    void zeros(size_t n) { m_out->insert(m_out->end(), n, 0); }
    // A fixed-width text field: the text cut to n bytes, zero-filled.
    void fixedString(const std::string& s, size_t n) {
        size_t len = s.size() < n ? s.size() : n;
        bytes(s.data(), len);
        zeros(n - len);
    }
    // Zero bytes up to the next multiple of `alignment`.
    void padTo(size_t alignment) {
        size_t r = m_out->size() % alignment;
        if (r) zeros(alignment - r);
    }
    // Overwrites an already written little-endian u32 (e.g. a total length).
    void patchU32(size_t offset, uint32_t v) {
        for (size_t i = 0; i < 4; ++i) (*m_out)[offset + i] = static_cast<uint8_t>(v >> (8 * i));
    }
    void patchU16(size_t offset, uint16_t v) {
        (*m_out)[offset] = static_cast<uint8_t>(v);
        (*m_out)[offset + 1] = static_cast<uint8_t>(v >> 8);
    }

private:
    void put(uint64_t v, size_t n) {
        for (size_t i = 0; i < n; ++i) m_out->push_back(static_cast<uint8_t>(v >> (8 * i)));
    }

    std::vector<uint8_t> m_own;
    std::vector<uint8_t>* m_out = &m_own;
};

} // namespace orvix
