// Package names, the newer test and the checks made before a package or
// program file is sent.
#include "orvix/link/board_packages.h"
#include "orvix/link/board_commands.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <unistd.h>

using namespace orvix;

namespace {

// A file that exists as long as the object. Do not copy one: the first copy destroyed would remove
// the file under the other.
struct TempFile {
    std::string path;
    explicit TempFile(const std::vector<uint8_t>& bytes) {
        static int n = 0;
        // The process id keeps test programs running side by side apart, and the counter does so
        // for several files within one process.
        path = testing::TempDir() + "orvix-pkg-" + std::to_string(getpid()) + "-" + std::to_string(++n);
        // The stream is a temporary that is closed at the end of this statement, so the bytes are
        // on file before the code under test opens the path.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                     static_cast<std::streamsize>(bytes.size()));
    }
    ~TempFile() { std::remove(path.c_str()); }
};

// Builds a 16-byte package header and a body: magic at 0, date at 4 and version at 12, both low
// byte first. Version 300, or 0x012C, becomes 2C 01. Bytes not set here stay 0xAB, so a reader
// using a wrong offset gets a wrong value instead of a harmless zero.
std::vector<uint8_t> Header(const char* magic, int32_t date, int16_t version, size_t body = 8) {
    std::vector<uint8_t> v(16 + body, 0xAB);
    std::copy(magic, magic + 4, v.begin());
    for (int i = 0; i < 4; ++i) v[4 + i] = static_cast<uint8_t>(static_cast<uint32_t>(date) >> (8 * i));
    v[12] = static_cast<uint8_t>(version & 0xFF);
    v[13] = static_cast<uint8_t>((version >> 8) & 0xFF);
    return v;
}

// The default application version and date match the header of the "same" case below, so each case
// differs from the board only in what it names. The OS version comes before the application
// version.
DeviceInfo Board(uint32_t model, int16_t osVersion = 200, int16_t appVersion = 150, uint32_t appDate = 240101,
                 uint32_t osDate = 240101) {
    DeviceInfo d;
    d.modelCode = model;
    d.osVersion = osVersion;
    d.appVersion = appVersion;
    d.appDate = appDate;
    d.osDate = osDate;
    return d;
}

} // namespace

TEST(Packages, NamesByModel) {
    EXPECT_EQ(GetOsPackageName(Board(0xB000)), "");
    EXPECT_EQ(GetAppPackageName(Board(0xB000)), "");
    // A model can have an application package and no OS package, so the two names must be tested
    // separately.
    EXPECT_EQ(GetOsPackageName(Board(0xDC05)), "");
    EXPECT_NE(GetAppPackageName(Board(0xDC05)), "");
    EXPECT_EQ(GetOsPackageName(Board(0xA201)), GetOsPackageName(Board(0xA249)));
    EXPECT_NE(GetOsPackageName(Board(0xA201)), GetOsPackageName(Board(0xA202)));
    // Families share a name; neighbours of another family do not.
    EXPECT_EQ(GetAppPackageName(Board(0xA002)), GetAppPackageName(Board(0xA144)));
    EXPECT_NE(GetAppPackageName(Board(0xA144)), GetAppPackageName(Board(0xA149)));
    EXPECT_NE(GetAppPackageName(Board(0xDB2A)), GetAppPackageName(Board(0xDB29)));
    EXPECT_EQ(GetFontPackageName(Board(0xD10A)), GetFontPackageName(Board(0xDF61)));
    EXPECT_NE(GetFontPackageName(Board(0xA038)), GetFontPackageName(Board(0xA03B)));
    EXPECT_EQ(GetFontPackageName(Board(0xDA11)), GetFontPackageName(Board(0xDB42)));
    int os = 0, app = 0;
    // Goes through every 16-bit model code, so a model added to or lost from either name table
    // changes a total, even one that no line above mentions.
    for (uint32_t m = 0; m <= 0xFFFF; ++m) {
        os += !GetOsPackageName(Board(m)).empty();
        app += !GetAppPackageName(Board(m)).empty();
    }
    EXPECT_EQ(os, 134);
    EXPECT_EQ(app, 135);
}

