// The card format and the SD output on FAT32 image files: formatted by
// mkfs.fat, written with mtools, read back with mtools, fsck.fat and the
// independent walker. No loop device, no rights.
#include "board_test_util.h"

#include "orvix/compiler/sd_format.h"
#include "orvix/compiler/sd_output.h"
#include "platform/file_io.h"
#include "platform/process.h"
#include "platform/resources.h"
#include "platform/testing/recording_ui.h"
#include "resources/orvix_resources.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using namespace orvix;
using namespace orvix::test;

namespace {

// Growing an empty file with ftruncate gives an image that reads as zeros without writing them.
// O_TRUNC drops what an earlier image of the same name held, and the descriptor is closed on
// failure too.
bool MakeImage(const std::string& path, uint64_t bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const bool ok = fd >= 0 && ::ftruncate(fd, static_cast<off_t>(bytes)) == 0;
    if (fd >= 0) ::close(fd);
    return ok;
}

// Each argument goes between single quotes, so a path with spaces stays one argument; an argument
// must not contain a single quote itself.
ScriptRun RunTool(const std::string& name, const std::vector<std::string>& args) {
    std::string cmd = "'" + FindProgram(name) + "'";
    for (const std::string& a : args) cmd += " '" + a + "'";
    return RunCommandLine(cmd);
}

class CardImages : public testing::Test {
protected:
    void SetUp() override {
        UseBuiltinResources(OrvixBuiltinResources());
        // A fatal assertion in SetUp keeps the test body from running, so a machine without these
        // tools reports a failure that names the missing one.
        for (const char* tool : {"mkfs.fat", "fsck.fat", "mcopy", "mdir"})
            ASSERT_FALSE(FindProgram(tool).empty()) << tool << " is not installed";
    }
    BoardTempFolder folder;
    RecordingUi ui;
};

TEST(SdFormatRules, BlocksAndFiles) {
    // The size is judged in whole MiB: one byte below 513 MiB still counts as 512 and gets the
    // small layout, and one byte more gets the large one.
    EXPECT_EQ(SdFormatBlocks(512ull << 20), kSdSmallCardBlocks);
    EXPECT_EQ(SdFormatBlocks((513ull << 20) - 1), kSdSmallCardBlocks);  // 512 MiB when shifted
    EXPECT_EQ(SdFormatBlocks(513ull << 20), kSdLargeCardBlocks);
    const std::vector<SdCardFile> files = SdFormatFiles(kSdSmallCardBlocks);
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0].name, "ksdh.inf");
    EXPECT_EQ(files[0].blocks, 8u);
    EXPECT_EQ(files[2].name, "ksd1.ksd");
}

