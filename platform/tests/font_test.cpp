// The font layer: the face table, sizes at 96 DPI, and the same pixels
// whatever fontconfig's settings and whichever thread draws.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

#include <fontconfig/fontconfig.h>

#include "platform/font.h"
#include "platform/text_encoding.h"

namespace orvix {
namespace {

TEST(FontLayer, MulDivRoundsLikeWindows) {
    struct Case {
        int a, b, c, r;
    } cases[] = {{16, 96, 72, 21}, {11, 96, 72, 15}, {12, 96, 72, 16}, {-5, 3, 2, -8}, {5, 3, 2, 8},
                 {7, 1, 0, 0},     {176, 96, 72, 235}, {1, 1, 3, 0}};
    for (const Case& c : cases) EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.r) << c.a << "*" << c.b << "/" << c.c;
    EXPECT_EQ(PointsToPixels(33), 44);
}

// The family fontconfig hands the toolkit for a name, as a text field asks.
std::string ToolkitFamilyOf(const char* name) {
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(name));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcChar8* family = nullptr;
    std::string found;
    if (match && FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch)
        found = reinterpret_cast<const char*>(family);
    if (match) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return found;
}

// An editor field given a Windows name shows the family the board draws
// it in; without the rules fontconfig gives "MS Sans Serif" DejaVu Sans.
TEST(FontLayer, TheToolkitShowsWindowsNamesInTheBoardsFamilies) {
    ASSERT_TRUE(AliasWindowsFacesForToolkit());
    EXPECT_TRUE(AliasWindowsFacesForToolkit());  // once is enough; again changes nothing
    for (const char* name : {"MS Sans Serif", "Tahoma", "Verdana", "Arial", "Times New Roman", "Courier New",
                             "굴림", "돋움체", "Gulim", "바탕", "궁서체", "Batang"})
        EXPECT_EQ(ToolkitFamilyOf(name), MappedFontFamily(name)) << name;
    // The drawing still reads no alias: a name no font carries stays a stand-in.
    EXPECT_TRUE(FontFaceMissing("Helvetica"));
}

TEST(FontLayer, StoredNamesMapToFreeFamilies) {
    struct Case {
        std::string name;
        const char* family;
        bool missing;  // drawn in NanumGothic for want of the face
    } cases[] = {
        // Windows names through the table
        {"굴림", "NanumGothic", false},
        {"돋움체", "NanumGothic", false},
        {"Gulim", "NanumGothic", false},
        {"DOTUM", "NanumGothic", false},
        {"바탕", "NanumMyeongjo", false},
        {"궁서체", "NanumMyeongjo", false},
        {"Gungsuh", "NanumMyeongjo", false},
        {"Arial", "Liberation Sans", false},
        {"MS Sans Serif", "Liberation Sans", false},
        {"Verdana", "Liberation Sans", false},
        {"tahoma", "Liberation Sans", false},
        {"Times New Roman", "Liberation Serif", false},
        {"Courier New", "Liberation Mono", false},
        {Utf8ToCp949("바탕체"), "NanumMyeongjo", false},  // CP949 bytes as files store them
        {std::string("Arial\0\0", 7), "Liberation Sans", false},
        // installed families as themselves, spelled as their fonts spell them
        {"NanumMyeongjo", "NanumMyeongjo", false},
        {"NanumBarunGothic", "NanumBarunGothic", false},
        {"DejaVu Sans", "DejaVu Sans", false},
        {"dejavu serif  ", "DejaVu Serif", false},
        {"DejaVu Sans Condensed", "DejaVu Sans Condensed", false},
        {"나눔명조", "나눔명조", false},  // a font's second, Korean family name
        {Utf8ToCp949("나눔바른고딕"), "나눔바른고딕", false},
        // what no installed font is called: a stand-in, also where
        // fontconfig's configuration would substitute a face
        {"Wingdings", "NanumGothic", true},
        {"Helvetica", "NanumGothic", true},
        {"sans-serif", "NanumGothic", true},
        {"NanumMyeongj", "NanumGothic", true},
        {std::string(300, 'N'), "NanumGothic", true},
        {"Arial" + std::string(300, '\0'), "Liberation Sans", false},
        {"", "NanumGothic", false},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(MappedFontFamily(c.name), c.family) << c.name;
        EXPECT_EQ(FontFaceMissing(c.name), c.missing) << c.name;
    }
    for (const char* family : kOfferedFontFamilies) {
        EXPECT_STREQ(MappedFontFamily(family), family);
        EXPECT_NE(FontFileOfFamily(family, false, false), "") << family;
    }
    // Every family the text entry lists is drawn as itself, from a file of
    // its own: none is a stand-in.
    const std::vector<std::string> listed = InstalledOutlineFamilies();
    EXPECT_GE(listed.size(), std::size(kOfferedFontFamilies));
    for (const std::string& family : listed) {
        EXPECT_EQ(MappedFontFamily(family), family);
        EXPECT_FALSE(FontFaceMissing(family)) << family;
        EXPECT_NE(FontFileOfFamily(family, false, false), "") << family;
    }
    // A family that lists condensed faces under its own name too draws
    // from its normal-width files.
    for (bool bold : {false, true}) {
        const std::string file = FontFileOfFamily("DejaVu Sans", bold, false);
        EXPECT_EQ(file.find("Condensed"), std::string::npos) << file;
        EXPECT_NE(FontFileOfFamily("DejaVu Sans Condensed", bold, false).find("Condensed"), std::string::npos);
    }
    EXPECT_STREQ(FontPackageOfFamily("Liberation Mono"), "fonts-liberation");
    EXPECT_STREQ(FontPackageOfFamily("NanumGothic"), "fonts-nanum");
    std::string error;
    EXPECT_TRUE(FontFilesAvailable(&error)) << error;
    EXPECT_EQ(FontFileOfFamily("No Such Family Anywhere", false, false), "");
}

