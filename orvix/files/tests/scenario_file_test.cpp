#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>

#include "orvix/files/resource_source.h"
#include "orvix/files/scenario_file.h"
#include "orx_test_util.h"

namespace orvix {
namespace {

using test::MapResourceSource;
using test::TempFolder;

std::vector<uint8_t> Build(std::span<const ScenarioItem> items, IResourceSource& source,
                           ScenarioWriteReport* reportOut = nullptr, ScenarioBoardSize size = {192, 64, 32, 16, 4}) {
    std::vector<uint8_t> out;
    ScenarioWriteReport report;
    EXPECT_TRUE(BuildScenarioFile(items, size, source, out, report)) << report.error;
    if (reportOut) *reportOut = report;
    return out;
}

uint32_t U32At(const std::vector<uint8_t>& d, size_t at) {
    return d[at] | d[at + 1] << 8 | d[at + 2] << 16 | uint32_t(d[at + 3]) << 24;
}

TEST(ScenarioFileLayoutTest, EmptyScenarioIsExactly48Bytes) {
    MapResourceSource source;
    std::vector<uint8_t> file = Build({}, source, nullptr, {256, 32, 16, 16, 2});
    const uint8_t expected[48] = {
        0x4B, 0x4D, 0x8C, 0x00, 0x30, 0x00, 0x00, 0x00, 0x00, 0x01, 0x10, 0x00, 0x20, 0x00, 0x10, 0x00,
        0x64, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0, 0,
        'R', 'E', 'S', 'H', 0x20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(file.size(), 48u);
    EXPECT_EQ(0, std::memcmp(file.data(), expected, 48));
}

TEST(ScenarioFileLayoutTest, OneWaitItemPutsTheTableAt32WithoutPadding) {
    ScenarioItem wait;
    wait.type = ITEM_WAIT;
    wait.subCount = 1;
    wait.waitAmount = 3;
    MapResourceSource source;
    std::vector<uint8_t> file = Build(std::span(&wait, 1), source);
    ASSERT_EQ(file.size(), 48u);
    EXPECT_EQ(0, std::memcmp(file.data() + 32, "RESH", 4));
    EXPECT_EQ(U32At(file, 36), 32u);
}

TEST(ScenarioFileLayoutTest, ResourcesFollowItemOrderWithDuplicatesAndEmptyEntriesForMissingFiles) {
    std::vector<ScenarioItem> items(5);
    for (auto& it : items) it.subCount = 1;
    items[0].type = ITEM_TEXT;  // background picture first
    items[0].textBlock.hasBackImage = 1;
    items[0].images.push_back(test::Entry(1, "/x/back.bmp", "back.bmp"));
    items[1].type = ITEM_IMAGE;
    items[1].images.push_back(test::Entry(1, "/x/same.bmp", "same.bmp"));
    items[2].type = ITEM_IMAGE;
    items[2].images.push_back(test::Entry(1, "/x/same.bmp", "same.bmp"));
    items[3].type = ITEM_ANIMATION;  // missing
    items[3].images.push_back(test::Entry(0, "/x/gone.gif", "gone.gif"));
    items[4].type = ITEM_MOVIE;
    items[4].tail.moviePath = "/x/m.kmv";
    items[4].tail.repeatCount = 300;  // stored as a byte

    MapResourceSource source;
    // Packed 24-bit bitmaps of their sizes: 40-byte header, rows of 4-byte steps.
    auto dib = [](uint8_t w, uint8_t h, uint8_t fill) {
        const size_t stride = (w * 3u + 3) / 4 * 4;
        std::vector<uint8_t> d(40 + stride * h, fill);
        std::fill_n(d.begin(), 40, 0);
        d[0] = 40, d[4] = w, d[8] = h, d[12] = 1, d[14] = 24;
        return d;
    };
    source.files["/x/back.bmp"] = {2, 1, dib(2, 1, 0xB1)};
    source.files["/x/same.bmp"] = {3, 3, dib(3, 3, 0x5A)};
    // A movie not quite of its kind is stored as read and reported.
    source.files["/x/m.kmv"] = {0, 0, std::vector<uint8_t>(9, 0x33), true};
    ScenarioWriteReport report;
    std::vector<uint8_t> file = Build(items, source, &report);
    EXPECT_EQ(report.notEmbedded, std::vector<std::string>{"/x/gone.gif"});
    EXPECT_EQ(report.keptUnchecked, std::vector<std::string>{"/x/m.kmv"});

    ParsedScenario parsed;
    std::string error;
    ASSERT_EQ(ParseScenarioFile(file, parsed, error), READ_OK) << error;
    ASSERT_EQ(parsed.keys.size(), 5u);
    EXPECT_EQ(parsed.items[0].images[0].code, 0);
    EXPECT_EQ(parsed.items[1].images[0].code, 1);
    EXPECT_EQ(parsed.items[2].images[0].code, 2);
    EXPECT_EQ(parsed.items[4].tail.repeatCount, 300u & 0xFF);
    // Both uses of the same file are stored.
    EXPECT_TRUE(parsed.resources[1].present);
    EXPECT_TRUE(parsed.resources[2].present);
    EXPECT_EQ(parsed.resources[1].header.dataSize, 40u + 12 * 3);
    // The missing animation stores nothing: its slot keeps 0. The movie
    // after it is still in its own slot.
    EXPECT_FALSE(parsed.resources[3].present);
    size_t table = 0;
    while (std::memcmp(file.data() + table, "RESH", 4) != 0) table += 16;
    auto slot = [&](size_t i) {
        const uint8_t* p = file.data() + table + 16 + 4 * i;
        return uint32_t(p[0] | p[1] << 8 | p[2] << 16 | p[3] << 24);
    };
    EXPECT_EQ(slot(3), 0u);
    EXPECT_NE(slot(4), 0u);
    EXPECT_TRUE(parsed.resources[4].present);
    EXPECT_EQ(parsed.resources[4].header.kind, RESOURCE_KIND_MOVIE);
    EXPECT_EQ(parsed.resources[0].header.timing, 1);
    EXPECT_EQ(parsed.resources[0].header.bytesPerRow, 2);
    EXPECT_EQ(parsed.resources[0].header.format, 4);
    for (const auto& r : parsed.resources) EXPECT_EQ(r.dataOffset % 16, 0u);
}

// Every item type through writer and reader gives the same record back,
// apart from what the format cannot hold.
TEST(ScenarioFileReadTest, ImageFormatsNoBoardHasReadAsRgy) {
    // The display engine sizes its buffers by the format a file brings;
    // Mono (1) is a board format and stays Mono.
    MapResourceSource source;
    for (uint16_t format : {0, 3, 12, 0xFFFF}) {
        std::vector<uint8_t> file = Build({}, source, nullptr, {256, 32, 16, 16, format});
        ParsedScenario parsed;
        std::string error;
        ASSERT_EQ(ParseScenarioFile(file, parsed, error), READ_OK) << format << " " << error;
        EXPECT_EQ(parsed.imageFormat, 2) << format;
    }
    for (uint16_t format : {1, 2, 4, 8, 9, 10, 11, 16, 32}) {
        std::vector<uint8_t> file = Build({}, source, nullptr, {256, 32, 16, 16, format});
        ParsedScenario parsed;
        std::string error;
        ASSERT_EQ(ParseScenarioFile(file, parsed, error), READ_OK) << format << " " << error;
        EXPECT_EQ(parsed.imageFormat, format);
    }
}

TEST(ScenarioFileRoundTripTest, AllItemTypesComeBackEqual) {
    TempFolder dir;
    std::vector<ScenarioItem> items = test::MakeAllItemTypes(dir.path());
    ASSERT_EQ(items.size(), 24u);
    MapResourceSource source;
    ScenarioWriteReport report;
    std::vector<uint8_t> file = Build(items, source, &report);

    ParsedScenario parsed;
    std::string error;
    ASSERT_EQ(ParseScenarioFile(file, parsed, error), READ_OK) << error;
    EXPECT_EQ(parsed.panelX, 192);
    EXPECT_EQ(parsed.panelY, 64);
    EXPECT_EQ(parsed.moduleX, 32);
    EXPECT_EQ(parsed.moduleY, 16);
    EXPECT_EQ(parsed.imageFormat, 4);
    ASSERT_EQ(parsed.items.size(), items.size());

    std::vector<ScenarioItem> expected = items;
    uint16_t resource = 0;
    for (ScenarioItem& it : expected) {
        switch (it.type) {
        case ITEM_IMAGE:
        case ITEM_ANIMATION:
            it.images[0].code = resource++;  // the record carries the resource index
            break;
        case ITEM_TEXT:
            it.images[0].code = resource++;
            break;
        case ITEM_MOVIE:
            ++resource;
            break;
        case ITEM_BUILTIN_IMAGE:
            it.images[0].value &= 0xFFFF;  // the colour word is 16 bits
            break;
        case ITEM_CHAR_LINE:
            for (auto& e : it.images) {  // 6-bit colours
                e.value = UnpackColour6(PackColour6(e.value));
                e.value2 = UnpackColour6(PackColour6(e.value2));
            }
            break;
        default:
            break;
        }
    }
    for (size_t i = 0; i < items.size(); ++i)
        EXPECT_TRUE(parsed.items[i] == expected[i]) << "item " << i << " type " << items[i].type;
    EXPECT_EQ(parsed.items[1].images[0].value, 0x0000C0u);  // pure red comes back as C0
}

TEST(ScenarioFileRoundTripTest, UnknownItemTypeKeepsItsHeaderOnly) {
    ScenarioItem odd;
    odd.type = 0x7777;
    odd.subCount = 9;
    MapResourceSource source;
    std::vector<uint8_t> file = Build(std::span(&odd, 1), source);
    EXPECT_EQ(file.size(), 48u);
    ParsedScenario parsed;
    std::string error;
    ASSERT_EQ(ParseScenarioFile(file, parsed, error), READ_OK);
    ASSERT_EQ(parsed.items.size(), 1u);
    EXPECT_EQ(parsed.items[0].type, 0x7777);
    EXPECT_EQ(parsed.items[0].subCount, 9);
}

TEST(ScenarioFileWriteTest, LongNamesAreReportedAndTooManyItemsRefused) {
    ScenarioItem image;
    image.type = ITEM_IMAGE;
    image.subCount = 1;
    image.images.push_back(test::Entry(1, "/" + std::string(199, 'd'), std::string(130, 'n')));
    MapResourceSource source;
    ScenarioWriteReport report;
    std::vector<uint8_t> file = Build(std::span(&image, 1), source, &report);
    EXPECT_EQ(report.cutNames.size(), 2u);
    ParsedScenario parsed;
    std::string error;
    ASSERT_EQ(ParseScenarioFile(file, parsed, error), READ_OK);
    EXPECT_EQ(parsed.items[0].images[0].path, image.images[0].path.substr(0, 127));

    std::vector<ScenarioItem> many(70000);
    for (auto& it : many) it.type = ITEM_WAIT;
    std::vector<uint8_t> out{1, 2, 3};
    EXPECT_FALSE(BuildScenarioFile(many, {}, source, out, report));
    EXPECT_FALSE(report.ok);
    EXPECT_TRUE(out.empty());
    EXPECT_NE(report.error.find("65535"), std::string::npos);
}

// The file source: kinds checked by content, kind independent of the name;
// a movie or animation not quite of its kind is kept and marked.
TEST(FileResourceSourceTest, RawKindsNeedTheirSignatureAndPictureMarksStayPictures) {
    TempFolder dir;
    ASSERT_EQ(test::RunPeer("pictures '" + dir.path() + "'").exitCode, 0);
    const uint8_t gif[] = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0};
    const uint8_t movie[] = {'k', 'm', 'v', 1, 12, 0, 0, 0, 9, 9, 9, 9};
    const uint8_t secret[] = {'s', 'e', 'c', 'r', 'e', 't', '\n', 0, 0, 0};
    // The movie header's length field one byte short of the file, as the
    // movie dialog refuses it.
    const uint8_t shortMovie[] = {'k', 'm', 'v', 1, 11, 0, 0, 0, 9, 9, 9, 9};
    test::WriteBytes(dir / "a.gif", gif);
    test::WriteBytes(dir / "m.kmv", movie);
    test::WriteBytes(dir / "short.kmv", shortMovie);
    test::WriteBytes(dir / "secret.txt", secret);
    std::filesystem::copy_file(dir / "p24.bmp", dir / "pic.bmp#");

    FileResourceSource source;
    EmbeddedResource res;
    EXPECT_TRUE(source.Load({dir / "a.gif", ResourceKind::Animation, 0}, res));
    EXPECT_EQ(res.data.size(), sizeof gif);
    EXPECT_TRUE(source.Load({dir / "m.kmv", ResourceKind::Movie, 0}, res));
    EXPECT_FALSE(source.Load({dir / "secret.txt", ResourceKind::Animation, 0}, res));
    EXPECT_FALSE(source.Load({dir / "secret.txt", ResourceKind::Movie, 0}, res));
    EXPECT_FALSE(source.Load({dir / "a.gif", ResourceKind::Movie, 0}, res));
    EXPECT_FALSE(res.unchecked);
    // Bytes that are a movie or a picture but not quite of their kind are
    // kept as read and marked; anything else stays out.
    ASSERT_TRUE(source.Load({dir / "short.kmv", ResourceKind::Movie, 0}, res));
    EXPECT_EQ(res.data.size(), sizeof shortMovie);
    EXPECT_TRUE(res.unchecked);
    ASSERT_TRUE(source.Load({dir / "p24.bmp", ResourceKind::Animation, 0}, res));
    EXPECT_EQ(res.data, test::ReadBytes(dir / "p24.bmp"));
    EXPECT_TRUE(res.unchecked);
    EXPECT_FALSE(source.Load({dir / "secret.txt", ResourceKind::Picture, 0}, res));
    EXPECT_FALSE(source.Load({dir / "missing.bmp", ResourceKind::Picture, 0}, res));

    // A picture whose name ends in "#" is loaded as a picture: a DIB.
    ASSERT_TRUE(source.Load({dir / "pic.bmp#", ResourceKind::Picture, 0}, res));
    EXPECT_EQ(res.width, 13);
    EXPECT_EQ(res.height, 7);
    ASSERT_GE(res.data.size(), 40u);
    EXPECT_EQ(res.data[0], 40);

    // A ".kif" is stored as it is, with the size of the picture inside.
    std::vector<uint8_t> kif = test::ReadBytes(dir / "p.kif");
    ASSERT_TRUE(source.Load({dir / "p.kif", ResourceKind::Picture, 0}, res));
    EXPECT_EQ(res.data, kif);
    EXPECT_EQ(res.width, 13);
    EXPECT_EQ(res.height, 7);
    // A ".kif" that does not unpack counts as missing, like any other file.
    test::WriteBytes(dir / "bad.KIF", secret);
    EXPECT_FALSE(source.Load({dir / "bad.KIF", ResourceKind::Picture, 0}, res));
}

}  // namespace
}  // namespace orvix
