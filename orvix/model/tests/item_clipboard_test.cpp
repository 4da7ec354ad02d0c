// The clipboard block: the exact bytes of a small copy (also read by an
// independent Python reader), every type through a copy and a paste, and
// damaged blocks that end the paste cleanly with the items before kept.
#include "orvix/model/item_clipboard.h"
#include "tests/fuzz/clipboard_fuzz_body.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

using namespace orvix;

namespace {

// Builds scenario items, encodes them into the clipboard block and decodes them again, comparing
// bytes, kept items and the complete flag. EncodeItemsToClipboard takes the list and the indexes
// to copy; DecodeClipboardBlock gives back the items it could read and whether the paste finished.
// The same block can go through a temporary file to a Python script whose printed text is
// compared, so a mistake shared by encoder and decoder still shows. The damage tests start from
// one good block whose offsets are fixed, so a change to its items moves every offset they patch.
ScenarioItem Item(uint16_t type) {
    ScenarioItem it;
    it.type = type;
    it.subCount = 1;
    return it;
}

// The numbers are chosen so that a swapped field or byte order shows: 0x01020304 must be printed
// by the Python reader as 16909060 and 0x0A0B0C0D as 168496141.
ImageFileEntry Entry(const std::string& path, const std::string& name) {
    return {1, path, name, 7, 0x01020304, 0x0A0B0C0D, 5, 6};
}

// One item of every type that has a clipboard form, each with fields that
// tell the blocks apart.
std::vector<ScenarioItem> EveryClipboardType() {
    std::vector<ScenarioItem> v;
    // The returned reference points into the vector, and the next add may move the storage. Finish
    // filling one item before adding another.
    auto add = [&](uint16_t t) -> ScenarioItem& { return v.emplace_back(Item(t)); };
    add(ITEM_IMAGE).images = {Entry("C:\\p\\a.bmp", "a.bmp")};
    add(ITEM_BUILTIN_IMAGE).images = {Entry("ipack/x.kpk", "")};
    add(ITEM_ANIMATION).images = {Entry("C:\\p\\anim.gif", "anim.gif")};
    add(ITEM_COLOR).color = ItemColor::FromRgb(1, 2, 3);
    add(ITEM_REGION).region = {1, 2, 30, 40};
    auto& wait = add(ITEM_WAIT);
    wait.waitAmount = 1500;
    wait.waitUnit = 1;
    add(ITEM_EFFECT).effect = {{701, 12, 30}, 9};
    auto& text = add(ITEM_TEXT);
    text.textBlock.text = "hello";
    text.textBlock.backColor = 0x112233;
    text.textBlock.smoothing = -2;
    text.textBlock.shadowColor = 0x445566;
    text.textBlock.hasBackImage = 1;
    text.images = {Entry("C:\\bg\\back.bmp", "back.bmp")};
    auto& rtf = add(ITEM_RTF);
    rtf.textBlock.text = "abc";
    rtf.textBlock.source = "{\\rtf1 abc}";
    rtf.textBlock.fitToScreen = 1;
    auto& clock = add(ITEM_CLOCK);
    clock.clockStyle = 0x0203;
    clock.clockSeconds = 1;
    add(ITEM_REGION_EFFECT).panZoom = {1, 2, 3, 4, 5, 6, 7, 8, {}, 2000, 40};
    add(ITEM_TIME_SCHEDULE).hourly.startTime = 930;
    auto& tabs = add(ITEM_TAB);
    // Runs 1, 4, 7 and so on; with 256 positions the last is 3 * 255 + 1 = 766, the value the
    // Python reader's output is searched for.
    for (uint32_t i = 0; i < kTabCount; ++i) tabs.tabs.push_back(3 * i + 1);
    add(ITEM_EXTERNAL_INFO).externalInfo = {0x83, 2, 0, 0, ItemColor::FromRgb(9, 8, 7), {}};
    add(ITEM_NO_ACCIDENT).noAccident = {1, 2, 3, 4, 0};
    add(ITEM_DDAY).dday = {261231, 1, 2, 3, 1};
    add(ITEM_DEPT_NO_ACCIDENT).department = {2, 1, 1, 0, 5, {}};
    auto& movie = add(ITEM_MOVIE);
    movie.tail.moviePath = "C:\\m\\clip.kmv";
    movie.tail.movieName = "clip.kmv";
    movie.tail.repeatCount = 3;
    movie.tail.reserved = {4, 5, 6};
    add(ITEM_BRIGHTNESS).brightness = {0x8001, 1830, 40, {}};
    add(ITEM_KEY_ID).keyId.keyId = 77;
    add(ITEM_DATE_SCHEDULE).dateSchedule = {260101, 2, 261231, 0};
    auto& annual = add(ITEM_ANNUAL_SCHEDULE);
    uint16_t days = 0;
    // Encoding the dates fills both the day list and the day count, so it has to run before the
    // fixed block below, which stores that count and the byte length of the list.
    EXPECT_TRUE(EncodeAnnualDays({{1, 1}, {5, 5}, {12, 25}}, annual.annualDays, days));
    annual.annual = {days, int16_t(annual.annualDays.bytes.size()), 0, 2026, 1, 0x41, 0};
    add(ITEM_EXTERNAL_OUTPUT).externalOutput = {200, 1, {}};
    return v;
}

std::vector<int> AllIndexes(size_t n) {
    std::vector<int> v;
    for (size_t i = 0; i < n; ++i) v.push_back(static_cast<int>(i));
    return v;
}

std::vector<ScenarioItem> ColourWaitPicture() {
    std::vector<ScenarioItem> items = {Item(ITEM_COLOR), Item(ITEM_WAIT), Item(ITEM_IMAGE)};
    items[0].color = ItemColor::FromRgb(0xFF, 0, 0);
    items[1].waitAmount = 2;
    items[2].images = {{1, "C:\\p\\a.bmp", "a.bmp", 0, 0, 0, 0, 0}};
    return items;
}

// The exit code stays -1 when the command could not be started or the child did not exit normally,
// so neither can pass for a good run.
struct PeerRun {
    int exitCode = -1;
    std::string output;
};

// Writes the block to a fresh temporary file and runs the script on it through the shell. Standard
// error is joined to the output, so a Python traceback appears in the message of the failing
// check.
PeerRun RunPythonReader(const std::vector<uint8_t>& block) {
    // mkstemp replaces the six X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char name[] = "/tmp/orvix-clip-XXXXXX";
    int fd = mkstemp(name);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, block.data(), block.size()), static_cast<ssize_t>(block.size()));
    close(fd);
    const std::string cmd = std::string("/usr/bin/python3 '") + ORVIX_SOURCE_DIR +
                            "/orvix/model/tests/clipboard_peer.py' '" + name + "' 2>&1";
    PeerRun run;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[512];
        while (size_t n = fread(buf, 1, sizeof buf, p)) run.output.append(buf, n);
        // pclose waits for the child to end, which is why the file can be removed afterwards
        // without taking it away from a reader still at work.
        int status = pclose(p);
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::remove(name);
    return run;
}

