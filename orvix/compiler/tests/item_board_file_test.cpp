// Item board files: the part split, every file checked by the independent
// walker (header, CRC, table, continuation chain, frames, packed form), the
// index slots filled, and failures that leave no file behind.
#include "board_test_util.h"

#include "orvix/compiler/board_data.h"
#include "orvix/compiler/frame_encoders.h"
#include "orvix/compiler/item_board_file.h"
#include "platform/file_io.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>

using namespace orvix;
using namespace orvix::test;

namespace {

TEST(ItemBoardFile, SplitFramesIntoParts) {
    struct Case {
        int frames, width, height, format, limit, parts, perPart;
    } cases[] = {
        {1, 100, 100, 16, 120000, 1, 1},        // still
        {0, 100, 100, 16, 120000, 1, 1},
        {10, 100, 100, 16, 120000, 2, 6},       // 20000-byte frames
        {10, 100, 100, 32, 120000, 2, 6},       // code 32 counts as 16
        {3, 500, 500, 16, 120000, 3, 1},        // a frame above the limit
        {5, 1, 1, 2, 120000, 5, 1},             // estimate below one byte
        {10, 100, 100, 2, 500000, 1, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frames << " " << c.width << " " << c.format);
        const PartSplit s = SplitFramesIntoParts(c.frames, c.width, c.height, c.format, c.limit);
        EXPECT_EQ(s.parts, c.parts);
        EXPECT_EQ(s.framesPerPart, c.perPart);
    }
}

class ItemFiles : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(Fixtures().empty());
        job.boardFolder = folder.path();
        job.pack = InProcessPacker();
    }
    BoardResource Resource(int kind, const std::string& file, int format) {
        BoardResource r;
        r.kind = kind;
        r.key = Fixtures() + file;
        r.fileNumber = kFirstItemFileNumber;
        r.imageFormat = static_cast<uint16_t>(format);
        return r;
    }
    BoardTempFolder folder;
    ItemFileJob job;
    BoardFileIndex index{};
    CBuildTools::UsedNumbers used = CBuildTools::UsedNumbers(kBoardFileSlots, 0);
};

