// Open, insert and save through the document's file I/O: row texts,
// extraction of embedded files, damaged and hostile files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <tuple>
#include <optional>
#include <random>

#include "orvix/model/scenario_document.h"
#include "orvix/model/temp_folder.h"
#include "orvix/model/testing/fake_services.h"
#include "orvix/files/item_row_text.h"
#include "orvix/files/resource_source.h"
#include "orvix/files/scenario_file_io.h"
#include "platform/file_io.h"
#include "orx_test_util.h"
#include "platform/picture.h"
#include "platform/program_paths.h"
#include "platform/temp_files.h"
#include "platform/testing/child_peak.h"
#include "platform/testing/flush_counter.h"
#include "platform/testing/recording_ui.h"
#include "platform/text_encoding.h"
#include "resources/orvix_resources.h"

namespace orvix {
namespace {

using test::FakeItemList;
using test::MapResourceSource;
using test::RecordingUi;
using test::TempFolder;

class ResourcesOn : public ::testing::Test {
protected:
    void SetUp() override { UseBuiltinResources(OrvixBuiltinResources()); }
};

// ------------------------------------------------------------- row texts

class RowTextTest : public ResourcesOn {};

TEST_F(RowTextTest, DescriptionsOfEveryTypeFollowTheTable) {
    TempFolder dir;
    std::vector<ScenarioItem> items = test::MakeAllItemTypes(dir.path());
    RowTextContext ctx;
    ctx.effectName = [](int n) { return n == 101 ? std::string("Spray") : std::string("?"); };
    ctx.packageExists = [](const std::string&) { return false; };
    ctx.departColumnNames = {"부서명", "목표일", "달성일", "달성률", "달성예정일", "시작일"};

    struct Want {
        uint16_t type;
        const char* name;
        std::string description;
    };
    const Want want[] = {
        {ITEM_IMAGE, " 이미지", "p24.bmp"},
        {ITEM_CHAR_LINE, " 텍스트", "가AB"},
        {ITEM_BUILTIN_IMAGE, "내장이미지", "Embed File Not Found - Type:74565, Code:17"},
        {ITEM_COLOR, " 색", "채움색 : 빨강"},
        {ITEM_REGION, " 영역", "2,1 ~ 3,1"},
        {ITEM_WAIT, " 대기시간", "5분"},
        {ITEM_EFFECT, " 효과", "Spray"},
        {ITEM_TEXT, " 텍스트", "<BKIMAGE> ; Hello"},
        {ITEM_RTF, " 텍스트", "notice.rtf"},
        {ITEM_ANIMATION, " 애니메이션", "anim.gif"},
        {ITEM_CLOCK, " 시간표시", "크기:3, 종류:3, 10초, 빨강"},
        {ITEM_REGION_EFFECT, " 영역효과", "5, 6, 7, 8"},
        {ITEM_TIME_SCHEDULE, " 일정", "오후 1:30"},
        {ITEM_TAB, " TAB", "Local Tab Position"},
        {ITEM_EXTERNAL_INFO, "외부정보", "습도표시1 - 크기:2, 노랑"},
        {ITEM_NO_ACCIDENT, " 무재해", "달성률"},
        {ITEM_DDAY, " D-DAY", "달성예정일 : 2024. 01. 15"},
        {ITEM_DEPT_NO_ACCIDENT, "부서별무재해", "부서5 - 달성률"},
        {ITEM_MOVIE, "동영상", "clip.kmv - 반복횟수:7"},
        {ITEM_BRIGHTNESS, " LED밝기", "밝기:80, 오전 7:05"},
        {ITEM_KEY_ID, "SID", "OUT_KID : -559038737"},
        {ITEM_DATE_SCHEDULE, "DTable", "2024년 1월 1일 ~ 2024년 12월 31일"},
        {ITEM_ANNUAL_SCHEDULE, "Annual", "2024.1 ~ 2024.12"},
        {ITEM_EXTERNAL_OUTPUT, "외부출력", "com3 200"},
    };
    ASSERT_EQ(items.size(), std::size(want));
    for (size_t i = 0; i < items.size(); ++i) {
        ASSERT_EQ(items[i].type, want[i].type);
        ItemRowText row = BuildItemRowText(items[i], ctx);
        EXPECT_EQ(row.typeName, want[i].name) << "type " << want[i].type;
        EXPECT_EQ(row.description, want[i].description) << "type " << want[i].type;
    }
}

TEST_F(RowTextTest, EdgeCasesOfTimesColoursAndReaders) {
    RowTextContext ctx;
    ctx.korean = false;  // the English words; the Korean ones have a test of their own
    ScenarioItem it;
    it.type = ITEM_TIME_SCHEDULE;
    const std::pair<int, const char*> times[] = {
        {0, "AM 12:00"}, {1159, "AM 11:59"}, {1200, "PM 12:00"}, {1305, "PM 1:05"}, {2359, "PM 11:59"}};
    for (auto [t, text] : times) {
        it.hourly.startTime = static_cast<int16_t>(t);
        EXPECT_EQ(BuildItemRowText(it, ctx).description, text);
    }
    it = {};
    it.type = ITEM_WAIT;
    it.waitAmount = 1500;
    it.waitUnit = 1;
    EXPECT_EQ(BuildItemRowText(it, ctx).description, "1500 ms");
    it.waitUnit = 0;
    EXPECT_EQ(BuildItemRowText(it, ctx).description, "1500 sec");
    it.waitUnit = 9;
    EXPECT_EQ(BuildItemRowText(it, ctx).description, "1500 min");

    it = {};
    it.type = ITEM_COLOR;
    it.color = ItemColor::FromRgb(1, 2, 3);  // none of the eight
    EXPECT_EQ(BuildItemRowText(it, ctx).description, "Fill Color : ");

    it = {};
    it.type = ITEM_DDAY;
    it.dday.targetDate = 250101;
    EXPECT_EQ(BuildItemRowText(it, ctx).description, "Arrange : 2025. 01. 01");
    ctx.place = RowTextPlace::Print;
    EXPECT_EQ(BuildItemRowText(it, ctx).description, "Arrange : 2025. 01. 01");
    ctx.place = RowTextPlace::Insert;
    EXPECT_EQ(BuildItemRowText(it, ctx).description, "Arrange : 2025. 01. 01.");
    ctx.place = RowTextPlace::Open;

    // Module size from the file that was read.
    it = {};
    it.type = ITEM_REGION;
    it.region = {64, 32, 64, 32};
    ctx.moduleX = 32;
    ctx.moduleY = 16;
    EXPECT_EQ(BuildItemRowText(it, ctx).description, "3,3 ~ 4,4");

    it = {};
    it.type = ITEM_BUILTIN_IMAGE;
    ImageFileEntry e = test::Entry(3, "x", "arrows.kep");
    e.value = 9;
    e.code = 4;
    it.images.push_back(e);
    ctx.imagePackageDir = "/pk/";
    ctx.packageExists = [](const std::string& p) { return p == "/pk/arrows.kep"; };
    EXPECT_EQ(BuildItemRowText(it, ctx).description, "arrows.kep - Type:9, Code:4");

    it = {};
    it.type = ITEM_RTF;
    it.textBlock.text = "/home/u/docs/a.rtf";
    EXPECT_EQ(BuildItemRowText(it, ctx).description, "a.rtf");
    it.textBlock.text = "plain.rtf";
    EXPECT_EQ(BuildItemRowText(it, ctx).description, "plain.rtf");

    // A zero character code in a character line does not end the text.
    it = {};
    it.type = ITEM_CHAR_LINE;
    for (uint16_t code : {0x41, 0x00, 0x43, 0x42}) {
        ImageFileEntry c;
        c.code = code;
        it.images.push_back(c);
    }
    it.subCount = 4;
    EXPECT_EQ(BuildItemRowText(it, ctx).description, "ACB");

    it = {};
    it.type = 0x1234;
    EXPECT_EQ(BuildItemRowText(it, ctx).typeName, "0x1234");
}

// ------------------------------------------------- open, insert and save

class ScenarioIoTest : public ResourcesOn {
protected:
    void SetUp() override {
        ResourcesOn::SetUp();
        ASSERT_EQ(test::RunPeer("pictures '" + src.path() + "'").exitCode, 0);
        settings.PANELX = 64;
        settings.PANELY = 32;
    }

    // The reader and writer of a copy of the program whose own temporary
    // folder is `own` (default: the shared one itself) inside `shared`
    // (default: "temp" of the test's data folder).
    ScenarioFileIo MakeIo(const std::string& own = {}, const std::string& shared = {}) {
        ScenarioFileEnvironment env;
        env.settings = &settings;
        env.tempFolder = own.empty() ? data / "temp" : own;
        env.sharedTempFolder = shared.empty() ? data / "temp" : shared;
        env.language = [] { return 1; };
        return ScenarioFileIo(env);
    }

    // A document that opens and inserts through the scenario reader, with
    // its own items and rows.
    struct Document {
        explicit Document(ScenarioIoTest& test, const std::string& own = {}, const std::string& shared = {})
            : io(test.MakeIo(own, shared)) {
            doc.SetFileIo(&io);
            doc.SetItemList(&list);
        }
        std::vector<ScenarioItem> items;
        FakeItemList list;
        ScenarioFileIo io;
        ScenarioDocumentCore doc{items};
    };

    // A scenario "show.orx" of two pictures and a movie, saved while their
    // files exist.
    std::string SaveShow() {
        const uint8_t movie[] = {'k', 'm', 'v', 1, 12, 0, 0, 0, 1, 2, 3, 4};
        test::WriteBytes(src / "clip.kmv", movie);
        std::vector<ScenarioItem> items(3);
        items[0].type = items[1].type = ITEM_IMAGE;
        items[0].subCount = items[1].subCount = items[2].subCount = 1;
        items[0].images.push_back(test::Entry(1, src / "p24.bmp", "p24.bmp"));
        items[1].images.push_back(test::Entry(1, src / "p.jpg", "p.jpg"));
        items[2].type = ITEM_MOVIE;
        items[2].tail.moviePath = src / "clip.kmv";
        items[2].tail.movieName = "clip.kmv";
        items[2].tail.repeatCount = 2;
        settings.PANELX = 192;
        settings.PANELY = 64;
        settings.MODULEX = 32;
        settings.IMAGEFORMAT = 8;
        ScenarioFileIo io = MakeIo();
        std::vector<uint8_t> file;
        EXPECT_TRUE(io.WriteScenarioFile(items, file));
        std::string path = data / "show.orx";
        test::WriteBytes(path, file);
        return path;
    }

    // Two wait items with their rows "a" and "b".
    static void TwoWaits(std::vector<ScenarioItem>& items, FakeItemList& list) {
        items.assign(2, ScenarioItem{});
        items[0].type = items[1].type = ITEM_WAIT;
        list.InsertRow("w", "a", ITEM_WAIT, 0);
        list.InsertRow("w", "b", ITEM_WAIT, 1);
    }

