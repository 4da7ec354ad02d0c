// One field list per record, walked in both directions.
//
// A record that goes to a file, the clipboard or a board lists its fields
// once, in order, as a static member template
//
//     template <class Io, class Self>
//     static constexpr void Fields(Io& io, Self& r) { io(r.a, r.b, r.kept); io.pad(2); }
//
// (Self is the record, const when it is written). FieldWriter appends the
// fields to a ByteWriter, FieldReader takes them from a ByteReader, and
// FieldCounter adds up their widths at compile time, so a record's size
// constant is checked against its list (`static_assert(FieldBytes<R>() ==
// R::kSize)`). A field added to the list reaches both directions at once.
//
// Fields are little-endian integers of their own width, arrays of them,
// records with a field list of their own, fixed-width texts and zero bytes.
#pragma once

#include "platform/byte_io.h"

#include <array>
#include <concepts>
#include <cstddef>
#include <span>
#include <string>
#include <vector>

namespace orvix {

namespace detail {
// Stands in for an Io when asking whether a type has a field list.
struct FieldProbe {
    template <class... T>
    void operator()(const T&...) {}
    void text(const std::string&, size_t) {}
    void terminatedText(const std::string&, size_t) {}
    void pad(size_t) {}
    bool more() { return true; }
    bool ok() const { return true; }
};
} // namespace detail

template <class T>
concept FieldRecord = requires(detail::FieldProbe& io, const T& r) { T::Fields(io, r); };

class FieldWriter {
public:
    static constexpr bool kReading = false;
    explicit FieldWriter(ByteWriter& w) : m_w(w) {}

    template <class... T>
    void operator()(const T&... fields) { (put(fields), ...); }
    // A text of n bytes, cut to fit and zero-filled.
    void text(const std::string& s, size_t n) { m_w.fixedString(s, n); }
    // A text of n bytes that always keeps a terminating zero.
    void terminatedText(const std::string& s, size_t n) { m_w.fixedString(s.substr(0, n ? n - 1 : 0), n); }
    // n bytes the format keeps zero.
    void pad(size_t n) { m_w.zeros(n); }
    bool more() { return true; }
    bool ok() const { return true; }
    ByteWriter& bytes() { return m_w; }

private:
    template <std::integral T>
    void put(const T& v) {
        for (size_t i = 0; i < sizeof(T); ++i)
            m_w.u8(static_cast<uint8_t>(static_cast<std::make_unsigned_t<T>>(v) >> (8 * i)));
    }
    template <size_t N>
    void put(const std::array<uint8_t, N>& a) { m_w.bytes(a.data(), N); }
    template <class T, size_t N>
    void put(const std::array<T, N>& a) { for (const T& v : a) put(v); }
    template <FieldRecord R>
    void put(const R& r) { R::Fields(*this, r); }

    ByteWriter& m_w;
};

class FieldReader {
public:
    static constexpr bool kReading = true;
    explicit FieldReader(ByteReader& r) : m_r(r) {}
    // Reads only the first `groups` groups of a list that older forms of
    // the record end early (see more()).
    FieldReader(ByteReader& r, int groups) : m_r(r), m_groups(groups) {}

    template <class... T>
    void operator()(T&... fields) { (get(fields), ...); }
    void text(std::string& s, size_t n) { s = m_r.fixedString(n); }
    // A text field without its terminating zero is taken whole.
    void terminatedText(std::string& s, size_t n) { s = m_r.fixedString(n); }
    void pad(size_t n) { m_r.skip(n); }
    // Whether the list goes on after a group: a list whose older forms end
    // early asks between its groups.
    bool more() { return m_groups < 0 || --m_groups > 0; }
    bool ok() const { return m_r.ok(); }
    ByteReader& bytes() { return m_r; }

private:
    template <std::integral T>
    void get(T& v) {
        uint64_t u = 0;
        for (size_t i = 0; i < sizeof(T); ++i) u |= static_cast<uint64_t>(m_r.u8()) << (8 * i);
        v = static_cast<T>(static_cast<std::make_unsigned_t<T>>(u));
    }
    template <size_t N>
    void get(std::array<uint8_t, N>& a) { m_r.bytes(a.data(), N); }
    template <class T, size_t N>
    void get(std::array<T, N>& a) { for (T& v : a) get(v); }
    template <FieldRecord R>
    void get(R& r) { R::Fields(*this, r); }

    ByteReader& m_r;
    int m_groups = -1;
};

template <FieldRecord R>
constexpr size_t FieldBytes();

namespace detail {
// A record's storage without the record: the counter only names the fields
// and never reads them, so a record with a text member (std::string) is
// measured without constructing one in a constant expression, which not
// every compiler and library pair allows.
template <class R>
union Unbuilt {
    char none;
    R record;
    constexpr Unbuilt() : none() {}
    constexpr ~Unbuilt() {}
};

template <class T>
struct FieldWidth;
template <std::integral T>
struct FieldWidth<T> {
    static constexpr size_t value = sizeof(T);
};
template <class T, size_t N>
struct FieldWidth<std::array<T, N>> {
    static constexpr size_t value = N * FieldWidth<T>::value;
};
template <FieldRecord T>
struct FieldWidth<T> {
    static constexpr size_t value = FieldBytes<T>();
};
} // namespace detail

// Adds up the widths of a field list; usable in constant expressions. It
// takes only the fields' types, never their values.
class FieldCounter {
public:
    static constexpr bool kReading = false;
    template <class... T>
    constexpr void operator()(const T&...) { ((m_bytes += detail::FieldWidth<T>::value), ...); }
    constexpr void text(const std::string&, size_t n) { m_bytes += n; }
    constexpr void terminatedText(const std::string&, size_t n) { m_bytes += n; }
    constexpr void pad(size_t n) { m_bytes += n; }
    constexpr bool more() { return true; }
    constexpr bool ok() const { return true; }
    constexpr size_t bytes() const { return m_bytes; }

private:
    size_t m_bytes = 0;
};

// The bytes another field list of R takes (`list(io, record)`), for a
// record that has more than one.
template <class R, class List>
constexpr size_t ListBytes(List list) {
    FieldCounter c;
    detail::Unbuilt<R> u;
    list(c, u.record);
    return c.bytes();
}

// The bytes a record's field list takes.
template <FieldRecord R>
constexpr size_t FieldBytes() {
    return ListBytes<R>([](FieldCounter& c, const R& r) { R::Fields(c, r); });
}

template <FieldRecord R>
void WriteFields(ByteWriter& w, const R& r) {
    FieldWriter io(w);
    R::Fields(io, r);
}

// Reads one record; a short read leaves the reader failed.
template <FieldRecord R>
R ReadFields(ByteReader& r) {
    R out{};
    FieldReader io(r);
    R::Fields(io, out);
    return out;
}

template <FieldRecord R>
std::vector<uint8_t> EncodeFields(const R& r) {
    std::vector<uint8_t> out;
    ByteWriter w(out);
    WriteFields(w, r);
    return out;
}

// Decodes a record that must fill `bytes` exactly; `out` is untouched
// unless it does.
template <FieldRecord R>
bool DecodeExactFields(std::span<const uint8_t> bytes, R& out) {
    ByteReader r(bytes);
    R tmp = ReadFields<R>(r);
    if (!r.ok() || r.remaining() != 0) return false;
    out = std::move(tmp);
    return true;
}

} // namespace orvix