TEST(Packages, NewerTest) {
    struct Case { const char* name; int which; std::vector<uint8_t> file; DeviceInfo board; uint32_t font; bool newer; };
    std::vector<uint8_t> font(16, 0);
    // Version 0x0204, low byte first. Against a board with 0x0205 only bit 0 differs, which does
    // not count; against 0x0202 the file is newer.
    font[12] = 0x04; font[13] = 0x02;
    // A later date or a higher version is enough: 231201 is older than 240101, yet version 151
    // against 150 makes the file newer. For 0xD205 the board's OS version decides first: at 152 a
    // newer application is still turned down, at 153 it is taken.
    const Case cases[] = {
        {"later date", PACKAGE_APP, Header("QTAP", 240201, 150), Board(0xA002), 0, true},
        {"same", PACKAGE_APP, Header("QTAP", 240101, 150), Board(0xA002), 0, false},
        {"older date, higher version", PACKAGE_APP, Header("QTAP", 231201, 151), Board(0xA002), 0, true},
        {"wrong magic", PACKAGE_APP, Header("QTOS", 250101, 300), Board(0xA002), 0, false},
        {"os newer", PACKAGE_OS, Header("QTOS", 240101, 201), Board(0xA002), 0, true},
        {"DC02 never", PACKAGE_OS, Header("QTOS", 250101, 300), Board(0xDC02), 0, false},
        {"old D205", PACKAGE_APP, Header("QTAP", 250101, 300), Board(0xD205, 152), 0, false},
        {"new D205", PACKAGE_APP, Header("QTAP", 250101, 300), Board(0xD205, 153), 0, true},
        {"font bit 0 ignored", PACKAGE_FONT, font, Board(0xA002), 0x0205, false},
        {"font newer", PACKAGE_FONT, font, Board(0xA002), 0x0202, true},
        {"short file", PACKAGE_APP, std::vector<uint8_t>{'Q', 'T', 'A', 'P'}, Board(0xA002), 0, false},
    };
    for (const Case& c : cases) {
        TempFile f(c.file);
        FontInfo fi;
        fi.fontVersion = c.font;
        EXPECT_EQ(IsPackageNewer(c.which, f.path, c.board, fi), c.newer) << c.name;
    }
    // A file that cannot be opened counts as not newer; the caller gets no separate error.
    EXPECT_FALSE(IsPackageNewer(PACKAGE_APP, "/nonexistent/orvix.kpp", Board(0xA002), {}));
}