    TempFolder src, data;
    EditorSettings settings;
    RecordingUi ui;
};

TEST_F(ScenarioIoTest, OpenWithOriginalsPresentWritesNothingAndKeepsPaths) {
    std::string path = SaveShow();
    settings = EditorSettings{};
    std::vector<ScenarioItem> items(2);
    FakeItemList list;
    list.InsertRow("old", "", 16, 0);
    ScenarioFileIo io = MakeIo();
    ASSERT_EQ(io.ReadScenarioFile(test::ReadBytes(path), path, items, &list), 0);
    ASSERT_EQ(items.size(), 3u);
    ASSERT_EQ(list.rows.size(), 3u);
    EXPECT_EQ(items[0].images[0].path, src / "p24.bmp");
    EXPECT_EQ(items[2].tail.moviePath, src / "clip.kmv");
    EXPECT_TRUE(io.LastExtraction().written.empty());
    EXPECT_FALSE(std::filesystem::exists(data / "temp"));
    EXPECT_EQ(list.rows[1].description, "p.jpg");
    EXPECT_EQ(list.rows[2].description, "clip.kmv - 반복횟수:2");
    EXPECT_EQ(list.rows[2].itemType, ITEM_MOVIE);
    EXPECT_EQ(settings.PANELX, 192);
    EXPECT_EQ(settings.PANELY, 64);
    EXPECT_EQ(settings.MODULEX, 32);
    EXPECT_EQ(settings.MODULEY, 16);
    EXPECT_EQ(settings.IMAGEFORMAT, 8);
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(ScenarioIoTest, OpenElsewhereExtractsCopiesAndReopeningReusesTheNames) {
    std::string path = SaveShow();
    std::filesystem::remove(src / "p24.bmp");
    std::filesystem::remove(src / "p.jpg");
    std::filesystem::remove(src / "clip.kmv");
    std::vector<ScenarioItem> items;
    FakeItemList list;
    ScenarioFileIo io = MakeIo();
    for (int pass = 0; pass < 2; ++pass) {
        // The copies are throw-away files: nothing of them is flushed.
        test::FlushCounter flushes;
        ASSERT_EQ(io.ReadScenarioFile(test::ReadBytes(path), path, items, &list), 0);
        EXPECT_EQ(flushes.Total(), 0);
        std::vector<std::string> want = {data / "temp/show0.bmp", data / "temp/show1.bmp",
                                         data / "temp/show2.kmv"};
        EXPECT_EQ(io.LastExtraction().written, want);
        EXPECT_EQ(items[0].images[0].path, want[0]);
        EXPECT_EQ(items[0].images[0].name, "show0.bmp");
        EXPECT_EQ(items[1].images[0].path, want[1]);  // a missing JPEG comes back as a BMP
        EXPECT_EQ(items[2].tail.moviePath, want[2]);
        EXPECT_EQ(items[2].tail.movieName, "show2.kmv");
        EXPECT_EQ(items[2].tail.repeatCount, 2u);
        EXPECT_EQ(list.rows[0].description, "show0.bmp");
        EXPECT_EQ(list.rows.size(), 3u);
    }
    size_t files = 0;
    for (auto& f : std::filesystem::directory_iterator(data / "temp")) files += f.is_regular_file();
    EXPECT_EQ(files, 3u);
    // The copies are real pictures: a BMP file around the stored DIB.
    Picture p;
    ASSERT_TRUE(p.Load(data / "temp/show0.bmp"));
    EXPECT_EQ(p.Width(), 13u);
}

TEST_F(ScenarioIoTest, InsertPlacesItemsAtTheRowAndNeverOverwrites) {
    std::string path = SaveShow();
    std::filesystem::remove(src / "p24.bmp");
    std::filesystem::remove(src / "p.jpg");
    std::vector<ScenarioItem> items;
    FakeItemList list;
    TwoWaits(items, list);
    ScenarioFileIo io = MakeIo();
    ASSERT_EQ(io.InsertScenarioFile(test::ReadBytes(path), path, items, &list, 1), READ_OK);
    EXPECT_EQ(io.LastExtraction().written,
              (std::vector<std::string>{data / "temp/show.bmp", data / "temp/show0.bmp"}));
    std::vector<uint8_t> first = test::ReadBytes(data / "temp/show.bmp");
    ASSERT_EQ(io.InsertScenarioFile(test::ReadBytes(path), path, items, &list, 0), READ_OK);
    EXPECT_EQ(io.LastExtraction().written,
              (std::vector<std::string>{data / "temp/show1.bmp", data / "temp/show2.bmp"}));
    EXPECT_EQ(test::ReadBytes(data / "temp/show.bmp"), first);

    ASSERT_EQ(items.size(), 8u);
    ASSERT_EQ(list.rows.size(), 8u);
    const uint16_t order[] = {ITEM_IMAGE, ITEM_IMAGE, ITEM_MOVIE, ITEM_WAIT,
                              ITEM_IMAGE, ITEM_IMAGE, ITEM_MOVIE, ITEM_WAIT};
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(items[i].type, order[i]) << i;
        EXPECT_EQ(list.rows[i].itemType, order[i]) << i;
    }
    EXPECT_EQ(items[0].images[0].name, "show1.bmp");
    EXPECT_EQ(items[4].images[0].name, "show.bmp");
    EXPECT_EQ(list.rows[3].description, "a");
}

TEST_F(ScenarioIoTest, SaveReportsFilesItCouldNotEmbedAndKeepsTheOldFileOnFailure) {
    std::string path = SaveShow();
    std::vector<uint8_t> before = test::ReadBytes(path);
    std::vector<ScenarioItem> items(2);
    items[0].type = ITEM_ANIMATION;
    items[0].subCount = 1;
    items[0].images.push_back(test::Entry(0, src / "p24.bmp", "p24.bmp"));  // a picture, not a GIF
    items[1].type = ITEM_MOVIE;
    items[1].subCount = 1;
    items[1].tail.moviePath = src / "gone.kmv";

    ScenarioDocumentCore doc(items);
    ScenarioFileIo io = MakeIo();
    doc.SetFileIo(&io);
    ASSERT_TRUE(doc.SaveDocument(data / "new.orx"));
    // One warning names both: the picture kept as read, the movie missing.
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].text.find("p24.bmp"), std::string::npos);
    EXPECT_NE(ui.messages[0].text.find("gone.kmv"), std::string::npos);
    EXPECT_EQ(io.LastWrite().keptUnchecked.size(), 1u);
    EXPECT_EQ(io.LastWrite().notEmbedded.size(), 1u);

    std::vector<ScenarioItem> many(70000);
    for (auto& it : many) it.type = ITEM_WAIT;
    ScenarioDocumentCore big(many);
    big.SetFileIo(&io);
    EXPECT_FALSE(big.SaveDocument(path));
    EXPECT_EQ(test::ReadBytes(path), before);
    // One message: the failed save with its reason.
    ASSERT_EQ(ui.messages.size(), 2u);
    EXPECT_NE(ui.messages[1].text.find("65535"), std::string::npos);
    EXPECT_EQ(ui.messages[1].text.rfind(path, 0), 0u);
}

// Open and Insert of 1 GB scenario files (sparse: no disk) whose length
// words claim the rest of the file: refused with the reason, or opened,
// without reading what the words claim. Each runs in a child, measured by
// its peak memory; a claim four times the bound is enough to show one read
// whole, and a file no larger keeps the test quick on a busy machine.
TEST_F(ScenarioIoTest, LengthWordsClaimingGigabytesTakeLittleMemory) {
    constexpr uint64_t kSize = uint64_t(1) << 30;
    const std::string movie = src / "long.kmv";
    auto sized = [](std::vector<uint8_t> head, uint64_t size) {
        for (int i = 0; i < 4; ++i) head[4 + i] = uint8_t(size >> (8 * i));
        return head;
    };
    auto u32At = [](std::vector<uint8_t>& d, size_t at, uint64_t v) {
        for (int i = 0; i < 4; ++i) d[at + i] = uint8_t(v >> (8 * i));
    };
    // One item of `type` saved as the program saves it.
    auto saved = [&](ScenarioItem item) {
        std::vector<uint8_t> file;
        MapResourceSource source;
        source.files[movie] = {0, 0, {'k', 'm', 'v', 1}};
        ScenarioWriteReport report;
        EXPECT_TRUE(BuildScenarioFile(std::vector<ScenarioItem>{item}, {64, 32, 16, 16, 2}, source, file, report));
        return file;
    };
    ScenarioItem text;
    text.type = ITEM_TEXT;
    text.subCount = 1;
    text.textBlock.text = "hi";
    ScenarioItem film;
    film.type = ITEM_MOVIE;
    film.subCount = 1;
    film.tail.moviePath = movie;
    film.tail.movieName = "long.kmv";

    // The text's length word (after the file header, the block and the
    // item header) claims every byte after it.
    std::vector<uint8_t> claimingText = sized(saved(text), kSize);
    u32At(claimingText, 28, kSize - 32);
    // The movie's data run from its header to the end of the file; its
    // original is where the item says, so nothing is copied out.
    std::vector<uint8_t> claimingMovie = sized(saved(film), kSize);
    const size_t movieHeader = claimingMovie.size() - 16 - 16;  // header, then four padded bytes
    u32At(claimingMovie, movieHeader + 12, kSize - movieHeader - 16);
    claimingMovie.resize(movieHeader + 16);
    test::WriteBytes(movie, std::vector<uint8_t>{'k', 'm', 'v', 1});

    ScenarioRefusal trailing, cutShort;
    trailing.fault = ScenarioFault::TrailingBytes;
    cutShort.fault = ScenarioFault::ItemCutShort;
    cutShort.item = 1;
    const struct Case {
        const char* name;
        std::vector<uint8_t> head;  // then zeros to 1 GB
        std::optional<ScenarioRefusal> refusal;
    } cases[] = {
        {"bytes after the last embedded file", sized(test::ReadBytes(SaveShow()), kSize), trailing},
        {"a text whose length claims the rest", claimingText, cutShort},
        {"a movie whose length claims the rest", claimingMovie, std::nullopt},
    };
    const std::string path = data / "big.orx";
    for (const Case& c : cases) {
        test::WriteBytes(path, c.head);
        std::filesystem::resize_file(path, kSize);
        for (bool insert : {false, true}) {
            const orvix::test::ChildPeak peak = orvix::test::ChildPeakGrowth([&] {
                Document d(*this);
                bool refused;
                if (insert) {
                    refused = d.doc.InsertScenarioFile(path, 0) != 0;
                } else {
                    d.doc.RecordPendingOpen(path);
                    refused = d.doc.RunInitialUpdate() == ScenarioDocumentCore::LoadResult::Failed;
                }
                if (!c.refusal) return !refused && d.items.size() == 1 && ui.messages.empty() ? 0 : 1;
                const bool said = ui.messages.size() == 1 &&
                                  ui.messages[0].text == path + "\n" + ScenarioRefusalText(*c.refusal);
                return refused && said && d.items.empty() ? 0 : 1;
            });
            EXPECT_TRUE(peak.Succeeded()) << c.name << " " << insert;
            EXPECT_LT(peak.growthKb, 256 * 1024) << c.name << " " << insert;  // KiB
        }
    }
    std::filesystem::remove(path);
}