TEST(ItemClipboard, ColourWaitAndPictureMakeTheEightyFourByteBlock) {
    const std::vector<uint8_t> block = EncodeItemsToClipboard(ColourWaitPicture(), {0, 1, 2});
    // All numbers are little-endian. The header holds the record count and the size of the whole
    // block, 16 + 12 + 12 + 44 = 84. A record's length includes its own 8-byte start, so the
    // picture has 8 + 4 for the attribute + 12 for the path + 8 for the name + 12 for the last
    // fields = 44.
    const std::vector<uint8_t> expected = {
        'O', 'C', '0', '1', 3, 0, 0, 0, 84, 0, 0, 0, 0, 0, 0, 0,           // header
        'C', 'H', 4, 0, 12, 0, 0, 0, 0, 0, 0xFF, 0,                         // colour: blue, green, red, 0
        'C', 'H', 16, 0, 12, 0, 0, 0, 2, 0, 0, 0,                           // wait 2, seconds
        'C', 'H', 1, 0, 44, 0, 0, 0, 1, 0, 0, 0,                            // picture, attribute 1
        'C', ':', '\\', 'p', '\\', 'a', '.', 'b', 'm', 'p', 0, 0,           // path, 10 + 2
        'a', '.', 'b', 'm', 'p', 0, 0, 0,                                   // name, 5 + 3
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                                 // code, values, options
    };
    EXPECT_EQ(block, expected);

    const PeerRun run = RunPythonReader(block);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output,
              "block records=3 used=84\n"
              "record type=4 length=12 fixed=0000ff00\n"
              "record type=16 length=12 fixed=02000000\n"
              "record type=1 length=44 attr=1 path=C:\\p\\a.bmp name=a.bmp code=0 value=0 value2=0 options=0,0\n");
}