TEST(FontLayer, SizesStylesAndFallback) {
    LogFont f;
    f.lfFaceName = "굴림";
    f.lfHeight = -21;
    TextExtent e, wide, bold, empty;
    ASSERT_TRUE(MeasureText(f, "가나다", e));
    EXPECT_GT(e.width, 3 * 15);
    EXPECT_GE(e.height, 21);
    ASSERT_TRUE(MeasureText(f, "", empty));
    EXPECT_EQ(empty.width, 0);
    EXPECT_EQ(empty.height, e.height);
    // Size 0 draws 16 pixels.
    LogFont zero = f;
    zero.lfHeight = 0;
    LogFont sixteen = f;
    sixteen.lfHeight = -16;
    TextExtent z, s;
    ASSERT_TRUE(MeasureText(zero, "12", z));
    ASSERT_TRUE(MeasureText(sixteen, "12", s));
    EXPECT_EQ(z, s);
    // A width doubles the advance; bold takes the bold face.
    LogFont widened = f;
    widened.lfWidth = 20;
    ASSERT_TRUE(MeasureText(widened, "가나다", wide));
    EXPECT_GT(wide.width, e.width);
    LogFont b = f;
    b.lfWeight = 700;
    TextCoverage regular, heavy, italic;
    ASSERT_TRUE(RasterizeText(f, "가", regular));
    ASSERT_TRUE(RasterizeText(b, "가", heavy));
    LogFont it = f;
    it.lfItalic = 1;
    ASSERT_TRUE(RasterizeText(it, "가", italic));
    EXPECT_NE(regular.alpha, heavy.alpha);
    EXPECT_NE(regular.alpha, italic.alpha);
    (void)bold;
    // Hangul in a Latin face comes from NanumGothic.
    LogFont arial;
    arial.lfFaceName = "Arial";
    arial.lfHeight = -21;
    TextCoverage hangul;
    ASSERT_TRUE(RasterizeText(arial, "가", hangul));
    int ink = 0;
    for (uint8_t a : hangul.alpha) ink += a > 128;
    EXPECT_GT(ink, 20);
    // Hard edges on request.
    LogFont hard = f;
    hard.lfQuality = kNonAntialiasedQuality;
    TextCoverage mono;
    ASSERT_TRUE(RasterizeText(hard, "가", mono));
    for (uint8_t a : mono.alpha) ASSERT_TRUE(a == 0 || a == 255);
}

// A fingerprint of the pixels of a few texts in every family and style.
uint64_t SampleFingerprint() {
    uint64_t h = 1469598103934665603ull;
    const char* faces[] = {"굴림", "바탕", "Arial", "Times New Roman", "Courier New"};
    for (const char* face : faces)
        for (int style = 0; style < 4; ++style)
            for (uint8_t quality : {uint8_t(0), kNonAntialiasedQuality}) {
                LogFont f;
                f.lfFaceName = face;
                f.lfHeight = -PointsToPixels(11 + 5 * style);
                f.lfWeight = (style & 1) ? 700 : 400;
                f.lfItalic = (style & 2) ? 1 : 0;
                f.lfQuality = quality;
                TextCoverage c;
                if (!RasterizeText(f, "전광판 LED 12:34 Ag", c)) return 0;
                h = (h ^ uint64_t(c.width)) * 1099511628211ull;
                h = (h ^ uint64_t(c.height)) * 1099511628211ull;
                for (uint8_t a : c.alpha) h = (h ^ a) * 1099511628211ull;
            }
    return h;
}