// An embedded movie whose original is missing is copied out piece by
// piece: the copy is whole, and the reader never holds it.
TEST_F(ScenarioIoTest, EmbeddedFilesAreCopiedOutInPieces) {
    constexpr uint64_t kMovie = uint64_t(160) << 20;
    ScenarioItem film;
    film.type = ITEM_MOVIE;
    film.subCount = 1;
    film.tail.moviePath = "/nowhere/long.kmv";
    film.tail.movieName = "long.kmv";
    MapResourceSource source;
    source.files[film.tail.moviePath] = {0, 0, {'k', 'm', 'v', 1}};
    std::vector<uint8_t> file;
    ScenarioWriteReport report;
    ASSERT_TRUE(BuildScenarioFile(std::vector<ScenarioItem>{film}, {64, 32, 16, 16, 2}, source, file, report));
    // The movie's four bytes become 160 MB: its data size and the file's
    // length word say so, the rest is a hole of zeros.
    const size_t header = file.size() - 32;
    const uint64_t total = header + 16 + kMovie;
    for (int i = 0; i < 4; ++i) {
        file[header + 12 + i] = uint8_t(kMovie >> (8 * i));
        file[4 + i] = uint8_t(total >> (8 * i));
    }
    file.resize(header + 20);
    const std::string path = data / "film.orx";
    test::WriteBytes(path, file);
    std::filesystem::resize_file(path, total);
    const orvix::test::ChildPeak peak = orvix::test::ChildPeakGrowth([&] {
        Document d(*this);
        d.doc.RecordPendingOpen(path);
        const bool opened = d.doc.RunInitialUpdate() == ScenarioDocumentCore::LoadResult::Loaded;
        return opened && d.io.LastExtraction().written.size() == 1 ? 0 : 1;
    });
    EXPECT_TRUE(peak.Succeeded()) << peak.status;
    EXPECT_LT(peak.growthKb, 128 * 1024);  // KiB, below the movie's 160 MB
    // The copy holds the movie's bytes: its four, then the zeros.
    const std::string copy = data / "temp/film0.kmv";
    ASSERT_EQ(std::filesystem::file_size(copy), kMovie);
    std::FILE* f = std::fopen(copy.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    uint8_t head[4] = {};
    EXPECT_EQ(std::fread(head, 1, 4, f), 4u);
    std::fclose(f);
    EXPECT_EQ(std::vector<uint8_t>(head, head + 4), (std::vector<uint8_t>{'k', 'm', 'v', 1}));
    std::filesystem::remove(copy);
}

// Every kind of embedded file, stored as another writer may store it (short
// palettes, resolution fields, a movie without the movie mark, an animated
// cursor): opened or inserted, then saved unchanged, each keeps its header
// and bytes, checked by the independent reader; the picture stored without
// data keeps its header of no size. Where an original is on this computer but is not of
// its kind, the scenario's own copy is what the save keeps.
TEST_F(ScenarioIoTest, UnchangedSaveKeepsEveryEmbeddedFileByteForByte) {
    const std::string fixture = data / "every.orx";
    const test::PeerRun made = test::RunPeer("every-kind '" + fixture + "' '" + src.path() + "'");
    ASSERT_EQ(made.exitCode, 0) << made.output;
    const std::string gone = src / "gone";
    const struct Case {
        const char* name;
        bool insert;
        bool originalsHere;  // local files, not of their kind, at the movie's and cursor's paths
    } cases[] = {
        {"open", false, false},
        {"insert", true, false},
        {"open, originals here not of their kind", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(data / "temp");
        std::filesystem::remove_all(gone);
        const std::vector<uint8_t> local = {'R', 'I', 'F', 'F', 'l', 'o', 'c', 'a', 'l'};
        if (c.originalsHere) {
            std::filesystem::create_directories(gone);
            test::WriteBytes(gone + "/clip.avi", local);
            test::WriteBytes(gone + "/cursor.ani", local);
        }
        ui.messages.clear();
        Document d(*this);
        if (c.insert) {
            TwoWaits(d.items, d.list);
            ASSERT_EQ(d.doc.InsertScenarioFile(fixture, 1), READ_OK);
            ASSERT_EQ(d.items.size(), 16u);
        } else {
            d.doc.RecordPendingOpen(fixture);
            ASSERT_EQ(d.doc.RunInitialUpdate(), ScenarioDocumentCore::LoadResult::Loaded);
            ASSERT_EQ(d.items.size(), 14u);
        }
        const std::string saved = data / "saved.orx";
        ASSERT_TRUE(d.doc.SaveDocument(saved));
        const test::PeerRun same = test::RunPeer("same '" + fixture + "' '" + saved + "'");
        EXPECT_EQ(same.exitCode, 0) << same.output;
        // Only the file the scenario never held is reported; nothing is
        // called not of its kind.
        EXPECT_EQ(d.io.LastWrite().notEmbedded, std::vector<std::string>{gone + "/lost.bmp"});
        EXPECT_TRUE(d.io.LastWrite().keptUnchecked.empty());
        if (c.originalsHere) {
            // The movie points at the scenario's copy; the local file is as it was.
            const ScenarioItem& movie = d.items[11];
            ASSERT_EQ(movie.type, ITEM_MOVIE);
            EXPECT_EQ(movie.tail.moviePath.rfind(data / "temp/", 0), 0u) << movie.tail.moviePath;
            EXPECT_EQ(test::ReadBytes(gone + "/clip.avi"), local);
        }
    }
}

// The copies a read wrote out may be removed by anyone before a save (the
// temporary folder emptied by another process, say). The save takes each
// from the scenario file it was read from, held open since the read, so a
// scenario replaced by another file of that name or deleted still gives
// its bytes, checked whole by the independent reader. A scenario file
// changed in place no longer holds them: the save is refused, naming the
// embedded files, and the file saved over stays as it was.
TEST_F(ScenarioIoTest, CopiesRemovedBeforeASaveAreTakenFromTheirScenario) {
    const std::string pristine = data / "pristine.orx";
    const test::PeerRun made = test::RunPeer("every-kind '" + pristine + "' '" + src.path() + "'");
    ASSERT_EQ(made.exitCode, 0) << made.output;
    enum class After { Nothing, Replaced, Deleted, ChangedInPlace };
    const struct Case {
        const char* name;
        After after;
        bool saved;
    } cases[] = {
        {"scenario as read", After::Nothing, true},
        {"scenario replaced by another file", After::Replaced, true},
        {"scenario deleted", After::Deleted, true},
        {"scenario cut short in place", After::ChangedInPlace, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(data / "temp");
        const std::string fixture = data / "every.orx";
        std::filesystem::copy_file(pristine, fixture, std::filesystem::copy_options::overwrite_existing);
        ui.messages.clear();
        Document d(*this);
        d.doc.RecordPendingOpen(fixture);
        ASSERT_EQ(d.doc.RunInitialUpdate(), ScenarioDocumentCore::LoadResult::Loaded);
        ASSERT_FALSE(d.io.LastExtraction().copies.empty());
        for (const ExtractedCopy& copy : d.io.LastExtraction().copies) ASSERT_TRUE(std::filesystem::remove(copy.path));
        switch (c.after) {
        case After::Nothing: break;
        case After::Replaced: test::WriteBytes(fixture + ".new", std::vector<uint8_t>(64, 7));
            std::filesystem::rename(fixture + ".new", fixture); break;
        case After::Deleted: std::filesystem::remove(fixture); break;
        case After::ChangedInPlace: std::filesystem::resize_file(fixture, 0); break;
        }
        const std::string saved = data / "saved.orx";
        const std::vector<uint8_t> before = {'o', 'l', 'd'};
        test::WriteBytes(saved, before);
        ui.messages.clear();
        EXPECT_EQ(d.doc.SaveDocument(saved), c.saved);
        if (c.saved) {
            const test::PeerRun same = test::RunPeer("same '" + pristine + "' '" + saved + "'");
            EXPECT_EQ(same.exitCode, 0) << same.output;
            continue;
        }
        EXPECT_EQ(test::ReadBytes(saved), before);
        std::string names;
        for (const ExtractedCopy& copy : d.io.LastExtraction().copies)
            names += (names.empty() ? "" : ", ") + EmbeddedFileName(copy);
        EXPECT_EQ(d.io.WriteFailureReason(), ReasonText(Reason::EmbeddedCopyLost, {names}));
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_NE(ui.messages[0].text.find(d.io.WriteFailureReason()), std::string::npos) << ui.messages[0].text;
    }
}

// The resource items of the scenario `peer generate` writes: a picture, an
// animation and a movie, each with its row.
constexpr size_t kGeneratedResourceItems[] = {1, 3, 4};

// The path of the record that carries item `item`'s resource, as a local path.
std::string ResourcePathOf(const ScenarioItem& item) {
    return Cp949ToUtf8(item.type == ITEM_MOVIE ? item.tail.moviePath : item.images.at(0).path);
}

// A scenario whose file name holds characters the Korean code page cannot
// hold (the code page every path of an item is in): its copies are named
// with "_" for each of them, so the rows, the copies and the items name the
// same files. Saved over itself and under another name, with its copies in
// place or removed by anyone (then taken from the scenario file, whatever
// its name), it keeps every embedded file, checked by the independent
// reader, and the saved file names the paths the scenario named.
TEST_F(ScenarioIoTest, ScenarioOfAnyNameIsSavedWhole) {
    const std::string pristine = data / "pristine.orx";
    const test::PeerRun made = test::RunPeer("generate 140 '" + pristine + "' '" + src.path() + "'");
    ASSERT_EQ(made.exitCode, 0) << made.output;
    const struct Case {
        const char* folder;
        const char* file;
        const char* title;  // the copies' names begin with it
        bool copiesRemoved;
    } cases[] = {
        {"駅前広場", "駅.orx", "_", false},
        {"駅前広場", "駅.orx", "_", true},
        {"stations", "駅前.orx", "_前", false},
        {"😀", "😀🚉.orx", "__", true},
        {"İstanbul", "İşı.orx", "__ı", false},
        {"전광판駅", "전광판駅.orx", "전광판_", true},
        {"전광판", "전광판.orx", "전광판", true},
        {"plain", "show.orx", "show", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.copiesRemoved ? ", copies removed" : ""));
        std::filesystem::remove_all(data / "temp");
        const std::string folder = data / c.folder;
        std::filesystem::create_directories(folder);
        const std::string fixture = folder + "/" + c.file;
        std::filesystem::copy_file(pristine, fixture, std::filesystem::copy_options::overwrite_existing);
        ui.messages.clear();
        Document d(*this);
        d.doc.RecordPendingOpen(fixture);
        ASSERT_EQ(d.doc.RunInitialUpdate(), ScenarioDocumentCore::LoadResult::Loaded);
        ASSERT_EQ(d.io.LastExtraction().copies.size(), 3u);
        const std::string exts[] = {"0.bmp", "1.gif", "2.kmv"};
        for (size_t k = 0; k < 3; ++k) {
            const ScenarioItem& item = d.items.at(kGeneratedResourceItems[k]);
            const std::string copy = ResourcePathOf(item);
            EXPECT_EQ(copy, data / "temp/" + c.title + exts[k]);
            EXPECT_TRUE(std::filesystem::is_regular_file(copy)) << copy;
            const std::string& row = d.list.rows.at(kGeneratedResourceItems[k]).description;
            EXPECT_EQ(row.rfind(c.title + exts[k], 0), 0u) << row;
        }
        if (c.copiesRemoved) {
            for (const ExtractedCopy& copy : d.io.LastExtraction().copies)
                ASSERT_TRUE(std::filesystem::remove(Cp949ToUtf8(copy.path)));
        }
        for (const std::string& saved : {folder + "/other.orx", fixture}) {
            SCOPED_TRACE(saved);
            ASSERT_TRUE(d.doc.SaveDocument(saved)) << d.io.WriteFailureReason();
            EXPECT_TRUE(ui.messages.empty()) << ui.messages.front().text;
            const test::PeerRun same = test::RunPeer("same '" + pristine + "' '" + saved + "'");
            EXPECT_EQ(same.exitCode, 0) << same.output;
            const test::PeerRun walk = test::RunPeer("walk '" + saved + "'");
            EXPECT_EQ(walk.exitCode, 0) << walk.output;
            EXPECT_NE(walk.output.find("path=" + src.path() + "/gone/picture.jpg name=picture.jpg"), std::string::npos)
                << walk.output;
            EXPECT_EQ(walk.output.find(data / "temp"), std::string::npos) << walk.output;
        }
    }
}

// The environment variable `name` set to `value` (unset for nullptr) for
// the life of this, then as it was.
class EnvironmentSet {
public:
    EnvironmentSet(const char* name, const char* value) : m_name(name) {
        if (const char* was = std::getenv(name)) m_was = was;
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    ~EnvironmentSet() {
        if (m_was) ::setenv(m_name, m_was->c_str(), 1);
        else ::unsetenv(m_name);
    }
    EnvironmentSet(const EnvironmentSet&) = delete;
    EnvironmentSet& operator=(const EnvironmentSet&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_was;
};

// Each running copy of the program takes a scenario's embedded files out
// into its own temporary folder, and the items name the copies by paths in
// the Korean code page. A home named in letters the code page lacks
// (Japanese kanji, an emoji, Turkish ş) would name them with '?': the copy
// then keeps its folder in the system's temporary folder ($TMPDIR, or /tmp
// when the code page cannot hold that either), so every item names a copy
// that is there, and a save, an open of what was saved and its save again
// keep every embedded file, checked by the independent reader. A home the
// code page holds (hangul, Turkish ı, plain letters) keeps the usual place,
// whatever $TMPDIR is.
TEST_F(ScenarioIoTest, CopiesGoWhereTheCodePageHoldsTheirPath) {
    const std::string pristine = data / "pristine.orx";
    const test::PeerRun made = test::RunPeer("generate 140 '" + pristine + "' '" + src.path() + "'");
    ASSERT_EQ(made.exitCode, 0) << made.output;
    enum class Place { Home, TmpDir, SystemTmp };
    const struct Case {
        const char* home;
        const char* tmpdir;  // below the test's folder; nullptr: unset
        Place place;
    } cases[] = {
        {"写真", "tmp", Place::TmpDir},
        {"😀", "写真", Place::SystemTmp},
        {"Görüntüler/Kişi", nullptr, Place::SystemTmp},
        {"사진", "写真", Place::Home},
        {"Kullanıcı", "tmp", Place::Home},
        {"plain", "😀", Place::Home},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.home) + ", TMPDIR " + (c.tmpdir ? c.tmpdir : "unset"));
        const std::string home = data / c.home;
        const std::string tmpdir = c.tmpdir ? data / c.tmpdir : std::string();
        std::filesystem::create_directories(home);
        if (c.tmpdir) std::filesystem::create_directories(tmpdir);
        EnvironmentSet homeSet("HOME", home.c_str()), dataSet("XDG_DATA_HOME", nullptr),
            tmpSet("TMPDIR", c.tmpdir ? tmpdir.c_str() : nullptr);
        const std::string shared = TempFolderOf(UserDataFolder());
        ASSERT_EQ(shared.rfind(home + "/", 0), 0u) << shared;
        const std::string where = c.place == Place::Home     ? shared
                                  : c.place == Place::TmpDir ? tmpdir + "/"
                                                             : std::string("/tmp/");
        const std::string show = data / "show.orx", first = data / "first.orx", second = data / "second.orx";
        std::filesystem::copy_file(pristine, show, std::filesystem::copy_options::overwrite_existing);
        ui.messages.clear();
        std::string saved = show;
        for (const std::string& into : {first, second}) {
            SCOPED_TRACE(into);
            // Each open by a new running copy, the one before it ended.
            const std::string own = MakeOwnTempFolder(shared);
            ASSERT_EQ(own.rfind(where + "orvix-" + std::to_string(::getpid()) + "-", 0), 0u) << own;
            {
                Document d(*this, own, shared);
                d.doc.RecordPendingOpen(saved);
                ASSERT_EQ(d.doc.RunInitialUpdate(), ScenarioDocumentCore::LoadResult::Loaded);
                ASSERT_EQ(d.io.LastExtraction().copies.size(), 3u);
                for (size_t k : kGeneratedResourceItems) {
                    const std::string copy = ResourcePathOf(d.items.at(k));
                    EXPECT_EQ(copy.rfind(own, 0), 0u) << copy;
                    EXPECT_TRUE(std::filesystem::is_regular_file(copy)) << copy;
                }
                ASSERT_TRUE(d.doc.SaveDocument(into)) << d.io.WriteFailureReason();
                EXPECT_TRUE(ui.messages.empty()) << ui.messages.front().text;
            }
            RemoveOwnTempFolder(own);
            const test::PeerRun same = test::RunPeer("same '" + pristine + "' '" + into + "'");
            EXPECT_EQ(same.exitCode, 0) << same.output;
            const test::PeerRun walk = test::RunPeer("walk '" + into + "'");
            EXPECT_EQ(walk.exitCode, 0) << walk.output;
            EXPECT_NE(walk.output.find("path=" + src.path() + "/gone/picture.jpg name=picture.jpg"), std::string::npos)
                << walk.output;
            EXPECT_EQ(walk.output.find(own), std::string::npos) << walk.output;
            saved = into;
        }
    }
}

// Two copies of the program, each with its own folder inside the shared
// temporary folder. Copy A opens a scenario whose originals are missing and
// saves it; copy B opens what A saved. B writes out its own copies from
// that file, whatever A's folder holds, so once A has ended (its folder
// gone) B's save keeps every embedded file, checked by the independent
// reader, and names no temporary folder. The same for a file that names
// A's copies, as older copies of the program saved them: B takes the
// scenario's bytes, never A's files, and a save names each by its file
// name alone, which a later open never looks for in the working folder.
TEST_F(ScenarioIoTest, EachCopyReadsWhatItOpensIntoItsOwnFolder) {
    const std::string pristine = data / "pristine.orx";
    const test::PeerRun made = test::RunPeer("generate 140 '" + pristine + "' '" + src.path() + "'");
    ASSERT_EQ(made.exitCode, 0) << made.output;
    const std::string shared = data / "temp";
    const std::string folderA = shared + "/orvix-100-aaaaaa", folderB = shared + "/orvix-200-bbbbbb",
                      folderC = shared + "/orvix-300-cccccc";
    const struct Case {
        const char* name;
        bool namesCopiesOfA;  // saved as older copies did
    } cases[] = {
        {"saved by A", false},
        {"saved naming A's copies", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(shared);
        const std::string show = data / "show.orx", first = data / "first_saved.orx";
        std::filesystem::copy_file(pristine, show, std::filesystem::copy_options::overwrite_existing);
        ui.messages.clear();
        auto a = std::make_unique<Document>(*this, folderA);
        a->doc.RecordPendingOpen(show);
        ASSERT_EQ(a->doc.RunInitialUpdate(), ScenarioDocumentCore::LoadResult::Loaded);
        if (c.namesCopiesOfA) {
            FileResourceSource files;
            std::vector<uint8_t> bytes;
            ScenarioWriteReport report;
            const ScenarioBoardSize size{settings.PANELX, settings.PANELY, settings.MODULEX, settings.MODULEY,
                                         static_cast<uint16_t>(settings.IMAGEFORMAT)};
            ASSERT_TRUE(BuildScenarioFile(a->items, size, files, bytes, report));
            ASSERT_TRUE(report.notEmbedded.empty());
            test::WriteBytes(first, bytes);
        } else {
            ASSERT_TRUE(a->doc.SaveDocument(first));
        }
        const test::PeerRun walkFirst = test::RunPeer("walk '" + first + "'");
        ASSERT_EQ(walkFirst.exitCode, 0) << walkFirst.output;
        EXPECT_EQ(walkFirst.output.find(folderA) != std::string::npos, c.namesCopiesOfA) << walkFirst.output;

        Document b(*this, folderB);
        b.doc.RecordPendingOpen(first);
        ASSERT_EQ(b.doc.RunInitialUpdate(), ScenarioDocumentCore::LoadResult::Loaded);
        for (size_t k : kGeneratedResourceItems)
            EXPECT_EQ(ResourcePathOf(b.items.at(k)).rfind(folderB + "/", 0), 0u) << ResourcePathOf(b.items.at(k));
        a.reset();  // A ends: its folder goes
        std::filesystem::remove_all(folderA);

        const std::string second = data / "second.orx";
        ASSERT_TRUE(b.doc.SaveDocument(second)) << b.io.WriteFailureReason();
        EXPECT_TRUE(ui.messages.empty()) << ui.messages.front().text;
        const test::PeerRun same = test::RunPeer("same '" + pristine + "' '" + second + "'");
        EXPECT_EQ(same.exitCode, 0) << same.output;
        const test::PeerRun walk = test::RunPeer("walk '" + second + "'");
        EXPECT_EQ(walk.exitCode, 0) << walk.output;
        EXPECT_EQ(walk.output.find(shared), std::string::npos) << walk.output;

        // Opened again, with files of those names in the working folder:
        // every embedded file is written out again, none taken from there.
        const std::string cwd = std::filesystem::current_path();
        std::filesystem::current_path(src.path());
        const std::vector<uint8_t> picture = test::ReadBytes(src / "p24.bmp"),
                                   gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, ';'},
                                   movie = {'k', 'm', 'v', 1, 12, 0, 0, 0, 1, 2, 3, 4};
        for (const char* title : {"show", "first_saved", "second"}) {
            test::WriteBytes(src / (std::string(title) + "0.bmp"), picture);
            test::WriteBytes(src / (std::string(title) + "1.gif"), gif);
            test::WriteBytes(src / (std::string(title) + "2.kmv"), movie);
        }
        Document again(*this, folderC);
        again.doc.RecordPendingOpen(second);
        EXPECT_EQ(again.doc.RunInitialUpdate(), ScenarioDocumentCore::LoadResult::Loaded);
        std::filesystem::current_path(cwd);
        EXPECT_EQ(again.io.LastExtraction().copies.size(), 3u);
        for (size_t k : kGeneratedResourceItems)
            EXPECT_EQ(ResourcePathOf(again.items.at(k)).rfind(folderC + "/", 0), 0u);
    }
}

// A picture that can no longer be loaded when the scenario is saved (a
// picture file cut short after it was inserted, or gone) keeps its slot with
// a header of no size, as every reader of the format expects; a raw file, a
// movie or a ".kif" picture that cannot be read leaves its slot 0. The
// independent reader takes the file, and the program opens it with those
// files reported as held without data.
TEST_F(ScenarioIoTest, PicturesThatCannotBeLoadedKeepTheirSlot) {
    std::vector<uint8_t> png = test::ReadBytes(src / "p.png");
    ASSERT_GT(png.size(), 60u);
    png.resize(png.size() / 2);
    test::WriteBytes(src / "cut.png", png);
    test::WriteBytes(src / "empty.bmp", {});
    std::filesystem::create_directories(src / "folder.png");
    const struct Case {
        const char* name;
        uint16_t type;
        std::string path;
        bool slot;  // a header of no size; else slot 0
    } cases[] = {
        {"PNG cut short", ITEM_IMAGE, src / "cut.png", true},
        {"picture gone", ITEM_IMAGE, src / "gone.bmp", true},
        {"picture emptied", ITEM_IMAGE, src / "empty.bmp", true},
        {"picture replaced by a folder", ITEM_IMAGE, src / "folder.png", true},
        {".KIF gone", ITEM_IMAGE, src / "gone.KIF", false},
        {"text background gone", ITEM_TEXT, src / "gone.jpg", true},
        {".kif gone", ITEM_IMAGE, src / "gone.kif", false},
        {"animation gone", ITEM_ANIMATION, src / "gone.gif", false},
        {"movie gone", ITEM_MOVIE, src / "gone.kmv", false},
        {"picture here", ITEM_IMAGE, src / "p24.bmp", true},
    };
    std::vector<ScenarioItem> items;
    for (const Case& c : cases) {
        ScenarioItem& item = items.emplace_back();
        item.type = c.type;
        item.subCount = 1;
        if (c.type == ITEM_MOVIE) {
            item.tail.moviePath = c.path;
        } else {
            item.images.push_back(test::Entry(1, c.path, "x"));
            if (c.type == ITEM_TEXT) {
                item.textBlock.text = "t";
                item.textBlock.hasBackImage = 1;
            }
        }
    }
    ScenarioFileIo io = MakeIo();
    std::vector<uint8_t> file;
    ASSERT_TRUE(io.WriteScenarioFile(items, file));
    EXPECT_EQ(io.LastWrite().notEmbedded.size(), std::size(cases) - 1);
    const std::string path = data / "cut.orx";
    test::WriteBytes(path, file);
    const test::PeerRun walk = test::RunPeer("walk '" + path + "'");
    EXPECT_EQ(walk.exitCode, 0) << walk.output;

    ParsedScenario parsed;
    std::string error;
    ASSERT_EQ(ParseScenarioFile(file, parsed, error), READ_OK) << error;
    size_t table = 0;
    while (std::memcmp(file.data() + table, "RESH", 4) != 0) table += 16;
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const uint8_t* p = file.data() + table + 16 + 4 * i;
        const uint32_t slot = p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
        EXPECT_EQ(slot != 0, cases[i].slot);
        if (!cases[i].slot) continue;
        const BoardImageHeader& header = parsed.resources[i].header;
        EXPECT_EQ(header.kind, RESOURCE_KIND_PICTURE);
        EXPECT_EQ(header.timing, 1);
        const bool loaded = i + 1 == std::size(cases);
        EXPECT_EQ(parsed.resources[i].present, loaded);
        if (!loaded) {
            EXPECT_EQ(std::tie(header.width, header.height, header.bytesPerRow, header.dataSize),
                      std::make_tuple(uint16_t(0), uint16_t(0), uint16_t(0), uint32_t(0)));
        }
    }

    for (const char* name : {"cut.png", "empty.bmp", "folder.png"}) std::filesystem::remove(src / name);
    Document d(*this);
    d.doc.RecordPendingOpen(path);
    ASSERT_EQ(d.doc.RunInitialUpdate(), ScenarioDocumentCore::LoadResult::Loaded);
    EXPECT_EQ(d.io.LastExtraction().notStored.size(), std::size(cases) - 1);
}

// Every read keeps its scenario file open for its copies, but a long
// session of opens of many scenarios holds only the newest few open: the
// process never runs out of descriptors.
TEST_F(ScenarioIoTest, ManyOpensHoldOnlySomeScenarioFilesOpen) {
    const std::string pristine = data / "pristine.orx";
    const test::PeerRun made = test::RunPeer("generate 140 '" + pristine + "' '" + src.path() + "'");
    ASSERT_EQ(made.exitCode, 0) << made.output;
    auto openFiles = [] {
        size_t n = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
        return n;
    };
    Document d(*this);
    const size_t before = openFiles();
    for (int i = 0; i < 100; ++i) {
        const std::string name = data / ("show" + std::to_string(i) + ".orx");
        std::filesystem::copy_file(pristine, name, std::filesystem::copy_options::overwrite_existing);
        d.doc.RecordPendingOpen(name);
        ASSERT_EQ(d.doc.RunInitialUpdate(), ScenarioDocumentCore::LoadResult::Loaded);
        ASSERT_FALSE(d.io.LastExtraction().copies.empty());
    }
    EXPECT_LE(openFiles(), before + 64);
    EXPECT_GE(openFiles(), before + 1) << "the newest scenario is held for its copies";
}

// A file the user adds is still checked for its kind: a movie without the
// movie mark is stored without data, in slot 0, and reported.
TEST_F(ScenarioIoTest, NewlyAddedFileNotOfItsKindIsStoredWithoutData) {
    test::WriteBytes(src / "clip.avi", std::vector<uint8_t>{'R', 'I', 'F', 'F', 8, 0, 0, 0, 'A', 'V', 'I', ' '});
    std::vector<ScenarioItem> items(2);
    items[0].type = items[1].type = ITEM_MOVIE;
    items[0].subCount = items[1].subCount = 1;
    items[0].tail.moviePath = src / "clip.avi";
    const uint8_t movie[] = {'k', 'm', 'v', 1, 12, 0, 0, 0, 1, 2, 3, 4};
    test::WriteBytes(src / "clip.kmv", movie);
    items[1].tail.moviePath = src / "clip.kmv";
    ScenarioFileIo io = MakeIo();
    std::vector<uint8_t> file;
    ASSERT_TRUE(io.WriteScenarioFile(items, file));
    EXPECT_EQ(io.LastWrite().notEmbedded, std::vector<std::string>{src / "clip.avi"});
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].text.find("clip.avi"), std::string::npos);
    const std::string path = data / "new.orx";
    test::WriteBytes(path, file);
    const test::PeerRun walk = test::RunPeer("walk '" + path + "'");
    EXPECT_EQ(walk.exitCode, 0) << walk.output;
    EXPECT_NE(walk.output.find("resource 0 empty"), std::string::npos) << walk.output;
    EXPECT_NE(walk.output.find("resource 1 kind=17408"), std::string::npos) << walk.output;
}

