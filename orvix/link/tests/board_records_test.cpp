/*
 * Checks the binary records exchanged with a board: that decoding and encoding lose no byte, that
 * named fields sit at their offsets, and that short or old replies are filled up by the rules of
 * their version. The round-trip helper feeds seeded random bytes through a record type, while the
 * other tests set single bytes or compare a completed record with the reply it came from. Serial
 * and network replies have separate completion functions with version limits of their own, so a
 * change to one needs its own cases here.
 */
#include "orvix/link/board_records.h"

#include <gtest/gtest.h>

#include <random>

using namespace orvix;

namespace {

// The same seed gives the same bytes on each run, since the standard fixes the output of mt19937,
// so a failing case can be repeated.
std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = static_cast<uint8_t>(rng());
    return v;
}

// Random input also fills the bytes that no field interprets, so Encode can match only if Decode
// keeps those too. The size must be the exact record length, because lengths one below and one
// above it are expected to fail.
template <typename R>
void ExpectRoundTrip(size_t size) {
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        auto bytes = RandomBytes(size, seed);
        R r;
        ASSERT_TRUE(r.Decode(bytes));
        EXPECT_EQ(r.Encode(), bytes);
    }
    R r;
    auto before = r;
    EXPECT_FALSE(r.Decode(RandomBytes(size - 1, 3)));
    EXPECT_FALSE(r.Decode(RandomBytes(size + 1, 3)));
    // A refused Decode must leave the record as it was, not half filled.
    EXPECT_EQ(r, before);
}

} // namespace

TEST(BoardRecords, EveryRecordRoundTripsByteExactlyKeptBytesIncluded) {
    ExpectRoundTrip<DeviceInfo>(32);
    ExpectRoundTrip<BoardSettings>(116);
    ExpectRoundTrip<SpecialInfo>(32);
    ExpectRoundTrip<FontInfo>(16);
    ExpectRoundTrip<NoAccidentRecord>(48);
    ExpectRoundTrip<DepartmentRecord>(64);
    // A department table is 32 records of 64 bytes, which makes 2048.
    auto table = RandomBytes(2048, 9);
    DepartmentTable t;
    ASSERT_TRUE(DecodeDepartmentTable(table, t));
    EXPECT_EQ(EncodeDepartmentTable(t), table);
}

// All other bytes are zero, so a field read from a wrong offset shows up as a wrong value. Numbers
// are little-endian: 00 C2 01 at offset 36 is 0x01C200, which is 115200.
TEST(BoardRecords, FieldOffsetsFollowTheLayout) {
    std::vector<uint8_t> b(116, 0);
    b[20] = 'p'; b[21] = 'w';
    b[36] = 0x00; b[37] = 0xC2; b[38] = 0x01;  // 115200
    // The block limit is a signed byte, and the completion rules depend on it being able to go
    // below 1.
    b[89] = 0xFF;                              // block limit -1
    b[90] = 0x10;
    b[109] = 1;
    b[110] = 9;
    BoardSettings s;
    ASSERT_TRUE(s.Decode(b));
    EXPECT_EQ(s.PasswordText(), "pw");
    EXPECT_EQ(s.baudRate, 115200u);
    EXPECT_EQ(s.blockLimit, -1);
    EXPECT_EQ(s.blockWidth, 16);
    EXPECT_EQ(s.norFlash, 1);
    EXPECT_EQ(s.bootDelay, 9);
    std::vector<uint8_t> d(32, 0);
    d[20] = 0x05; d[21] = 0xDC; d[26] = 0x64; d[30] = 0x13; d[31] = 0x01;
    DeviceInfo di;
    ASSERT_TRUE(di.Decode(d));
    EXPECT_EQ(di.modelCode, 0xDC05u);
    EXPECT_EQ(di.appVersion, 100);
    EXPECT_EQ(di.capabilities, 0x13);
    EXPECT_EQ(di.variant, 1);
}

// The cases sit on both sides of each step: 36 bytes up to version 128, 40 up to 170, 76 up to
// 182, then 116. Models 0xDC00 to 0xDCFF send the full 116 whatever the version, and 0xDD00 shows
// where that range ends.
TEST(BoardRecords, SettingsLengthBySerialVersionAndModel) {
    struct { int16_t v; uint32_t m; size_t len; } cases[] = {
        {100, 0xB000, 36}, {128, 0xB000, 36}, {129, 0xB000, 40}, {170, 0xB000, 40}, {171, 0xB000, 76},
        {182, 0xB000, 76}, {183, 0xB000, 116}, {500, 0xB000, 116}, {100, 0xDC05, 116}, {100, 0xDCFF, 116},
        {100, 0xDD00, 36},
    };
    for (auto c : cases) EXPECT_EQ(BoardSettingsSerialLength(c.v, c.m), c.len) << c.v << " " << std::hex << c.m;
}