// Run only as the child of the test below.
TEST(FontLayer, DISABLED_PrintFingerprint) {
    std::printf("fingerprint=%llu\n", static_cast<unsigned long long>(SampleFingerprint()));
}

std::string PackageVersion(const char* package) {
    const std::string command = std::string("dpkg-query -W -f='${Version}' ") + package + " 2>/dev/null";
    FILE* p = ::popen(command.c_str(), "r");
    std::string out;
    char buf[256];
    size_t n;
    while (p && (n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    if (p) ::pclose(p);
    return out;
}

TEST(FontLayer, SamePixelsUnderAHostileFontconfigAndFreetypeSetup) {
    const uint64_t here = SampleFingerprint();
    ASSERT_NE(here, 0u);
    // Arial aliased to DejaVu, subpixel rendering, no hinting, no
    // antialiasing, and another TrueType interpreter asked for.
    const auto dir = std::filesystem::temp_directory_path() / ("orvix_fc_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "fonts.conf") << R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <include ignore_missing="yes">/etc/fonts/fonts.conf</include>
  <match target="pattern"><test name="family"><string>Arial</string></test>
    <edit name="family" mode="assign" binding="strong"><string>DejaVu Sans</string></edit></match>
  <match target="pattern"><test name="family"><string>NanumGothic</string></test>
    <edit name="family" mode="prepend" binding="strong"><string>DejaVu Sans</string></edit></match>
  <match target="font">
    <edit name="rgba" mode="assign"><const>rgb</const></edit>
    <edit name="lcdfilter" mode="assign"><const>lcdlight</const></edit>
    <edit name="hinting" mode="assign"><bool>false</bool></edit>
    <edit name="antialias" mode="assign"><bool>false</bool></edit>
  </match>
</fontconfig>
)";
    const std::string command = "FONTCONFIG_FILE='" + (dir / "fonts.conf").string() +
                                "' FREETYPE_PROPERTIES='truetype:interpreter-version=35' "
                                "/proc/" + std::to_string(::getpid()) + "/exe "
                                "--gtest_also_run_disabled_tests --gtest_filter=FontLayer.DISABLED_PrintFingerprint";
    FILE* p = ::popen(command.c_str(), "r");
    std::string out;
    char buf[4096];
    size_t n;
    while (p && (n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    if (p) ::pclose(p);
    std::filesystem::remove_all(dir);
    const size_t at = out.find("fingerprint=");
    ASSERT_NE(at, std::string::npos) << out;
    EXPECT_EQ(std::stoull(out.substr(at + 12)), here);

    // The golden fingerprint holds for the font and FreeType packages it
    // was made with; other versions may draw other pixels.
    const char* kNanum = "20200506-1";
    const char* kLiberation = "1:1.07.4-11";
    const char* kFreetype = "2.12.1+dfsg-5+deb12u4";
    const std::string nanum = PackageVersion("fonts-nanum"), liberation = PackageVersion("fonts-liberation"),
                      freetype = PackageVersion("libfreetype6");
    if (nanum != kNanum || liberation != kLiberation || freetype != kFreetype)
        GTEST_SKIP() << "golden pixels were made with fonts-nanum " << kNanum << ", fonts-liberation " << kLiberation
                     << ", libfreetype6 " << kFreetype << "; installed: " << nanum << ", " << liberation << ", "
                     << freetype;
    EXPECT_EQ(here, 1675060811801345600ull);
}

TEST(FontLayer, TwoThreadsDrawWhatOneDraws) {
    const uint64_t alone = SampleFingerprint();
    uint64_t a = 0, b = 0;
    std::thread t1([&] { for (int i = 0; i < 3; ++i) a = SampleFingerprint(); });
    std::thread t2([&] { for (int i = 0; i < 3; ++i) b = SampleFingerprint(); });
    t1.join();
    t2.join();
    EXPECT_EQ(a, alone);
    EXPECT_EQ(b, alone);
}

}  // namespace
}  // namespace orvix