// The reason a file is refused, and the note after a save that could not
// embed every file, are said in the interface language, with the item's
// number or the count of paths left out in them.
TEST_F(ScenarioIoTest, RefusalsAndSaveNotesAreSaidInTheInterfaceLanguage) {
    const std::vector<uint8_t> show = test::ReadBytes(SaveShow());
    // The second item's path loses its terminating zero.
    std::vector<uint8_t> pathCut = show;
    std::fill_n(pathCut.begin() + 24 + 268 + 4 + 1, 128, 'x');
    // The first embedded file's data run into the second one's header: both
    // named by their numbers and the names they were stored from.
    std::vector<uint8_t> overlap = show;
    size_t table = 0;
    while (std::memcmp(overlap.data() + table, "RESH", 4) != 0) table += 16;
    auto u32At = [&](size_t at) {
        return uint32_t(overlap[at] | overlap[at + 1] << 8 | overlap[at + 2] << 16 | overlap[at + 3] << 24);
    };
    const uint32_t grown = u32At(table + 20) - u32At(table + 16) - 16 + 1;
    for (int i = 0; i < 4; ++i) overlap[table + u32At(table + 16) + 12 + i] = uint8_t(grown >> (8 * i));
    // A wait, then a text whose last byte is not its terminating zero.
    ScenarioItem wait, text;
    wait.type = ITEM_WAIT;
    text.type = ITEM_TEXT;
    text.subCount = wait.subCount = 1;
    text.textBlock.text = "<BKIMAGE> ; Hello LED";
    std::vector<uint8_t> stray;
    ScenarioFileIo writer = MakeIo();
    ASSERT_TRUE(writer.WriteScenarioFile({wait, text}, stray));
    stray[24 + 8 + 4 + 4 + text.textBlock.text.size()] = 'x';
    // Eleven pictures that are not there: ten paths listed, one counted.
    std::vector<ScenarioItem> missing(11);
    std::string missingList;
    for (size_t i = 0; i < missing.size(); ++i) {
        missing[i].type = ITEM_IMAGE;
        missing[i].subCount = 1;
        const std::string picture = data / ("gone/p" + std::to_string(i) + ".bmp");
        missing[i].images = {ImageFileEntry{1, picture, "p.bmp", 0, 0, 0, 0, 0}};
        if (i < 10) missingList += "\n" + picture;
    }

    const struct Case {
        const char* module;  // nullptr: the built-in Korean table
        const char* pathCut;
        const char* text;
        const char* overlap;
        const char* notEmbedded;
        const char* oneMore;
    } cases[] = {
        {nullptr, "시나리오 파일이 손상되었습니다: 2번 항목의 경로나 이름에 끝을 나타내는 0이 없습니다.",
         "시나리오 파일이 손상되었습니다: 2번 항목의 텍스트가 끝을 나타내는 0으로 끝나지 않습니다.",
         "시나리오 파일이 손상되었습니다: 1번 포함 파일(p24.bmp)과 2번 포함 파일(p.jpg)이 겹칩니다.",
         "다음 파일을 포함하지 못했습니다 (없거나, 읽을 수 없거나, 종류가 맞지 않음):", "… (그 밖에 1개)"},
        {"Lang\\OrvixEng.dll", "The scenario file is damaged: item 2, a path or name has no terminating zero.",
         "The scenario file is damaged: item 2, its text does not end with a terminating zero.",
         "The scenario file is damaged: embedded files 1 (p24.bmp) and 2 (p.jpg) overlap.",
         "These files could not be embedded (missing, unreadable or not of their kind):", "… (1 more)"},
        {"Lang\\OrvixJpn.dll", "シナリオファイルが壊れています: 項目 2 のパスまたは名前に終端の 0 がありません。",
         "シナリオファイルが壊れています: 項目 2 のテキストが終端の 0 で終わっていません。",
         "シナリオファイルが壊れています: 埋め込みファイル 1 (p24.bmp) と 2 (p.jpg) が重なっています。",
         "次のファイルを埋め込めませんでした (見つからない、読み込めない、または種類が違う):", "… (ほか 1 件)"},
        {"Lang\\OrvixTur.dll", "Senaryo dosyası bozuk: 2. öğedeki bir yol veya adın sonunda sıfır baytı yok.",
         "Senaryo dosyası bozuk: 2. öğenin metni sıfır baytıyla bitmiyor.",
         "Senaryo dosyası bozuk: 1. gömülü dosya (p24.bmp) ile 2. gömülü dosya (p.jpg) üst üste biniyor.",
         "Şu dosyalar gömülemedi (eksik, okunamıyor veya türüne uymuyor):", "… (1 tane daha)"},
    };
    const std::string path = data / "damaged.orx";
    for (const Case& c : cases) {
        if (c.module) {
            ASSERT_TRUE(LoadResourceModule(c.module)) << c.module;
        }
        const std::pair<const std::vector<uint8_t>&, const char*> files[] = {
            {pathCut, c.pathCut}, {stray, c.text}, {overlap, c.overlap}};
        for (const auto& [file, said] : files) {
            test::WriteBytes(path, file);
            ui.messages.clear();
            Document d(*this);
            d.doc.RecordPendingOpen(path);
            EXPECT_EQ(d.doc.RunInitialUpdate(), ScenarioDocumentCore::LoadResult::Failed);
            ASSERT_EQ(ui.messages.size(), 1u);
            EXPECT_EQ(ui.messages[0].text, path + "\n" + said) << (c.module ? c.module : "built-in");
        }
        ui.messages.clear();
        ScenarioFileIo io = MakeIo();
        std::vector<uint8_t> saved;
        ASSERT_TRUE(io.WriteScenarioFile(missing, saved));
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].text, c.notEmbedded + missingList + "\n" + c.oneMore + "\n")
            << (c.module ? c.module : "built-in");
    }
    UseBuiltinResources(OrvixBuiltinResources());
}