TEST(BoardRecords, ShortSerialRepliesAreCompletedFromTheDefaults) {
    auto full = RandomBytes(116, 42);
    // The random byte could be zero or negative, which stands for a missing block layout; 3 keeps
    // that rule out of the whole-record comparisons below.
    full[89] = 3;  // positive block limit where it is received
    // Version 128: 36 bytes.
    BoardSettings s = SettingsFromSerialReply(std::span(full).first(36), 128, 0xB000);
    auto enc = s.Encode();
    // The baud rate starts at offset 36, right behind the received part, so it is the first field
    // that has to come from the defaults.
    EXPECT_TRUE(std::equal(enc.begin(), enc.begin() + 36, full.begin()));
    EXPECT_EQ(s.baudRate, 115200u);
    EXPECT_EQ(s.moduleGamma, 100);
    EXPECT_EQ(s.runMode, 0);
    EXPECT_EQ((std::array<int, 4>{s.videoLeft, s.videoTop, s.videoRight, s.videoBottom}),
              (std::array<int, 4>{10, 10, 90, 90}));
    EXPECT_EQ(s.blockLimit, 8);  // not received: defaults
    EXPECT_EQ(s.norFlash, 0);
    // Version 175: 76 bytes, the video window is replaced even so.
    s = SettingsFromSerialReply(std::span(full).first(76), 175, 0xB000);
    enc = s.Encode();
    // Only the first 40 bytes can be compared with the reply, because later fields, such as the
    // video window, are replaced although they were received.
    EXPECT_TRUE(std::equal(enc.begin(), enc.begin() + 40, full.begin()));
    EXPECT_EQ((std::array<int, 4>{s.videoLeft, s.videoTop, s.videoRight, s.videoBottom}),
              (std::array<int, 4>{0, 0, 712, 478}));
    EXPECT_EQ(s.kept52, (std::array<uint8_t, 4>{}));
    EXPECT_EQ(s.kept42, (std::array<uint8_t, 2>{}));
    // Version 300: 116 bytes, only the boot delay.
    s = SettingsFromSerialReply(full, 300, 0xB000);
    enc = s.Encode();
    EXPECT_EQ(s.bootDelay, 0);
    // Putting back the one byte that was changed and comparing the whole record proves that
    // nothing else was touched.
    enc[110] = full[110];
    EXPECT_EQ(enc, full);
    // A 0xDCxx controller of version 100 gets no version defaults.
    EXPECT_EQ(SettingsFromSerialReply(full, 100, 0xDC10).Encode(), full);
}

TEST(BoardRecords, BlockLayoutDefaultsWhenTheLimitIsNotPositive) {
    // As signed bytes these are 0, -128 and -1. The value also serves as the random seed, so each
    // round has different surrounding bytes.
    for (uint8_t limit : {0x00, 0x80, 0xFF}) {
        auto full = RandomBytes(116, limit);
        full[89] = limit;
        BoardSettings s = SettingsFromNetReply(full, 400);
        EXPECT_EQ(s.blockLimit, 8);
        EXPECT_EQ((std::array<int, 4>{s.blockWidth, s.blockHeight, s.blockCountX, s.blockCountY}),
                  (std::array<int, 4>{16, 16, 1, 1}));
    }
    auto full = RandomBytes(116, 5);
    full[89] = 1;
    // A boot delay other than zero is needed to tell a kept value from a cleared one. Network
    // replies keep it from version 344 on and lose it at 343.
    full[110] = 4;
    EXPECT_EQ(SettingsFromNetReply(full, 344).Encode(), full);
    EXPECT_EQ(SettingsFromNetReply(full, 343).bootDelay, 0);
}

// Complete clears 0x13 for version 150 but keeps it for 204. A value of exactly 1 survives even at
// version 100, so the version alone does not decide.
TEST(BoardRecords, CompletionRulesOfTheSmallRecords) {
    DeviceInfo d;
    d.capabilities = 0x13;
    d.appVersion = 150;
    d.Complete();
    EXPECT_EQ(d.capabilities, 0);
    d.capabilities = 0x13;
    d.appVersion = 204;
    d.Complete();
    EXPECT_EQ(d.capabilities, 0x13);
    d.capabilities = 1;
    d.appVersion = 100;
    d.Complete();
    EXPECT_EQ(d.capabilities, 1);

    auto sp = RandomBytes(32, 8);
    SpecialInfo s = SpecialInfoFromReply(std::span(sp).first(16));
    auto enc = s.Encode();
    EXPECT_TRUE(std::equal(enc.begin(), enc.begin() + 16, sp.begin()));
    EXPECT_TRUE(std::all_of(enc.begin() + 16, enc.end(), [](uint8_t b) { return b == 0; }));
}

TEST(BoardRecords, PasswordKeepsAtMostEightCharacters) {
    BoardSettings s;
    s.SetPasswordText("0123456789");
    EXPECT_EQ(s.PasswordText(), "01234567");
    // Setting a shorter password must clear the rest of the longer one, or the text would read
    // ab234567.
    s.SetPasswordText("ab");
    EXPECT_EQ(s.PasswordText(), "ab");
}

TEST(BoardRecords, DefaultsAndHelpers) {
    auto n = NoAccidentRecord::Defaults(250315);
    EXPECT_EQ(n.targetLow, 240000);
    EXPECT_EQ(n.incrementLow, 24);
    EXPECT_EQ(n.achievedLow, 0);
    EXPECT_EQ(n.startDate, 250315u);
    EXPECT_EQ(n.updateDate, 250315u);
    auto t = DefaultDepartmentTable(250315);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(t[31].name.data())), "station");
    EXPECT_EQ(t[0].target, 12000);
    EXPECT_EQ(t[0].increment, 24);
    DepartmentRecord r;
    // A name filled to its last byte has no end mark; TerminateName gives up the last of the 32
    // bytes for it.
    r.name.fill('Z');
    r.TerminateName();
    EXPECT_EQ(r.name[31], 0);
    // Each decimal digit takes four bits, so the hexadecimal form reads like the clock: 7:30 is
    // 0x0730.
    EXPECT_EQ(PackBcdTime(7, 30), 0x0730);
    EXPECT_EQ(PackBcdTime(23, 59), 0x2359);
    int h, m;
    UnpackBcdTime(0x1845, h, m);
    EXPECT_EQ(h, 18);
    EXPECT_EQ(m, 45);
}