TEST_F(ItemFiles, EveryFilePassesTheWalker) {
    struct Case {
        int kind;
        const char* file;
        int format, maxPart;
        const char* walkKind;
        const char* lossless;  // what the walker packs itself
        int frames, lastNumber;
    } cases[] = {
        {RES_PICTURE, "bmp24.bmp", 16, 500000, "still", "bmp24.bmp", 1, 24},
        {RES_PICTURE, "pic.kif", 4, 500000, "still", "bmp24.bmp", 1, 24},
        {RES_PICTURE, "bmp24.bmp", 1, 500000, "still", "bmp24.bmp", 1, 24},      // mono: one bit a pixel
        {RES_ANIMATION, "anim.gif", 2, 500000, "gif", "anim.gif", 3, 24},
        {RES_ANIMATION, "anim_slow.gif", 32, 100, "gif", "anim_slow.gif", 3, 26},  // one frame per part
        {RES_MOVIE, "movie.kmv", 16, 80, "movie", "movie.kmv", 3, 25},         // two frames, then one
        {RES_MOVIE, "movie_fast.kmv", 11, 500000, "movie", "movie_fast.kmv", 2, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        BoardTempFolder dir;
        job.boardFolder = dir.path();
        job.maxPartBytes = c.maxPart;
        index = {};
        std::string why;
        const int last = WriteItemBoardFile(Resource(c.kind, c.file, c.format), index, used, job, why);
        ASSERT_EQ(last, c.lastNumber) << why;
        const ScriptRun run = RunWalker("--knt '" + dir / "24.knt" + "' --format " + std::to_string(c.format) +
                                        " --frames " + std::to_string(c.frames) + " --source '0=" + c.walkKind + ":" +
                                        Fixtures() + c.lossless + "'");
        EXPECT_EQ(run.exitCode, 0) << run.output;
        for (int n = 24; n <= last; ++n) {
            EXPECT_EQ(index[size_t(n)].fileNumber, n);
            EXPECT_EQ(index[size_t(n)].part, n - 24);
            EXPECT_EQ(index[size_t(n)].sourceKey, Fixtures() + c.file);
            EXPECT_EQ(index[size_t(n)].sourceTime, static_cast<int>(CBuildTools::PackFileTime(Fixtures() + c.file)));
            EXPECT_EQ(index[size_t(n)].packedSize, static_cast<int>(fs::file_size(dir / (std::to_string(n) + ".kzp"))));
        }
        EXPECT_EQ(used[24], 0);  // the compile marks nothing
    }
}

// Files written with the other frame encodings: the walker decodes every
// frame of every part (each part from zero); a format the encoding cannot
// hold fails the item and leaves nothing.
TEST_F(ItemFiles, EncodedFramesPassTheWalker) {
    struct Case {
        int kind;
        const char* file;
        int format, maxPart;
        uint8_t encoding;
        int frames, lastNumber;
    } cases[] = {
        {RES_MOVIE, "movie.kmv", 16, 80, kEncodingDpcmPacked, 3, 25},
        {RES_MOVIE, "movie.kmv", 16, 80, kEncodingDpcmLzw, 3, 25},
        {RES_ANIMATION, "anim_slow.gif", 32, 100, kEncodingDpcmLzw, 3, 26},
        {RES_ANIMATION, "anim.gif", 16, 500000, kEncodingDpcmLzw, 3, 24},
        {RES_PICTURE, "bmp24.bmp", 32, 500000, kEncodingDpcmPacked, 1, 24},
        {RES_PICTURE, "bmp24.bmp", 2, 500000, kEncodingDpcmPacked, 0, 0},   // format 2 has no encoding
        // Boards keep code 32 pictures as 16, which cannot hold codes in place.
        {RES_PICTURE, "bmp24.bmp", 16, 500000, kEncodingDpcmInPlace, 0, 0},
        {RES_ANIMATION, "anim_slow.gif", 32, 100, kEncodingDpcmInPlace, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.file << " encoding " << int(c.encoding) << " format " << c.format);
        BoardTempFolder dir;
        job.boardFolder = dir.path();
        job.maxPartBytes = c.maxPart;
        job.encoding = c.encoding;
        index = {};
        std::string why;
        const int last = WriteItemBoardFile(Resource(c.kind, c.file, c.format), index, used, job, why);
        ASSERT_EQ(last, c.lastNumber) << why;
        if (last == 0) {
            EXPECT_FALSE(why.empty());
            EXPECT_TRUE(fs::is_empty(dir.path()));
            continue;
        }
        const ScriptRun run = RunWalker("--knt '" + dir / "24.knt" + "' --format " + std::to_string(c.format) +
                                        " --frames " + std::to_string(c.frames) + " --mode " +
                                        std::to_string(c.encoding));
        EXPECT_EQ(run.exitCode, 0) << run.output;
    }
}

TEST_F(ItemFiles, FailuresLeaveNoFile) {
    // A file the folder does not take is the disk's fault, told apart from
    // an item that cannot be made, and named with the system's reason.
    struct Case {
        const char* name;
        int kind;
        const char* file;
        bool packs;
        int freeFrom;  // numbers below are taken
        const char* folder;
        bool diskFault;
    } cases[] = {
        {"damaged kif", RES_PICTURE, "bad_damaged.kif", true, 0, "", false},
        {"malformed movie", RES_MOVIE, "bad_frame_size.kmv", true, 0, "", false},
        {"cut movie", RES_MOVIE, "bad_cut.kmv", true, 0, "", false},
        // Parts are written from the first pieces of frames before the
        // damage is found: they go.
        {"movie damaged after some pieces", RES_MOVIE, "late", true, 0, "", false},
        {"compressor fails", RES_PICTURE, "bmp24.bmp", false, 0, "", true},
        {"numbers used up", RES_PICTURE, "bmp24.bmp", true, kBoardFileSlots, "", false},
        {"last number free, two parts needed", RES_MOVIE, "movie.kmv", true, 2047, "", false},
        {"folder gone", RES_MOVIE, "movie.kmv", true, 0, "/gone", true},
    };
    // 400 x 300, four frames to a piece; the seventh frame names another
    // width.
    const std::string late = folder / "late.kmv";
    ASSERT_TRUE(WriteTestMovie(late, 400, 300, 9, false));
    {
        std::fstream f(late, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(std::streamoff(32 + 4 * 9 + 6 * (16 + 400 * 300 * 2) + 6));
        f.put(char(0x91));
        ASSERT_TRUE(f.good());
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BoardTempFolder dir;
        job.boardFolder = dir.path() + c.folder;
        job.maxPartBytes = 40;
        if (!c.packs) job.pack = [](const std::string&, std::span<const uint8_t>, std::string&) { return false; };
        else job.pack = InProcessPacker();
        used.assign(kBoardFileSlots, 0);
        for (int n = 1; n < std::min(c.freeFrom, kBoardFileSlots); ++n) used[size_t(n)] = 1;
        index = {};
        std::string why;
        bool diskFault = !c.diskFault;
        BoardResource res = Resource(c.kind, c.file, 16);
        if (std::string(c.file) == "late") res.key = late;
        EXPECT_EQ(WriteItemBoardFile(res, index, used, job, why, &diskFault), 0);
        EXPECT_FALSE(why.empty());
        EXPECT_EQ(diskFault, c.diskFault) << why;
        if (*c.folder) EXPECT_NE(why.find(job.boardFolder + "/24.knt: "), std::string::npos) << why;
        if (*c.folder) EXPECT_NE(why.find(std::strerror(ENOENT)), std::string::npos) << why;
        EXPECT_TRUE(fs::is_empty(dir.path()));
        for (const BoardFileEntry& e : index) EXPECT_EQ(e.fileNumber, 0);
    }
}

// A part already at its number (as when a text is compiled again) stays
// as it is, also when only its creation stamp differs; its packed file
// stays only when it unpacks to exactly that file: one missing, empty, cut
// short, or made from an earlier file at the number (a run that ended
// before it packed) is made again. A file that differs otherwise, or
// whose checksum no longer matches, is written again.
TEST_F(ItemFiles, SamePartKeepsItsFile) {
    auto patch = [](const std::string& path, size_t at, uint32_t v, bool fixChecksum) {
        std::vector<uint8_t> b;
        ASSERT_TRUE(ReadWholeFile(path, b));
        for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
        if (fixChecksum) {
            const uint32_t crc = Crc32(b.data() + 16, b.size() - 16);
            for (int i = 0; i < 4; ++i) b[12 + i] = uint8_t(crc >> (8 * i));
        }
        ASSERT_TRUE(WriteFileAtomic(path, b));
    };
    const std::vector<uint8_t> notPacked = {0x1f, 0x8b, 8, 0};
    struct Case {
        const char* name;
        std::function<void(const std::string& knt, const std::string& kzp)> change;
        bool kntKept, kzpKept;
    } cases[] = {
        {"unchanged", [](auto&, auto&) {}, true, true},
        {"older creation stamp", [&](auto& knt, auto&) { patch(knt, 20, 0x12345678, true); }, true, false},
        {"packed file missing", [](auto&, auto& kzp) { fs::remove(kzp); }, true, false},
        {"packed file empty", [](auto&, auto& kzp) { fs::resize_file(kzp, 0); }, true, false},
        {"packed file cut short", [](auto&, auto& kzp) { fs::resize_file(kzp, fs::file_size(kzp) / 2); }, true, false},
        {"packed file not a container", [&](auto&, auto& kzp) { ASSERT_TRUE(WriteFileAtomic(kzp, notPacked)); },
         true, false},
        {"pixels differ", [&](auto& knt, auto&) { patch(knt, fs::file_size(knt) - 40, 0xDEADBEEF, true); }, false,
         false},
        {"checksum wrong", [&](auto& knt, auto&) { patch(knt, 20, 0x12345678, false); }, false, false},
    };
    // Each case with the files written in place, and staged as the compile
    // stages them: made in a folder of their own and put in place by the
    // caller once flushed.
    for (const Case& c : cases) {
        for (const bool staging : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (staging ? ", staged" : ""));
            BoardTempFolder dir;
            job.boardFolder = dir.path();
            std::vector<std::string> unflushed;
            std::vector<std::pair<std::string, std::string>> staged;
            job.unflushed = &unflushed;
            job.staged = staging ? &staged : nullptr;
            job.stagingFolder = dir / "stage";
            fs::create_directories(job.stagingFolder);
            auto putInPlace = [&] {
                for (const auto& [made, name] : staged) fs::rename(made, name);
                staged.clear();
            };
            std::string why;
            ASSERT_EQ(WriteItemBoardFile(Resource(RES_PICTURE, "bmp24.bmp", 16), index, used, job, why), 24) << why;
            putInPlace();
            const std::string knt = dir / "24.knt", kzp = dir / "24.kzp";
            c.change(knt, kzp);
            const FileStamp kntBefore = FileStampOf(knt), kzpBefore = FileStampOf(kzp);
            unflushed.clear();
            index = {};
            ASSERT_EQ(WriteItemBoardFile(Resource(RES_PICTURE, "bmp24.bmp", 16), index, used, job, why), 24) << why;
            // Staged, the files at the number stay as they were until the
            // new ones are put in their place: an index that names them
            // finds a whole file at every moment.
            if (staging) {
                EXPECT_EQ(FileStampOf(knt), kntBefore);
                EXPECT_EQ(FileStampOf(kzp), kzpBefore);
            }
            // Kept or not, each file is flushed before anything names it:
            // the run that wrote a kept one may have ended before its
            // flush. Staged files are flushed by the caller before they
            // take their names; a kept part's old packed file stays until
            // the new one takes its place.
            using Files = std::vector<std::string>;
            using Staged = std::vector<std::pair<std::string, std::string>>;
            const std::string stagedKnt = job.stagingFolder + "/24.knt", stagedKzp = job.stagingFolder + "/24.kzp";
            if (!staging) {
                EXPECT_EQ(unflushed, (Files{knt, kzp}));
            } else if (c.kzpKept) {
                EXPECT_EQ(unflushed, (Files{knt, kzp}));
                EXPECT_TRUE(staged.empty());
            } else if (c.kntKept) {
                EXPECT_EQ(unflushed, Files{knt});
                EXPECT_EQ(staged, (Staged{{stagedKzp, kzp}}));
                EXPECT_EQ(FileStampOf(kzp), kzpBefore);
            } else {
                EXPECT_TRUE(unflushed.empty());
                EXPECT_EQ(staged, (Staged{{stagedKnt, knt}, {stagedKzp, kzp}}));
            }
            putInPlace();
            EXPECT_EQ(FileStampOf(knt) == kntBefore, c.kntKept);
            EXPECT_EQ(FileStampOf(kzp) == kzpBefore, c.kzpKept);
            EXPECT_EQ(index[24].packedSize, int(fs::file_size(kzp)));
            EXPECT_EQ(index[24].rawSize, int(fs::file_size(knt)));
            // The walker checks the file and that its ".kzp" inflates to it.
            const ScriptRun run = RunWalker("--knt '" + knt + "' --format 16");
            EXPECT_EQ(run.exitCode, 0) << run.output;
        }
    }
}

// What the index may name and a transfer may send: an item board file
// whole by its own header and checksum, at its own number, with a packed
// file beside it that is a whole container of exactly its bytes and of the
// size the index recorded. Every other state is found.
TEST_F(ItemFiles, WholeFilesAreToldFromEveryDamage) {
    std::string why;
    ASSERT_EQ(WriteItemBoardFile(Resource(RES_PICTURE, "bmp24.bmp", 16), index, used, job, why), 24) << why;
    const std::string knt = folder / "24.knt", kzp = folder / "24.kzp";
    const int packed = index[24].packedSize;
    std::vector<uint8_t> kntBytes, kzpBytes;
    ASSERT_TRUE(ReadWholeFile(knt, kntBytes));
    ASSERT_TRUE(ReadWholeFile(kzp, kzpBytes));
    ASSERT_TRUE(ItemFilesWhole(knt, 24, packed));
    ASSERT_TRUE(ItemFilesWhole(knt, 24));
    EXPECT_EQ(ItemFileOfPacked(kzp), knt);
    auto flip = [](std::vector<uint8_t> b, size_t at) {
        b[at] ^= 0x40;
        return b;
    };
    const struct {
        const char* name;
        std::function<void()> damage;
        int number, packedSize;
    } cases[] = {
        {"item file missing", [&] { fs::remove(knt); }, 24, packed},
        {"packed file missing", [&] { fs::remove(kzp); }, 24, packed},
        {"packed file garbled", [&] { ASSERT_TRUE(WriteFileAtomic(kzp, flip(kzpBytes, kzpBytes.size() / 2))); }, 24,
         packed},
        {"packed file cut short", [&] { fs::resize_file(kzp, kzpBytes.size() - 5); }, 24, -1},
        {"packed file of another item file",
         [&] {
             std::vector<uint8_t> other = flip(kntBytes, kntBytes.size() - 3);
             ASSERT_TRUE(WriteFileAtomic(knt, other));
         },
         24, packed},
        {"item file pixels changed, checksum not", [&] { ASSERT_TRUE(WriteFileAtomic(knt, flip(kntBytes, 100))); },
         24, packed},
        {"item file of another number", [] {}, 25, packed},
        {"packed size other than the index's", [] {}, 24, packed + 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteFileAtomic(knt, kntBytes));
        ASSERT_TRUE(WriteFileAtomic(kzp, kzpBytes));
        c.damage();
        EXPECT_FALSE(ItemFilesWhole(knt, c.number, c.packedSize));
    }
}

} // namespace