TEST_F(ScenarioIoTest, RefusedFileChangesNoSettingAndInsertChangesNoItem) {
    std::string path = SaveShow();
    const std::vector<uint8_t> good = test::ReadBytes(path);
    std::vector<uint8_t> truncated = good;
    truncated.resize(truncated.size() - 16);
    std::vector<uint8_t> noModules = good;
    noModules[10] = noModules[11] = 0;  // module width 0 in the width word
    // An old version with a small width word: 256 pixels high, total wrong.
    std::vector<uint8_t> old(48, 0);
    old[0] = 'K', old[1] = 'M', old[2] = 120, old[4] = 64;  // total 64 != 48
    old[8] = 8, old[12] = 0, old[13] = 1;                  // width 8, height 256
    const struct Case {
        const char* name;
        const std::vector<uint8_t>& file;
        const char* says;
    } cases[] = {{"truncated", truncated, "길이"}, {"no modules", noModules, "모듈"}, {"old version", old, "길이"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui.messages.clear();
        settings = EditorSettings{};
        settings.PANELX = 77, settings.PANELY = 33, settings.MODULEX = 8, settings.MODULEY = 8;
        settings.IMAGEFORMAT = 2;
        const EditorSettings before = settings;
        auto sameSettings = [&] {
            EXPECT_EQ(settings.PANELX, before.PANELX);
            EXPECT_EQ(settings.PANELY, before.PANELY);
            EXPECT_EQ(settings.MODULEX, before.MODULEX);
            EXPECT_EQ(settings.MODULEY, before.MODULEY);
            EXPECT_EQ(settings.IMAGEFORMAT, before.IMAGEFORMAT);
        };
        std::vector<ScenarioItem> items;
        FakeItemList list;
        TwoWaits(items, list);
        ScenarioFileIo io = MakeIo();
        EXPECT_NE(io.InsertScenarioFile(c.file, path, items, &list, 1), READ_OK);
        EXPECT_EQ(items.size(), 2u);
        EXPECT_EQ(list.rows.size(), 2u);
        sameSettings();
        // Open leaves an empty scenario, and the board as it was.
        EXPECT_EQ(io.ReadScenarioFile(c.file, path, items, &list), IScenarioFileIo::kFailureReported);
        EXPECT_TRUE(items.empty());
        EXPECT_TRUE(list.rows.empty());
        sameSettings();
        EXPECT_FALSE(std::filesystem::exists(data / "temp"));
        ASSERT_EQ(ui.messages.size(), 2u);
        EXPECT_EQ(ui.messages[1].icon, MsgIcon::Error);
        EXPECT_NE(ui.messages[1].text.find(c.says), std::string::npos) << ui.messages[1].text;
    }
    // The good file still brings its board.
    std::vector<ScenarioItem> items;
    ScenarioFileIo io = MakeIo();
    ASSERT_EQ(io.ReadScenarioFile(good, path, items, nullptr), 0);
    EXPECT_EQ(settings.PANELX, 192);
    EXPECT_EQ(settings.MODULEX, 32);
}

// ----------------------------------------------- damaged and hostile files

class HostileFileTest : public ::testing::Test {
protected:
    // A small valid file: an image, a text with a background, an annual
    // schedule, a character line, a brightness event.
    std::vector<uint8_t> Good() {
        std::vector<ScenarioItem> items(5);
        for (auto& it : items) it.subCount = 1;
        items[0].type = ITEM_IMAGE;
        items[0].images.push_back(test::Entry(1, "/nowhere/a.bmp", "a.bmp"));
        items[1].type = ITEM_TEXT;
        items[1].textBlock.text = "hi";
        items[1].textBlock.hasBackImage = 1;
        items[1].images.push_back(test::Entry(1, "/nowhere/b.bmp", "b.bmp"));
        items[2].type = ITEM_ANNUAL_SCHEDULE;
        items[2].annual.listLength = 16;
        items[2].annualDays.bytes.assign(16, 0);
        items[3].type = ITEM_CHAR_LINE;
        items[3].subCount = 2;
        items[3].images.resize(2);
        items[4].type = ITEM_BRIGHTNESS;
        items[4].brightness.eventCode = ITEM_BRIGHTNESS;
        items[4].brightness.time = 830;
        items[4].brightness.level = 40;
        MapResourceSource source;
        // A 2 x 1 24-bit DIB.
        std::vector<uint8_t> dib(40 + 8, 0);
        dib[0] = 40, dib[4] = 2, dib[8] = 1, dib[12] = 1, dib[14] = 24;
        source.files["/nowhere/a.bmp"] = {2, 1, dib};
        source.files["/nowhere/b.bmp"] = {2, 1, dib};
        std::vector<uint8_t> out;
        ScenarioWriteReport report;
        EXPECT_TRUE(BuildScenarioFile(items, {64, 32, 16, 16, 2}, source, out, report));
        return out;
    }
    static void SetU32(std::vector<uint8_t>& d, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) d[at + i] = uint8_t(v >> (8 * i));
    }
    static void SetU16(std::vector<uint8_t>& d, size_t at, uint16_t v) {
        d[at] = uint8_t(v);
        d[at + 1] = uint8_t(v >> 8);
    }
    static size_t TableAt(const std::vector<uint8_t>& d) {
        for (size_t i = 0; i + 4 <= d.size(); i += 16)
            if (std::memcmp(d.data() + i, "RESH", 4) == 0) return i;
        return 0;
    }
    ScenarioReadResult Parse(const std::vector<uint8_t>& d) {
        ParsedScenario parsed;
        std::string error;
        ScenarioReadResult r = ParseScenarioFile(d, parsed, error);
        if (r != READ_OK) {
            EXPECT_TRUE(parsed.items.empty());
            EXPECT_FALSE(error.empty());
        }
        return r;
    }
};