TEST_F(CardImages, FormatFillsTheThreeFilesAndFailsWithoutRoom) {
    // 400 MiB lies below the 512 MiB limit, which is why the successful case is checked against
    // kSdSmallCardBlocks further down.
    struct Case {
        const char* name;
        uint64_t bytes;
        SdFormatCode code;
    } cases[] = {
        {"a 400 MiB card", 400ull << 20, SdFormatCode::Ok},
        {"a 64 MiB card has no room", 64ull << 20, SdFormatCode::NoRoom},
        {"a 1 MiB card has no room", 1ull << 20, SdFormatCode::NoRoom},
        {"a 16 KiB image cannot be formatted", 16ull << 10, SdFormatCode::FormatFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string image = folder / "card.img";
        // The failing cases leave their image behind, since they continue before the removal at
        // the end; making the image anew under the same name empties it for the next case.
        ASSERT_TRUE(MakeImage(image, c.bytes));
        auto card = OpenImageCard(image);
        std::vector<std::string> status;
        uint64_t last = 0;
        SdFormatCallbacks cb;
        cb.status = [&](const std::string& s) { status.push_back(s); };
        // Progress may repeat a value but must not go back; the last value is kept for the check
        // of the total.
        cb.progress = [&](uint64_t p) {
            EXPECT_GE(p, last);
            last = p;
            return true;
        };
        const SdFormatResult r = FormatSdCard(*card, "card.img", cb);
        ASSERT_EQ(r.code, c.code) << r.why;
        ASSERT_FALSE(status.empty());
        // The steps in the interface language (here the built-in Korean).
        EXPECT_EQ(status.front(), "드라이브 : card.img => 포맷하는 중...");
        // The failing cases end here, as they have no finished card to inspect; even they have
        // reported the opening status line before failing.
        if (c.code != SdFormatCode::Ok) {
            EXPECT_NE(status.back(), "포맷을 마쳤습니다");
            // The box names the reason below the failure.
            ASSERT_FALSE(r.why.empty());
            EXPECT_EQ(SdFormatFailureMessage(r), "SD 카드를 포맷하지 못했습니다.\n" + r.why);
            continue;
        }
        EXPECT_EQ(status.back(), "포맷을 마쳤습니다");
        EXPECT_EQ(last, 2ull * kSdSmallCardBlocks + 8);  // of a range of 2 x blocks + 9
        // With -n fsck.fat only reports and changes nothing, so exit code 0 means that the file
        // system was consistent as FormatSdCard left it.
        const ScriptRun fsck = RunTool("fsck.fat", {"-n", image});
        EXPECT_EQ(fsck.exitCode, 0) << fsck.output;
        // Read every file back off the image and check its bytes.
        for (const SdCardFile& f : SdFormatFiles(kSdSmallCardBlocks)) {
            const std::string out = folder / ("back-" + f.name);
            // The "::" prefix means a path inside the image given with -i, so the file is read
            // through its FAT entries without mounting anything.
            const ScriptRun copy = RunTool("mcopy", {"-i", image, "::" + f.name, out});
            ASSERT_EQ(copy.exitCode, 0) << copy.output;
            std::vector<uint8_t> bytes;
            ASSERT_TRUE(ReadWholeFile(out, bytes));
            // A block is 512 bytes, so the 8 blocks of "ksdh.inf" must come back as 4096 bytes.
            EXPECT_EQ(bytes.size(), uint64_t(f.blocks) * 512);
            // The count equals the size only if no byte differs from 0xFF. std::count returns a
            // signed number, hence the cast of the size.
            EXPECT_EQ(std::count(bytes.begin(), bytes.end(), uint8_t(0xFF)), std::ptrdiff_t(bytes.size()));
            fs::remove(out);
        }
        fs::remove(image);
    }
}

// The scenario is first written to a plain folder, then copied into the image as a tree, and the
// walker checks what mtools copies back out.
TEST_F(CardImages, ScenarioWrittenOntoAnImageReadsBack) {
    const std::string image = folder / "card.img";
    ASSERT_TRUE(MakeImage(image, 40ull << 20));
    auto card = OpenImageCard(image);
    std::string why;
    // Only the bare file system is made here: FormatSdCard also needs room for its three files,
    // and already reports NoRoom on a 64 MiB card.
    ASSERT_TRUE(card->FormatFat32(why)) << why;
    ASSERT_EQ(card->FileSystem(), "FAT32");

    BoxTextRenderer renderer;
    const std::string F = Fixtures();
    std::vector<ScenarioItem> items = {PictureItem(ITEM_IMAGE, F + "bmp24.bmp"), TextItem("{\\rtf1 t}"),
                                       CharLineItem("AB", "Sans", 9, 0xFFFFFF),
                                       PictureItem(ITEM_ANIMATION, F + "anim.gif", 0), MovieItem(F + "movie.kmv")};
    fs::create_directory(folder / "stage");
    SdOutputJob job;
    job.items = items;
    // The trailing slash matters, because the card folder's path is made by appending its name
    // directly to cardRoot.
    job.cardRoot = folder / "stage/";
    job.containerPath = folder / "orvix.rs1";
    job.pack = InProcessPacker();
    job.env.sources.textRenderer = &renderer;
    job.env.tempFolder = folder.path() + "/";
    job.env.showProgress = false;
    const SdOutputResult r = WriteSdCard(job);
    ASSERT_EQ(r.code, SdOutputCode::Ok) << r.message;
    ASSERT_TRUE(card->PutTree(folder / "stage", why)) << why;

    const ScriptRun fsck = RunTool("fsck.fat", {"-n", image});
    EXPECT_EQ(fsck.exitCode, 0) << fsck.output;
    fs::create_directory(folder / "back");
    const ScriptRun again = RunTool("mcopy", {"-s", "-i", image, "::orvix.kzp", "::eRes", folder / "back/"});
    ASSERT_EQ(again.exitCode, 0) << again.output;
    // The five items take the numbers 24 to 28 in list order. The animation has kind 1 and the
    // movie kind 2, both with attribute 0; the movie's option 3 comes from MovieItem's default.
    const ScriptRun walk = RunWalker("--card '" + folder / "back" + "' --expect-refs "
                                     "'1,0,24,0,0;1,0,25,0,0;1,0,26,0,0;0,1,27,0,0;0,2,28,3,0'");
    EXPECT_EQ(walk.exitCode, 0) << walk.output;
}

} // namespace
