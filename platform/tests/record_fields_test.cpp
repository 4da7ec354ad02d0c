#include "platform/record_fields.h"

#include <gtest/gtest.h>

using namespace orvix;

namespace {

struct Inner {
    uint16_t a = 0;
    int8_t b = 0;
    bool operator==(const Inner&) const = default;
    template <class Io, class Self>
    static constexpr void Fields(Io& io, Self& v) { io(v.a, v.b); }
};

// Every kind of field once: signed and unsigned widths, arrays of bytes and
// of words, a nested record, both text kinds and zero bytes; the last group
// is one that older forms of the record leave out.
struct Sample {
    static constexpr size_t kSize = 1 + 2 + 4 + 3 + 4 + 3 + 4 + 4 + 2 + 4;
    uint8_t u8 = 0;
    int16_t s16 = 0;
    int32_t s32 = 0;
    std::array<uint8_t, 3> kept{};
    std::array<uint16_t, 2> words{};
    Inner inner;
    std::string name;  // 4 bytes, always terminated
    std::string code;  // 4 bytes, may fill them
    uint32_t late = 0;
    bool operator==(const Sample&) const = default;
    template <class Io, class Self>
    static constexpr void Fields(Io& io, Self& v) {
        io(v.u8, v.s16, v.s32, v.kept, v.words, v.inner);
        io.terminatedText(v.name, 4);
        io.text(v.code, 4);
        io.pad(2);
        if (!io.more()) return;
        io(v.late);
    }
};
static_assert(FieldBytes<Sample>() == Sample::kSize);

Sample Filled() {
    Sample s;
    s.u8 = 0x81;
    s.s16 = -2;
    s.s32 = -0x12345678;
    s.kept = {1, 2, 3};
    s.words = {0xA1B2, 0xC3D4};
    s.inner = {0x0506, -7};
    s.name = "abc";
    s.code = "wxyz";
    s.late = 0xDEADBEEF;
    return s;
}

} // namespace

TEST(RecordFields, OneListWritesAndReadsEveryKindOfField) {
    std::vector<uint8_t> bytes = EncodeFields(Filled());
    const std::vector<uint8_t> expect = {0x81, 0xFE, 0xFF, 0x88, 0xA9, 0xCB, 0xED, 1, 2, 3, 0xB2, 0xA1, 0xD4, 0xC3,
                                         0x06, 0x05, 0xF9, 'a', 'b', 'c', 0, 'w', 'x', 'y', 'z', 0, 0,
                                         0xEF, 0xBE, 0xAD, 0xDE};
    EXPECT_EQ(bytes, expect);

    Sample back;
    ASSERT_TRUE(DecodeExactFields(bytes, back));
    EXPECT_EQ(back, Filled());

    // A text that would fill a terminated field is cut to keep its zero.
    Sample longName = Filled();
    longName.name = "abcdef";
    bytes = EncodeFields(longName);
    EXPECT_EQ(bytes[17 + 3], 0);
    ASSERT_TRUE(DecodeExactFields(bytes, back));
    EXPECT_EQ(back.name, "abc");
}

TEST(RecordFields, ShortOrLongBytesLeaveTheRecordUntouched) {
    const std::vector<uint8_t> bytes = EncodeFields(Filled());
    for (size_t size : {size_t(0), Sample::kSize - 1, Sample::kSize + 1}) {
        std::vector<uint8_t> data(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(size, bytes.size())));
        data.resize(size, 0);
        Sample kept;
        kept.u8 = 42;
        EXPECT_FALSE(DecodeExactFields(data, kept)) << size;
        EXPECT_EQ(kept.u8, 42) << size;
    }
    // Read on its own, a cut record leaves its reader failed.
    ByteReader r(std::span<const uint8_t>(bytes).first(10));
    (void)ReadFields<Sample>(r);
    EXPECT_FALSE(r.ok());
}

TEST(RecordFields, AReaderOfOlderFormsStopsAfterItsGroups) {
    const std::vector<uint8_t> bytes = EncodeFields(Filled());
    ByteReader r(std::span<const uint8_t>(bytes).first(Sample::kSize - 4));
    FieldReader io(r, 1);
    Sample s;
    Sample::Fields(io, s);
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.remaining(), 0u);
    EXPECT_EQ(s.code, "wxyz");
    EXPECT_EQ(s.late, 0u);
}