TEST_F(HostileFileTest, NamedCorpusIsRefusedWithAnError) {
    const std::vector<uint8_t> good = Good();
    ASSERT_EQ(Parse(good), READ_OK);
    const size_t table = TableAt(good);
    ASSERT_GT(table, 0u);
    // Offsets inside the good file: items start at 24; the annual block
    // follows the image (4 + 264) and the text (4 + 60 + 3 + 1 + 264).
    const size_t annual = 24 + 268 + 4 + 60 + 3 + 1 + 264;
    ASSERT_EQ(good[annual], ITEM_ANNUAL_SCHEDULE & 0xFF);
    // The brightness block, the last item's payload: it ends where the
    // table's padding begins.
    const size_t brightness = annual + 4 + 16 + 16 + 4 + 2 * 264 + 4;
    ASSERT_EQ(good[brightness] | good[brightness + 1] << 8, ITEM_BRIGHTNESS);

    // The first picture's bitmap header, behind its resource header.
    const size_t firstPicture = table + (good[table + 16] | good[table + 17] << 8) + 16;
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> mutate;
        ScenarioReadResult want;
        ScenarioFault fault = ScenarioFault::None;  // None: not checked
        size_t item = 0, resource = 0;
    } cases[] = {
        {"bad magic", [](auto& d) { d[0] = 'X'; }, READ_BAD_MAGIC},
        {"length differs", [](auto& d) { d.resize(d.size() + 16, 0); }, READ_BAD_LENGTH},
        {"slot past the end", [&](auto& d) { SetU32(d, table + 16, 0x7FFFFFF0); }, READ_DAMAGED,
         ScenarioFault::ResourceOutside, 0, 1},
        {"slot into the table", [&](auto& d) { SetU32(d, table + 16, 4); }, READ_DAMAGED,
         ScenarioFault::ResourceInTable, 0, 1},
        {"slot wraps", [&](auto& d) { SetU32(d, table + 20, 0xFFFFFFFF); }, READ_DAMAGED},
        // The first file's data claim the second file and more than the
        // file holds: named as the overlap it is.
        {"data size past the end",
         [&](auto& d) {
             size_t at = table + (d[table + 16] | d[table + 17] << 8);
             SetU32(d, at + 12, 0xFFFFFF00);
         },
         READ_DAMAGED, ScenarioFault::ResourcesOverlap, 0, 1},
        {"data one byte into the next file",
         [&](auto& d) {
             size_t at = table + (d[table + 16] | d[table + 17] << 8);
             SetU32(d, at + 12, 49);  // 48 bytes stored, padded to 64
         },
         READ_DAMAGED, ScenarioFault::ResourcesOverlap, 0, 1},
        {"two slots at the same place", [&](auto& d) { SetU32(d, table + 20, d[table + 16] | d[table + 17] << 8); },
         READ_DAMAGED, ScenarioFault::ResourcesOverlap, 0, 1},
        {"the last file past the end",
         [&](auto& d) {
             size_t at = table + (d[table + 20] | d[table + 21] << 8);
             SetU32(d, at + 12, 0xFFFFFF00);
         },
         READ_DAMAGED, ScenarioFault::ResourcePastEnd, 0, 2},
        {"text without its terminating zero", [](auto& d) { d[24 + 268 + 4 + 4 + 2] = 'x'; }, READ_DAMAGED,
         ScenarioFault::TextNotTerminated, 2},
        {"source without its terminating zero", [](auto& d) { d[24 + 268 + 4 + 4 + 3 + 4] = 'y'; }, READ_DAMAGED,
         ScenarioFault::TextNotTerminated, 2},
        {"day list 1000 bytes", [&](auto& d) { SetU16(d, annual + 4 + 2, 1000); }, READ_DAMAGED,
         ScenarioFault::DayList, 3},
        {"day list negative", [&](auto& d) { SetU16(d, annual + 4 + 2, 0x8000); }, READ_DAMAGED},
        {"module width 0", [](auto& d) { SetU16(d, 10, 0); }, READ_DAMAGED},
        {"module height 0", [](auto& d) { SetU16(d, 14, 0); }, READ_DAMAGED},
        {"65535 items announced", [](auto& d) { SetU16(d, 18, 0xFFFF); }, READ_DAMAGED},
        {"text length huge", [](auto& d) { SetU32(d, 24 + 268 + 4, 0xFFFFFFF0); }, READ_DAMAGED,
         ScenarioFault::ItemCutShort, 2},
        // The text's bytes and the words after it would be read as the
        // source's length: named as the length it is, not as a cut.
        {"text length 0", [](auto& d) { SetU32(d, 24 + 268 + 4, 0); }, READ_DAMAGED, ScenarioFault::TextLengthZero,
         2},
        {"source length 0", [](auto& d) { SetU32(d, 24 + 268 + 4 + 4 + 3, 0); }, READ_DAMAGED,
         ScenarioFault::TextLengthZero, 2},
        {"brightness block of another type", [&](auto& d) { SetU32(d, brightness, ITEM_KEY_ID); }, READ_DAMAGED,
         ScenarioFault::BrightnessMarker, 5},
        {"65535 characters", [&](auto& d) { SetU16(d, annual + 36 + 2, 0xFFFF); }, READ_DAMAGED,
         ScenarioFault::MoreCharacters, 4},
        {"no table", [&](auto& d) { d[table] = 'X'; }, READ_NO_RESOURCE_TABLE, ScenarioFault::NoResourceTable},
        {"bytes after the last resource",
         [](auto& d) {
             d.resize(d.size() + 16, 0);
             SetU32(d, 4, uint32_t(d.size()));
         },
         READ_DAMAGED, ScenarioFault::TrailingBytes},
        // What an independent reader of the format refuses.
        {"picture 2147483647 rows high", [&](auto& d) { SetU32(d, firstPicture + 8, 0x7FFFFFFF); }, READ_DAMAGED,
         ScenarioFault::PictureDamaged, 0, 1},
        {"picture of 32 bits", [&](auto& d) { SetU16(d, firstPicture + 14, 32); }, READ_DAMAGED,
         ScenarioFault::PictureDamaged, 0, 1},
        {"bitmap 3 wide, its header 2", [&](auto& d) { SetU32(d, firstPicture + 4, 3); }, READ_DAMAGED,
         ScenarioFault::PictureDamaged, 0, 1},
        {"path without its terminating zero", [](auto& d) { std::fill_n(d.begin() + 24 + 4 + 1, 128, 'a'); },
         READ_DAMAGED, ScenarioFault::NameNotTerminated, 1},
        {"name without its terminating zero",
         [](auto& d) { std::fill_n(d.begin() + 24 + 268 + 4 + 60 + 3 + 1 + 129, 128, 'b'); }, READ_DAMAGED,
         ScenarioFault::NameNotTerminated, 2},
        {"resource offsets swapped",
         [&](auto& d) {
             std::swap_ranges(d.begin() + long(table) + 16, d.begin() + long(table) + 20, d.begin() + long(table) + 20);
         },
         READ_DAMAGED, ScenarioFault::ResourceOutOfOrder, 0, 2},
    };
    TempFolder dir;
    const std::string path = dir / "f.orx";
    for (const Case& c : cases) {
        std::vector<uint8_t> d = good;
        c.mutate(d);
        EXPECT_EQ(Parse(d), c.want) << c.name;
        ParsedScenario parsed;
        std::string error;
        ParseScenarioFile(d, parsed, error);
        if (c.fault != ScenarioFault::None) {
            EXPECT_EQ(parsed.refusal.fault, c.fault) << c.name << ": " << error;
            EXPECT_EQ(parsed.refusal.item, c.item) << c.name;
            EXPECT_EQ(parsed.refusal.resource, c.resource) << c.name;
            // An overlap names the file run into: here always the next one.
            EXPECT_EQ(parsed.refusal.other, c.fault == ScenarioFault::ResourcesOverlap ? c.resource + 1 : 0)
                << c.name;
        }
        // The error is said in the interface language, whichever an
        // earlier test left active.
        EXPECT_EQ(error, ScenarioRefusalText(parsed.refusal)) << c.name;
        // The same file held open, read only where the reader asks: the
        // same answer.
        test::WriteBytes(path, d);
        ScenarioBytes held;
        ASSERT_TRUE(ScenarioBytes::Open(path, held, nullptr, 0));
        ParsedScenario fromFile;
        std::string fileError;
        EXPECT_EQ(ParseScenarioFile(held, fromFile, fileError), c.want) << c.name;
        EXPECT_EQ(fileError, error) << c.name;
    }
}