TEST(Packages, BadFilesAreRefusedBeforeSending) {
    // The last field is the number of bytes handed over for sending, compared only when the file
    // is accepted.
    struct Case { const char* name; std::vector<uint8_t> file; int which; int mode; PackageProblem problem; size_t sent; };
    // A header of 16 bytes with a body of 100 shows the difference between the modes: a serial
    // package is sent without its header, 100 bytes, while the whole and network modes keep all
    // 116. The accepted font also shows that its magic is not checked in whole mode.
    const Case cases[] = {
        {"empty", {}, PACKAGE_APP, UPDATE_SERIAL_PACKAGE, PackageProblem::TooShort, 0},
        {"15 bytes", std::vector<uint8_t>(15, 'Q'), PACKAGE_FONT, UPDATE_SERIAL_WHOLE, PackageProblem::TooShort, 0},
        {"header only", Header("QTAP", 1, 1, 0), PACKAGE_APP, UPDATE_SERIAL_PACKAGE, PackageProblem::TooShort, 0},
        {"wrong magic", Header("ABCD", 1, 1), PACKAGE_OS, UPDATE_SERIAL_PACKAGE, PackageProblem::WrongMagic, 0},
        {"app", Header("QTAP", 1, 1, 100), PACKAGE_APP, UPDATE_SERIAL_PACKAGE, PackageProblem::None, 100},
        {"font whole", Header("XXXX", 1, 1, 100), PACKAGE_FONT, UPDATE_SERIAL_WHOLE, PackageProblem::None, 116},
        {"network whole", Header("QTAP", 1, 1, 100), PACKAGE_APP, UPDATE_NETWORK, PackageProblem::None, 116},
    };
    for (const Case& c : cases) {
        TempFile f(c.file);
        std::vector<uint8_t> data;
        EXPECT_EQ(LoadPackage(f.path, c.which, c.mode, data), c.problem) << c.name;
        if (c.problem == PackageProblem::None) {
            EXPECT_EQ(data.size(), c.sent) << c.name;
        }
    }
    std::vector<uint8_t> data;
    EXPECT_EQ(LoadPackage("/nonexistent/x.kpp", PACKAGE_APP, UPDATE_SERIAL_PACKAGE, data), PackageProblem::Unreadable);
    {
        // 100 MB: refused without reading it all.
        std::string big = testing::TempDir() + "orvix-pkg-big-" + std::to_string(getpid());
        {
            std::FILE* f = std::fopen(big.c_str(), "wb");
            ASSERT_NE(f, nullptr);
            // The right magic is written so that the size alone can be the reason for the refusal.
            std::fwrite("QTAP", 1, 4, f);
            // Extends the file to 104857600 bytes without writing them, so the test stays quick.
            ASSERT_EQ(ftruncate(fileno(f), 100l << 20), 0);
            std::fclose(f);
        }
        EXPECT_EQ(LoadPackage(big, PACKAGE_APP, UPDATE_SERIAL_PACKAGE, data), PackageProblem::TooLarge);
        std::remove(big.c_str());
    }
    // Program files: the magic of the board's family.
    std::vector<uint8_t> plain(64, 0), dc(64, 0);
    std::copy(PROGRAM_FILE_MAGIC.begin(), PROGRAM_FILE_MAGIC.end(), plain.begin());
    std::copy(PROGRAM_FILE_MAGIC_DC.begin(), PROGRAM_FILE_MAGIC_DC.end(), dc.begin());
    // The first two files are zero apart from their magic, and the third matches neither magic.
    TempFile fp(plain), fd(dc), fz(std::vector<uint8_t>(64, 0x78));
    EXPECT_EQ(LoadProgramFile(fp.path, Board(0xA002), data), PackageProblem::None);
    EXPECT_EQ(LoadProgramFile(fd.path, Board(0xDC10), data), PackageProblem::None);
    // A magic known for another family gives OtherModel, so the user can be told more than for a
    // magic that is not known at all, which gives WrongMagic.
    EXPECT_EQ(LoadProgramFile(fd.path, Board(0xA002), data), PackageProblem::OtherModel);
    EXPECT_EQ(LoadProgramFile(fp.path, Board(0xDC10), data), PackageProblem::OtherModel);
    EXPECT_EQ(LoadProgramFile(fz.path, Board(0xA002), data), PackageProblem::WrongMagic);
}

TEST(Packages, NetworkPathAndRate) {
    // The folder is replaced and the file name kept, whether the source path uses slashes or
    // backslashes. A folder that already ends in a slash gets no second one.
    EXPECT_EQ(NetworkPackagePath("kpk", "kpp/AppA0.kpp"), "kpk/AppA0.kpk");
    EXPECT_EQ(NetworkPackagePath("font/", "C:\\kpp\\kppOs.kpp"), "font/kppOs.kpk") << "only the extension changes";
    // Bytes and milliseconds in, bytes per second out: 3 bytes in 2 ms are 1500. No elapsed time
    // gives 0 instead of a division by zero, and the next line needs more than 32 bits.
    EXPECT_EQ(TransferRate(2u << 20, 0), 0u);
    EXPECT_EQ(TransferRate(5000000000ull, 1000), 5000000000ull);
    EXPECT_EQ(TransferRate(3, 2), 1500u);
}

TEST(BoardCommandPackets, Layouts) {
    BoardSettings s;
    s.width = 0x0102;
    const std::vector<uint8_t> settings = SettingsCommand(s);
    // The sizes pin each whole packet, so a changed or padded record shows up here before a board
    // receives it.
    ASSERT_EQ(settings.size(), 118u);
    EXPECT_EQ(settings[0], 0x1F);
    EXPECT_EQ(settings[1], 0x01);
    // The record follows the two command bytes directly, and the low byte of the width 0x0102
    // comes first.
    EXPECT_EQ(settings[2], 0x02);
    EXPECT_EQ(SizeCommand(SpecialInfo{}).size(), 34u);
    EXPECT_EQ(NoAccidentCommand(NoAccidentRecord{}).size(), 50u);
    EXPECT_EQ(DepartmentsCommand(DepartmentTable{}).size(), 1282u);
    EXPECT_EQ(TestCommand(9), (std::vector<uint8_t>{0x1F, 0x0F, 9, 0}));
    EXPECT_EQ(CommandPacket(BOARD_CMD_SAVE_CALIBRATION), (std::vector<uint8_t>{0x1F, 0x07}));
}
