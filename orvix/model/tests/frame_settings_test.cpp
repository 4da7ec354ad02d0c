/*
 * Checks how the main window's settings travel between a profile and FrameSettings, and what is
 * worked out from them. Load replaces every field, puts defaults where a value is missing or
 * unusable, and writes some repaired values back at once; Save writes the full set. The later
 * tests cover placing the window on the work area, the plan for the first activation, and the tray
 * rules. Each test makes its own in-memory profile, so none depends on another.
 */
#include "orvix/model/frame_settings.h"

#include "platform/byte_io.h"

#include <gtest/gtest.h>

#include <cstring>

namespace orvix {
namespace {

// The day is handed to Load and Defaults as a number. A fixed one keeps the default records, which
// contain it, the same on every run.
constexpr uint32_t kToday = 261214;

// Builds the expected bytes of a stored record with four bytes for each number, so twelve numbers
// give the 48 bytes of "Sndv".
std::vector<uint8_t> U32s(std::initializer_list<uint32_t> values) {
    std::vector<uint8_t> out;
    ByteWriter w(out);
    for (uint32_t v : values) w.u32(v);
    return out;
}

TEST(FrameSettings, EmptyProfileGivesDefaultsAndWritesBackPortListAndRecord) {
    auto profile = MakeMemoryProfile();
    FrameSettings s;
    s.comPort = 9;  // Load replaces everything
    s.Load(*profile, kToday);

    EXPECT_EQ(s.comPort, 1);
    EXPECT_EQ(s.baudRate, 115200);
    EXPECT_EQ(s.boardIp, 0xC0A80002u);
    EXPECT_EQ(s.netMethod, 0);
    EXPECT_EQ(s.adapter, 0);
    EXPECT_EQ(s.blockSize, 512);
    EXPECT_EQ(s.statusPeriod, 1);
    EXPECT_EQ(s.transferMethod, 2);
    EXPECT_EQ(s.replyTimeout, 15);
    EXPECT_EQ(s.linkKind, 0);
    EXPECT_EQ(s.phoneNumber, "");
    EXPECT_EQ(s.deviceCount, 2);
    EXPECT_EQ(s.portCount, 0);
    EXPECT_EQ(s.timeSendGap, 0);
    EXPECT_EQ(s.registeredDir, "");
    EXPECT_EQ(s.window, (WindowRect{0, 0, 900, 800}));
    for (uint32_t v : s.portList) EXPECT_EQ(v, 0u);

    auto sndv = U32s({240000, 0, 0, 0, 24, 0, kToday, kToday, 0, kToday, 0, 0});
    EXPECT_EQ(std::vector<uint8_t>(s.noAccident.begin(), s.noAccident.end()), sndv);
    // The table is 32 records of 64 bytes, 2048 in all. Each holds a 32-byte name followed by
    // eight four-byte numbers.
    for (size_t r = 0; r < 32; ++r) {
        const uint8_t* rec = s.departments.data() + r * 64;
        uint8_t name[32] = {};
        // Comparing all 32 bytes also checks that the name is padded with zeros up to its end.
        std::memcpy(name, "station", 7);
        EXPECT_EQ(std::memcmp(rec, name, 32), 0);
        EXPECT_EQ(std::vector<uint8_t>(rec + 32, rec + 64),
                  U32s({12000, 0, 24, kToday, kToday, 0, kToday, 0}));
    }

    // Right after start-up the profile holds "PortNum" and "Sndv" only.
    EXPECT_EQ(profile->GetBinary("TRANSSET", "PortNum"), std::vector<uint8_t>(256, 0));
    EXPECT_EQ(profile->GetBinary("NDB", "Sndv"), sndv);
    EXPECT_FALSE(profile->HasKey("NDB", "Depart"));
    EXPECT_FALSE(profile->HasKey("COM", "PORT"));
    EXPECT_FALSE(profile->HasKey("WINDOWS", "X"));
}

TEST(FrameSettings, SaveWritesEveryKeyAndLoadsBackTheSame) {
    // The values set below differ from the defaults, so a field that Save or Load left out would
    // show up in the final comparison.
    FrameSettings s = FrameSettings::Defaults(kToday);
    s.comPort = 4;
    s.baudRate = 38400;
    s.boardIp = 0x0A000001;
    s.netMethod = 1;
    s.adapter = 2;
    s.blockSize = 1984;
    s.statusPeriod = 3;
    s.transferMethod = 0;
    s.replyTimeout = 30;
    s.linkKind = 3;
    s.phoneNumber = "01012345678";
    s.deviceCount = 5;
    s.portCount = 2;
    s.portList[0] = 3;
    s.portList[1] = 7;
    s.timeSendGap = 2;
    s.registeredDir = "/srv/boards/";
    s.noAccident[0] = 0x55;
    // Byte 64 is the first name byte of the second record. The last byte of a name would not do
    // here, because Load sets it to zero.
    s.departments[64] = 'A';
    s.window = {120, 80, 1024, 700};

    auto profile = MakeMemoryProfile();
    s.Save(*profile);
    // Load alone leaves most of these keys absent, so their presence here is the work of Save.
    for (auto [sec, key] : std::initializer_list<std::pair<const char*, const char*>>{
             {"WINDOWS", "X"}, {"WINDOWS", "Y"}, {"WINDOWS", "W"}, {"WINDOWS", "H"}, {"COM", "PORT"},
             {"COM", "BAUDRATE"}, {"NETWORK", "IP"}, {"NETWORK", "NETMETHOD"}, {"NETWORK", "ADAPTER"},
             {"TRANSSET", "Blocksize"}, {"TRANSSET", "Period"}, {"TRANSSET", "Direct"},
             {"TRANSSET", "RecvGap"}, {"TRANSSET", "Device"}, {"TRANSSET", "RecvNum"},
             {"TRANSSET", "DeviceCount"}, {"TRANSSET", "PortCount"}, {"TRANSSET", "PortNum"},
             {"TRANSSET", "TimeSendGap"}, {"NDB", "Sndv"}, {"NDB", "Depart"}, {"DBSNR", "path"}})
        EXPECT_TRUE(profile->HasKey(sec, key)) << sec << "/" << key;
    EXPECT_EQ(profile->GetInt("NETWORK", "IP", 0), 0x0A000001);
    EXPECT_EQ(profile->GetBinary("NDB", "Depart")->size(), 2048u);

    FrameSettings back;
    // Loading with the next day shows that stored records win: defaults built now would carry
    // kToday + 1 and differ from s.
    back.Load(*profile, kToday + 1);
    EXPECT_EQ(back, s);
}

TEST(FrameSettings, NetMethodIsSavedAsASignExtendedByte) {
    FrameSettings s = FrameSettings::Defaults(kToday);
    // Only the low byte counts on saving, and it is taken as signed, so 0xFF is stored as -1 and
    // not as 255.
    s.netMethod = 0xFF;
    auto profile = MakeMemoryProfile();
    s.Save(*profile);
    EXPECT_EQ(profile->GetInt("NETWORK", "NETMETHOD", 0), -1);
    // A method that is neither TCP nor UDP reads back as TCP.
    FrameSettings back;
    back.Load(*profile, kToday);
    EXPECT_EQ(back.netMethod, 0);
}

TEST(FrameSettings, WrongLengthBinaryValuesFallBackToDefaults) {
    auto profile = MakeMemoryProfile();
    // One byte short of the 256 that 64 ports need. The next value is one byte over its 48, and
    // the department table is far below 2048.
    profile->WriteBinary("TRANSSET", "PortNum", std::vector<uint8_t>(255, 1));
    profile->WriteBinary("NDB", "Sndv", std::vector<uint8_t>(49, 1));
    profile->WriteBinary("NDB", "Depart", std::vector<uint8_t>(100, 'x'));
    FrameSettings s;
    s.Load(*profile, kToday);
    for (uint32_t v : s.portList) EXPECT_EQ(v, 0u);
    EXPECT_EQ(s.noAccident, DefaultNoAccidentBytes(kToday));
    EXPECT_EQ(s.departments, DefaultDepartmentBytes(kToday));
    // The two fixed-size values were mended in the profile at once; the
    // department table was not.
    EXPECT_EQ(profile->GetBinary("TRANSSET", "PortNum"), std::vector<uint8_t>(256, 0));
    EXPECT_EQ(profile->GetBinary("NDB", "Sndv")->size(), 48u);
    EXPECT_EQ(profile->GetBinary("NDB", "Depart")->size(), 100u);
}

TEST(FrameSettings, LongDepartmentTableIsCutAndNamesEndInTheirField) {
    // 52 bytes more than the 2048 needed. Unlike "Sndv", where one extra byte makes the value
    // unusable, a longer department table is accepted and its end dropped.
    std::vector<uint8_t> depart(2100, 'N');
    auto profile = MakeMemoryProfile();
    profile->WriteBinary("NDB", "Depart", depart);
    profile->WriteBinary("TRANSSET", "PortNum", U32s({5, 6}));  // 8 bytes: wrong
    FrameSettings s;
    s.Load(*profile, kToday);
    for (size_t r = 0; r < 32; ++r) {
        EXPECT_EQ(s.departments[r * 64 + 30], 'N');
        // Load ends each name by putting a zero into byte 31 of its record. The neighbours at 30
        // and 32 keep their 'N', so nothing else is touched.
        EXPECT_EQ(s.departments[r * 64 + 31], 0) << "record " << r;
        EXPECT_EQ(s.departments[r * 64 + 32], 'N');
    }
}

TEST(FrameSettings, OutOfRangeValuesFallBackToTheirDefaults) {
    struct Case {
        const char* section;
        const char* key;
        int stored;
        int FrameSettings::*field;
        int expected;
    };
    // A bad number goes to its default and not to the nearest limit: 100000 gives a block size of
    // 512, and 65 ports give 0. Rows with equal stored and expected values mark what is still
    // accepted, such as 64 ports, which is the full length of the port list.
    const Case cases[] = {
        {"TRANSSET", "Blocksize", 0, &FrameSettings::blockSize, 512},
        {"TRANSSET", "Blocksize", -512, &FrameSettings::blockSize, 512},
        {"TRANSSET", "Blocksize", 100000, &FrameSettings::blockSize, 512},
        {"TRANSSET", "Blocksize", 64, &FrameSettings::blockSize, 64},
        {"TRANSSET", "Blocksize", 1984, &FrameSettings::blockSize, 1984},
        {"TRANSSET", "PortCount", 65, &FrameSettings::portCount, 0},
        {"TRANSSET", "PortCount", -1, &FrameSettings::portCount, 0},
        {"TRANSSET", "PortCount", 64, &FrameSettings::portCount, 64},
        {"TRANSSET", "TimeSendGap", 5, &FrameSettings::timeSendGap, 0},
        {"TRANSSET", "TimeSendGap", 4, &FrameSettings::timeSendGap, 4},
        {"TRANSSET", "Device", 9, &FrameSettings::linkKind, 0},
        {"TRANSSET", "Direct", 3, &FrameSettings::transferMethod, 2},
        {"TRANSSET", "RecvGap", 0, &FrameSettings::replyTimeout, 15},
        {"TRANSSET", "DeviceCount", 0, &FrameSettings::deviceCount, 2},
        {"COM", "PORT", 0, &FrameSettings::comPort, 1},
        {"COM", "BAUDRATE", -9600, &FrameSettings::baudRate, 115200},
        {"NETWORK", "ADAPTER", -2, &FrameSettings::adapter, 0},
    };
    // A new profile for each row keeps one stored value from affecting the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.section << "/" << c.key << " = " << c.stored);
        auto profile = MakeMemoryProfile();
        profile->WriteInt(c.section, c.key, c.stored);
        FrameSettings s;
        s.Load(*profile, kToday);
        EXPECT_EQ(s.*c.field, c.expected);
    }
}

TEST(FrameSettings, WindowRectangleOutOfReachFallsBackToDefault) {
    // Load looks at the numbers alone and knows no screen. A slightly negative origin must pass
    // because a maximised window has one, while a height of 99 is too small and 1 << 20 is too
    // large.
    const std::pair<WindowRect, WindowRect> cases[] = {
        {{10, 20, 640, 480}, {10, 20, 640, 480}},
        {{-8, -8, 1936, 1096}, {-8, -8, 1936, 1096}},  // maximised on 1920x1080
        {{0, 0, 0, 0}, {0, 0, 900, 800}},
        {{0, 0, -900, 800}, {0, 0, 900, 800}},
        {{0, 0, 900, 99}, {0, 0, 900, 800}},
        {{0, 0, 900, 1 << 20}, {0, 0, 900, 800}},
        {{-1000000, 0, 900, 800}, {0, 0, 900, 800}},
        {{0, 2000000000, 900, 800}, {0, 0, 900, 800}},
    };
    for (const auto& [stored, expected] : cases) {
        auto profile = MakeMemoryProfile();
        profile->WriteInt("WINDOWS", "X", stored.x);
        profile->WriteInt("WINDOWS", "Y", stored.y);
        profile->WriteInt("WINDOWS", "W", stored.w);
        profile->WriteInt("WINDOWS", "H", stored.h);
        FrameSettings s;
        s.Load(*profile, kToday);
        EXPECT_EQ(s.window, expected) << stored.x << "," << stored.y << " " << stored.w << "x" << stored.h;
    }
}

TEST(FrameSettings, WindowIsBroughtBackOntoTheWorkArea) {
    const WindowRect area{0, 0, 1600, 1200};
    EXPECT_EQ(FitWindowToArea({100, 100, 900, 800}, area), (WindowRect{100, 100, 900, 800}));
    // The size is kept and the window moved until its far edges touch the area: 1600 - 900 = 700
    // and 1200 - 800 = 400.
    EXPECT_EQ(FitWindowToArea({5000, 4000, 900, 800}, area), (WindowRect{700, 400, 900, 800}));
    EXPECT_EQ(FitWindowToArea({-3000, -10, 900, 800}, area), (WindowRect{0, 0, 900, 800}));
    // A window larger than the area is cut to the area's size, which leaves 0,0 as the only place
    // it fits.
    EXPECT_EQ(FitWindowToArea({0, 0, 3000, 2000}, area), (WindowRect{0, 0, 1600, 1200}));
}

TEST(FrameSettings, FirstActivationPlan) {
    struct Case {
        int linkKind, gap, appType, appMode;
        ActivationPlan plan;
    };
    // The first number of a plan is the clock period in milliseconds. Gaps 1 to 4 give half an
    // hour, one, two and five hours, and gap 0 gives no timer. The last flag is set in the type 6
    // rows only, and type 2 in the last row gets its clock timer but no flag.
    const Case cases[] = {
        // No external information, no clock sending: nothing at all.
        {0, 0, 0, 0, {}},
        // Clock every hour on a serial link; with type 0 the window also
        // goes to the tray after two seconds.
        {0, 2, 0, 0, {3600000, false, false, true, false, false}},
        // No clock timer on a network link, so no tray either.
        {5, 2, 0, 0, {}},
        {0, 1, 0, 1, {1800000, true, true, true, true, false}},
        {0, 0, 4, 1, {0, true, false, true, true, false}},
        {0, 0, 4, 0, {0, false, false, true, true, false}},
        {0, 4, 6, 1, {18000000, true, false, true, false, true}},
        {0, 0, 6, 0, {0, false, false, true, false, true}},
        {0, 3, 2, 1, {7200000, false, false, false, false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "link " << c.linkKind << " gap " << c.gap << " type " << c.appType
                                        << " mode " << c.appMode);
        // Only the link and the gap are changed from the defaults; type and mode are not settings
        // and go in as arguments.
        FrameSettings s = FrameSettings::Defaults(kToday);
        s.linkKind = c.linkKind;
        s.timeSendGap = c.gap;
        EXPECT_EQ(PlanFirstActivation(s, c.appType, c.appMode), c.plan);
    }
}

// For type 0 a running clock timer is enough for tray mode, while types 4 and 6 need a mode other
// than 0. Hiding is wider: with a running clock, types 4 and 6 hide in mode 0 too, although they
// are not in tray mode. Type 3 does neither, even with mode 1 and the clock running.
TEST(FrameSettings, TrayModeAndTrayTimer) {
    // type, mode, clock timer running -> tray mode, hide on the tray timer
    const std::tuple<int, int, bool, bool, bool> cases[] = {
        {0, 0, false, false, false}, {0, 0, true, true, true},   {0, 1, false, true, true},
        {4, 0, true, false, true},   {4, 1, false, true, true},  {6, 0, true, false, true},
        {6, 0, false, false, false}, {6, 2, false, true, true},  {3, 1, true, false, false},
    };
    for (const auto& [type, mode, clock, tray, hide] : cases) {
        EXPECT_EQ(IsTrayMode(type, mode, clock), tray) << type << " " << mode << " " << clock;
        EXPECT_EQ(ShouldHideOnTrayTimer(type, mode, clock), hide) << type << " " << mode << " " << clock;
    }
}

TEST(FrameSettings, WrongLengthNoAccidentValuesAreReplacedByDefaultsInTheProfile) {
    auto profile = MakeMemoryProfile();
    // One byte under the 48 needed, where an earlier test has one byte over; the department table
    // is also a single byte short.
    profile->WriteBinary("NDB", "Sndv", std::vector<uint8_t>(47, 3));
    profile->WriteBinary("NDB", "Depart", std::vector<uint8_t>(2047, 'x'));
    FrameSettings s;
    s.Load(*profile, kToday);
    // Load mends only "Sndv" in the profile. The department table keeps its 2047 bytes there until
    // Save writes the defaults now held in s.
    s.Save(*profile);
    // Copied into a vector because the profile hands its bytes back as one, and the two are
    // compared below.
    const std::vector<uint8_t> sndv(s.noAccident.begin(), s.noAccident.end());
    const auto defaults = DefaultNoAccidentBytes(kToday);
    EXPECT_EQ(sndv, std::vector<uint8_t>(defaults.begin(), defaults.end()));
    EXPECT_EQ(profile->GetBinary("NDB", "Sndv"), sndv);
    const auto depart = DefaultDepartmentBytes(kToday);
    EXPECT_EQ(profile->GetBinary("NDB", "Depart"), std::vector<uint8_t>(depart.begin(), depart.end()));
}

} // namespace
} // namespace orvix