// Damage as it comes to a real scenario: a six-item scenario cut from the
// shipped sample "Every item type" (its colour, text, rich text, picture
// with the bitmap it stores, effect and wait), written again by the
// program's writer and then damaged. The refusal names what the user can
// act on: the count the header claims against the items the file holds
// (never an item read from the padding or the resource table), the item
// whose type was changed and that type, and an embedded picture by its
// number and the name it was stored from.
TEST_F(HostileFileTest, DamagedSampleNamesTheItemAndTheEmbeddedFile) {
    const std::vector<uint8_t> sample =
        test::ReadBytes(ORVIX_SOURCE_DIR "/resources/samples/Sample/Getting started/Every item type.orx");
    ParsedScenario whole;
    std::string error;
    ASSERT_EQ(ParseScenarioFile(sample, whole, error), READ_OK) << error;
    std::vector<ScenarioItem> six;
    MapResourceSource source;
    for (uint16_t type : {ITEM_COLOR, ITEM_TEXT, ITEM_RTF, ITEM_IMAGE, ITEM_EFFECT, ITEM_WAIT}) {
        auto it = std::find_if(whole.items.begin(), whole.items.end(),
                               [&](const ScenarioItem& item) { return item.type == type; });
        ASSERT_NE(it, whole.items.end()) << type;
        six.push_back(*it);
    }
    for (size_t k = 0; k < whole.keys.size(); ++k) {
        const StoredResource& res = whole.resources[k];
        if (whole.keys[k].kind != ResourceKind::Picture || !res.present) continue;
        const auto from = sample.begin() + static_cast<std::ptrdiff_t>(res.dataOffset);
        source.files[whole.keys[k].path] = {res.header.width, res.header.height,
                                            std::vector<uint8_t>(from, from + res.header.dataSize)};
    }
    std::vector<uint8_t> good;
    ScenarioWriteReport report;
    ASSERT_TRUE(BuildScenarioFile(six, {64, 32, 16, 16, 2}, source, good, report));
    ASSERT_TRUE(report.notEmbedded.empty());
    ParsedScenario parsed;
    ASSERT_EQ(ParseScenarioFile(good, parsed, error), READ_OK) << error;
    ASSERT_EQ(parsed.items.size(), 6u);
    const std::string picture = parsed.items[3].images.at(0).name;
    ASSERT_FALSE(picture.empty());
    // Where the rich text's type and the stored bitmap's compression field lie.
    size_t richText = 24;
    {
        ByteReader r(good);
        r.seek(24);
        for (size_t i = 0; i < 2; ++i) {
            ScenarioItem item;
            item.type = r.u16();
            item.subCount = r.u16();
            ScenarioFault fault = ScenarioFault::None;
            ASSERT_TRUE(ReadItemPayload(r, SCENARIO_VERSION, item, fault)) << static_cast<int>(fault);
            richText = r.pos();
        }
        ASSERT_EQ(good[richText] | good[richText + 1] << 8, ITEM_RTF);
    }
    const size_t table = TableAt(good);
    const size_t compression = table + (good[table + 16] | good[table + 17] << 8) + 16 + 16;

    const uint32_t height = parsed.resources[0].header.height;

    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> mutate;
        ScenarioFault fault;
        std::string says;    // in English
        std::string window;  // in the built-in Korean, as the windows and the tools say it
    } cases[] = {
        {"count 7", [](auto& d) { SetU16(d, 18, 7); }, ScenarioFault::ItemCountWrong,
         "The scenario file is damaged: its header counts 7 items, but the file holds 6.",
         "시나리오 파일이 손상되었습니다: 헤더에는 항목이 7개로 적혀 있지만 파일에 들어 있는 항목은 6개입니다."},
        {"count 8", [](auto& d) { SetU16(d, 18, 8); }, ScenarioFault::ItemCountWrong,
         "The scenario file is damaged: its header counts 8 items, but the file holds 6.",
         "시나리오 파일이 손상되었습니다: 헤더에는 항목이 8개로 적혀 있지만 파일에 들어 있는 항목은 6개입니다."},
        {"count 30", [](auto& d) { SetU16(d, 18, 30); }, ScenarioFault::ItemCountWrong,
         "The scenario file is damaged: its header counts 30 items, but the file holds 6.",
         "시나리오 파일이 손상되었습니다: 헤더에는 항목이 30개로 적혀 있지만 파일에 들어 있는 항목은 6개입니다."},
        {"count 0", [](auto& d) { SetU16(d, 18, 0); }, ScenarioFault::ItemCountWrong,
         "The scenario file is damaged: its header counts 0 items, but the file holds 6.",
         "시나리오 파일이 손상되었습니다: 헤더에는 항목이 0개로 적혀 있지만 파일에 들어 있는 항목은 6개입니다."},
        {"count 1", [](auto& d) { SetU16(d, 18, 1); }, ScenarioFault::ItemCountWrong,
         "The scenario file is damaged: its header counts 1 item, but the file holds 6.",
         "시나리오 파일이 손상되었습니다: 헤더에는 항목이 1개로 적혀 있지만 파일에 들어 있는 항목은 6개입니다."},
        {"count 5", [](auto& d) { SetU16(d, 18, 5); }, ScenarioFault::ItemCountWrong,
         "The scenario file is damaged: its header counts 5 items, but the file holds 6.",
         "시나리오 파일이 손상되었습니다: 헤더에는 항목이 5개로 적혀 있지만 파일에 들어 있는 항목은 6개입니다."},
        {"rich text's type 128 made 0", [&](auto& d) { SetU16(d, richText, 0); }, ScenarioFault::UnknownItemType,
         "The scenario file is damaged: item 3 has an unknown item type (0).",
         "시나리오 파일이 손상되었습니다: 3번 항목의 종류(0)를 알 수 없습니다."},
        {"rich text's type 128 made 200", [&](auto& d) { SetU16(d, richText, 200); }, ScenarioFault::UnknownItemType,
         "The scenario file is damaged: item 3 has an unknown item type (200).",
         "시나리오 파일이 손상되었습니다: 3번 항목의 종류(200)를 알 수 없습니다."},
        {"bitmap marked RLE8", [&](auto& d) { SetU32(d, compression, 1); }, ScenarioFault::PictureCompressed,
         "The scenario file is damaged: embedded picture 1 (" + picture +
             ") is stored compressed (compression 1); scenario files hold uncompressed bitmaps only.",
         "시나리오 파일이 손상되었습니다: 1번 포함 그림(" + picture +
             ")이 압축된 비트맵(압축 방식 1)으로 저장되어 있습니다. 시나리오 파일에는 압축되지 않은 비트맵만 "
             "들어갑니다."},
        {"bitmap marked RLE4", [&](auto& d) { SetU32(d, compression, 2); }, ScenarioFault::PictureCompressed,
         "The scenario file is damaged: embedded picture 1 (" + picture +
             ") is stored compressed (compression 2); scenario files hold uncompressed bitmaps only.",
         "시나리오 파일이 손상되었습니다: 1번 포함 그림(" + picture +
             ")이 압축된 비트맵(압축 방식 2)으로 저장되어 있습니다. 시나리오 파일에는 압축되지 않은 비트맵만 "
             "들어갑니다."},
        {"bitmap one row higher than its header", [&](auto& d) { SetU32(d, compression - 8, height + 1); },
         ScenarioFault::PictureDamaged,
         "The scenario file is damaged: embedded picture 1 (" + picture + ") is not a bitmap of the size it gives.",
         "시나리오 파일이 손상되었습니다: 1번 포함 그림(" + picture + ")이 적힌 크기의 비트맵이 아닙니다."},
    };
    UseBuiltinResources(OrvixBuiltinResources());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> d = good;
        c.mutate(d);
        ParsedScenario damaged;
        EXPECT_NE(ParseScenarioFile(d, damaged, error), READ_OK);
        EXPECT_EQ(damaged.refusal.fault, c.fault);
        EXPECT_EQ(ScenarioRefusalWord(damaged.refusal), c.says);
        EXPECT_EQ(error, c.window);
        EXPECT_EQ(ScenarioRefusalText(damaged.refusal), c.window);
    }
}