TEST(ItemClipboard, EveryTypeRoundTripsAndThePythonReaderAgrees) {
    const std::vector<ScenarioItem> items = EveryClipboardType();
    std::vector<int> encoded;
    // The last argument receives the indexes that were really written. It must equal the full list
    // here, since one type without a clipboard form would end the copy early.
    const std::vector<uint8_t> block = EncodeItemsToClipboard(items, AllIndexes(items.size()), &encoded);
    EXPECT_EQ(encoded, AllIndexes(items.size()));
    const ClipboardPaste paste = DecodeClipboardBlock(block);
    EXPECT_TRUE(paste.complete);
    // Stops the test on a size mismatch, because the loop below indexes both lists with the same
    // i.
    ASSERT_EQ(paste.items.size(), items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(paste.items[i], items[i]) << "type " << items[i].type;
        EXPECT_EQ(paste.items[i].subCount, 1);
    }
    const PeerRun run = RunPythonReader(block);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // One record for each item of EveryClipboardType; adding a type there means raising this
    // number.
    EXPECT_NE(run.output.find("block records=23"), std::string::npos) << run.output;
    // Checks that a text record carries its background picture as a full file entry after the text
    // fields. The shadow value 4478310 is 0x445566.
    EXPECT_NE(run.output.find("text=hello source= back_image=1 shadow=4478310 attr=1 path=C:\\bg\\back.bmp "
                              "name=back.bmp code=7 value=16909060 value2=168496141 options=5,6"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("tabs=1,4..766"), std::string::npos) << run.output;
}

TEST(ItemClipboard, StringPaddingAndTheStopAtACharacterLine) {
    struct Case {
        std::string path;
        // The whole record: 8 bytes of tag, type and length, 4 for the attribute, the padded path,
        // 4 for the name and 12 for the rest. "abcd" takes 8 bytes with its zero and padding,
        // giving 36; the 12-character path takes 16, giving 44.
        uint32_t recordLength;
    };
    // Path takes (len + 4) & ~3 bytes; the name "" takes 4.
    for (const Case& c : {Case{"", 32}, Case{"abc", 32}, Case{"abcd", 36}, Case{"abcde", 36},
                          Case{"C:\\p\\abc.bmp", 44}}) {
        std::vector<ScenarioItem> items = {Item(ITEM_IMAGE)};
        items[0].images = {{1, c.path, "", 0, 0, 0, 0, 0}};
        const auto block = EncodeItemsToClipboard(items, {0});
        ByteReader r(block);
        // Skips the 16-byte header, then the tag and type of the first record, to stand on its
        // length.
        r.seek(16 + 4);
        EXPECT_EQ(r.u32(), c.recordLength) << c.path;
        EXPECT_EQ(DecodeClipboardBlock(block).items.at(0).images.at(0).path, c.path);
    }

    // A character line ends the copy: the colour before it stays.
    std::vector<ScenarioItem> items = {Item(ITEM_COLOR), Item(ITEM_CHAR_LINE), Item(ITEM_WAIT)};
    std::vector<int> encoded;
    const auto block = EncodeItemsToClipboard(items, {0, 1, 2}, &encoded);
    // The wait at index 2 is left out too, although it could be copied by itself: the copy stops
    // at the character line and does not step over it. The header counts just the one colour
    // record, 16 + 12 = 28 bytes, so the paste still ends as complete.
    EXPECT_EQ(encoded, std::vector<int>{0});
    EXPECT_EQ(block.size(), 28u);
    EXPECT_EQ(block[4], 1);
    const ClipboardPaste paste = DecodeClipboardBlock(block);
    EXPECT_TRUE(paste.complete);
    EXPECT_EQ(paste.items.size(), 1u);

    // Many long rich texts: the block grows with its content.
    std::vector<ScenarioItem> longTexts(40, Item(ITEM_RTF));
    // 40 sources of 4000 characters make 160000 bytes, well past the 65536 checked below.
    for (auto& t : longTexts) t.textBlock.source.assign(4000, 'x');
    const auto big = EncodeItemsToClipboard(longTexts, AllIndexes(longTexts.size()));
    EXPECT_GT(big.size(), 65536u);
    EXPECT_EQ(DecodeClipboardBlock(big).items.size(), 40u);
}

// The good block of ColourWaitPicture (84 bytes) with one change.
std::vector<uint8_t> Damaged(const std::function<void(std::vector<uint8_t>&)>& change) {
    // The block is encoded anew for each call, so changes from one case never reach the next.
    auto block = EncodeItemsToClipboard(ColourWaitPicture(), {0, 1, 2});
    change(block);
    return block;
}

// Overwrites four existing bytes, lowest first, with no bounds check; a case that needs more room
// must resize the block before calling this.
void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

TEST(ItemClipboard, DamagedBlocksStopCleanlyKeepingTheItemsBefore) {
    // Records: colour at 16, wait at 28, picture at 40 (path at 52, name at 64).
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> change;
        // Number of items the paste must still return, that is, the records before the damaged
        // one.
        size_t kept;
    };
    // In the header the count is at 4 and the block size at 8. Each record has its type 2 bytes
    // and its length 4 bytes after its start, so 20, 32 and 44 are the three lengths and 30 is the
    // type of the wait. A huge count still keeps all 3 records, while a picture length of 45 would
    // end at 85, one byte past the block.
    const Case cases[] = {
        {"wrong magic", [](auto& b) { b[0] = 'X'; }, 0},
        {"count 0", [](auto& b) { PutU32(b, 4, 0); }, 0},
        {"count 0xFFFFFFFF", [](auto& b) { PutU32(b, 4, 0xFFFFFFFF); }, 3},
        {"record length 0", [](auto& b) { PutU32(b, 32, 0); }, 1},
        {"record length 3", [](auto& b) { PutU32(b, 32, 3); }, 1},
        {"record length past the end", [](auto& b) { PutU32(b, 44, 45); }, 2},
        {"record shorter than its fields", [](auto& b) { PutU32(b, 20, 10); }, 0},
        {"wrong record tag", [](auto& b) { b[28] = 'X'; }, 1},
        {"unknown type", [](auto& b) { b[30] = 0x77; }, 1},
        {"character line", [](auto& b) { b[30] = 2; }, 1},
        {"unterminated string", [](auto& b) { std::fill(b.begin() + 52, b.end(), 'z'); }, 2},
        {"stray byte in a string's padding", [](auto& b) { b[63] = 'x'; }, 2},
        {"record longer than its fields",
         [](auto& b) {
             // The block size and the record length both grow by 4, so they agree with each other
             // and the sole thing wrong is four bytes that no field uses.
             b.resize(b.size() + 4, 0);
             PutU32(b, 8, 88);
             PutU32(b, 44, 48);
         },
         2},
        {"cut short", [](auto& b) { b.resize(60); }, 2},
        {"header only", [](auto& b) { b.resize(16); }, 0},
        {"shorter than a header", [](auto& b) { b.resize(10); }, 0},
    };
    for (const Case& c : cases) {
        const auto block = Damaged(c.change);
        const ClipboardPaste paste = DecodeClipboardBlock(block);
        EXPECT_EQ(paste.items.size(), c.kept) << c.what;
        // The body used for fuzzing must report the same number of kept items as the direct
        // decode.
        EXPECT_EQ(FuzzClipboardInput(block.data(), block.size()), static_cast<int>(c.kept)) << c.what;
    }

    // Annual day-list lengths outside 0..400 end the paste at that record.
    for (int16_t length : {int16_t(-1), int16_t(401), int16_t(30000)}) {
        std::vector<ScenarioItem> items = {Item(ITEM_COLOR), Item(ITEM_ANNUAL_SCHEDULE)};
        auto block = EncodeItemsToClipboard(items, {0, 1});
        // Pins the layout the patch relies on: with an empty day list the annual record is 24
        // bytes, starts at 28, and has its list length 2 bytes into the fields after the 8-byte
        // record start.
        ASSERT_EQ(block.size(), 16u + 12 + 24);
        block[28 + 8 + 2] = uint8_t(length);
        // The cast to unsigned comes before the shift so that a negative length gives its plain
        // upper byte: -1 is stored as FF FF, and 401 as 91 01.
        block[28 + 8 + 3] = uint8_t(uint16_t(length) >> 8);
        const ClipboardPaste paste = DecodeClipboardBlock(block);
        EXPECT_FALSE(paste.complete) << length;
        EXPECT_EQ(paste.items.size(), 1u) << length;
    }

    // A text whose terminating zero became a stray byte runs on into the
    // fields after it: the paste ends at that record instead of inserting
    // the text with the stray byte and without its background picture.
    std::vector<ScenarioItem> items = {Item(ITEM_COLOR), Item(ITEM_TEXT)};
    items[1].textBlock.text = "<BKIMAGE> ; Hello, LED!";  // 23 bytes: one zero pads it
    items[1].textBlock.hasBackImage = 1;
    items[1].images = {Entry("C:\\bg\\back.bmp", "back.bmp")};
    auto block = EncodeItemsToClipboard(items, {0, 1});
    // Block header, colour record and the start of the text record come first, so the text begins
    // at 36 and its one terminating zero is at 59.
    const size_t zero = 16 + 12 + 8 + 23;
    ASSERT_EQ(block.at(zero), 0);
    block[zero] = 'x';
    const ClipboardPaste paste = DecodeClipboardBlock(block);
    EXPECT_FALSE(paste.complete);
    EXPECT_EQ(paste.items.size(), 1u);
}

TEST(ItemClipboard, FuzzCorpusReplays) {
    const std::filesystem::path corpus = std::filesystem::path(ORVIX_SOURCE_DIR) / "tests/fuzz/corpus/clipboard";
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        std::ifstream in(entry.path(), std::ios::binary);
        // The extra parentheses around the first iterator keep this from being parsed as a
        // function declaration.
        std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string name = entry.path().filename().string();
        const int kept = FuzzClipboardInput(data.data(), data.size());
        EXPECT_GE(kept, 0) << name;
        // Seeds say what they are; inputs the fuzzer found only must not crash.
        const bool complete = DecodeClipboardBlock(data).complete;
        // rfind with position 0 tests for a prefix. Files with neither prefix are still run but
        // may end either way.
        if (name.rfind("good_", 0) == 0) {
            EXPECT_TRUE(complete) << name;
        } else if (name.rfind("bad_", 0) == 0) {
            EXPECT_FALSE(complete) << name;
        }
        ++files;
    }
    // Without this an empty corpus folder would let the test pass having replayed nothing.
    EXPECT_GE(files, 10);
}

} // namespace