// The damage a refusal names is the item where it lies, also when it is
// the last item and the walk past it finds the resource table: a last item
// of a type no item has (whose payload is then read as more items), and a
// last item cut short (whose payload then takes in the table's header).
TEST_F(HostileFileTest, DamageOfTheLastItemNamesThatItem) {
    // wait (24-31), effect (32-43), wait (44-51), external output (52-71),
    // padding to the table at 80. The last wait's amount is 16, the type
    // word of a wait: read as an item header, it makes one more item.
    std::vector<ScenarioItem> items(4);
    items[0].type = ITEM_WAIT;
    items[1].type = ITEM_EFFECT;
    items[2].type = ITEM_WAIT;
    items[2].waitAmount = ITEM_WAIT;
    items[3].type = ITEM_EXTERNAL_OUTPUT;
    std::vector<uint8_t> good;
    ScenarioWriteReport report;
    MapResourceSource noFiles;
    ASSERT_TRUE(BuildScenarioFile(items, {64, 32, 16, 16, 2}, noFiles, good, report));
    ASSERT_EQ(TableAt(good), 80u);
    ASSERT_EQ(Parse(good), READ_OK);
    // Three items, the third a wait: the file ends with its table at 64.
    std::vector<uint8_t> three(good.begin(), good.begin() + 52);
    three.resize(64, 0);
    three.insert(three.end(), {'R', 'E', 'S', 'H', 64, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    SetU16(three, 18, 3);
    SetU32(three, 4, static_cast<uint32_t>(three.size()));
    ASSERT_EQ(Parse(three), READ_OK);

    // An effect (24-35) and a wait (36-43): the wait lies where the padding
    // before the table at 48 would be if the effect were the last item.
    std::vector<ScenarioItem> pair(2);
    pair[0].type = ITEM_EFFECT;
    pair[1].type = ITEM_WAIT;
    pair[1].subCount = 1;
    pair[1].waitAmount = 3;
    std::vector<uint8_t> two;
    ASSERT_TRUE(BuildScenarioFile(pair, {64, 32, 16, 16, 2}, noFiles, two, report));
    ASSERT_EQ(TableAt(two), 48u);
    ASSERT_EQ(Parse(two), READ_OK);

    struct Case {
        const char* name;
        std::function<std::vector<uint8_t>()> make;
        ScenarioFault fault;
        std::string says;
    };
    auto typed = [&](uint16_t type) {
        return [&three, type] {
            std::vector<uint8_t> d = three;
            SetU16(d, 44, type);
            return d;
        };
    };
    const Case cases[] = {
        {"last type 0x1234", typed(0x1234), ScenarioFault::UnknownItemType,
         "The scenario file is damaged: item 3 has an unknown item type (4660)."},
        {"last type 0x4003", typed(0x4003), ScenarioFault::UnknownItemType,
         "The scenario file is damaged: item 3 has an unknown item type (16387)."},
        {"last type 0x8006", typed(0x8006), ScenarioFault::UnknownItemType,
         "The scenario file is damaged: item 3 has an unknown item type (32774)."},
        {"last type 0x1234 where padding would be",
         [&] {
             std::vector<uint8_t> d = two;
             SetU16(d, 36, 0x1234);
             return d;
         },
         ScenarioFault::UnknownItemType, "The scenario file is damaged: item 2 has an unknown item type (4660)."},
        {"first type 0x1234",
         [&] {
             std::vector<uint8_t> d = three;
             SetU16(d, 24, 0x1234);
             return d;
         },
         ScenarioFault::UnknownItemType, "The scenario file is damaged: item 1 has an unknown item type (4660)."},
        {"last item 8 bytes short",
         [&] {
             // The external output keeps 8 of its 16 bytes; the table
             // follows at 64, inside what its payload would take.
             std::vector<uint8_t> d(good.begin(), good.begin() + 64);
             d.insert(d.end(), {'R', 'E', 'S', 'H', 64, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
             SetU32(d, 4, static_cast<uint32_t>(d.size()));
             return d;
         },
         ScenarioFault::ItemCutShort, "The scenario file is damaged: item 4, the item is cut short."},
        {"count 1 of 3",
         [&] {
             std::vector<uint8_t> d = three;
             SetU16(d, 18, 1);
             return d;
         },
         ScenarioFault::ItemCountWrong, "The scenario file is damaged: its header counts 1 item, but the file holds 3."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> d = c.make();
        ParsedScenario parsed;
        std::string error;
        EXPECT_NE(ParseScenarioFile(d, parsed, error), READ_OK);
        EXPECT_EQ(parsed.refusal.fault, c.fault);
        EXPECT_EQ(ScenarioRefusalWord(parsed.refusal), c.says);
    }
}

TEST_F(HostileFileTest, EverySlotZeroOpensWithTheFilesReportedMissing) {
    std::vector<uint8_t> d = Good();
    const size_t table = TableAt(d);
    SetU32(d, table + 16, 0);
    ParsedScenario parsed;
    std::string error;
    ASSERT_EQ(ParseScenarioFile(d, parsed, error), READ_OK);
    EXPECT_FALSE(parsed.resources[0].present);
    TempFolder dir;
    ExtractionReport report = ExtractResources(parsed, d, {dir / "temp", "x", false, {}, {}});
    EXPECT_EQ(report.notStored, std::vector<std::string>{"/nowhere/a.bmp"});
    EXPECT_EQ(report.written, std::vector<std::string>{dir / "temp/x0.bmp"});
    EXPECT_EQ(parsed.items[0].images[0].path, "/nowhere/a.bmp");
}

TEST_F(HostileFileTest, TruncationsAndRandomDamageNeverCrash) {
    const std::vector<uint8_t> good = Good();
    // Every cut, once as it is and once with the total length made to fit.
    for (size_t n = 0; n < good.size(); ++n) {
        std::vector<uint8_t> d(good.begin(), good.begin() + static_cast<long>(n));
        EXPECT_NE(Parse(d), READ_OK) << n;
        if (n >= 8) {
            SetU32(d, 4, static_cast<uint32_t>(n));
            Parse(d);
        }
    }
    std::mt19937 rng(1234);
    TempFolder dir;
    int extracted = 0;
    for (int i = 0; i < 2000; ++i) {
        std::vector<uint8_t> d = good;
        int flips = 1 + static_cast<int>(rng() % 8);
        for (int f = 0; f < flips; ++f) d[rng() % d.size()] = static_cast<uint8_t>(rng());
        ParsedScenario parsed;
        std::string error;
        if (ParseScenarioFile(d, parsed, error) == READ_OK && extracted++ < 20) {
            // Whatever parses must also extract without reading outside the file.
            ExtractResources(parsed, d, {dir / "t", "f", false, {}, {}});
        }
    }
}

}  // namespace
}  // namespace orvix
