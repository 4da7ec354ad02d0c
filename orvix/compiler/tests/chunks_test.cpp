// Chunked board data: the pieces make up the container, their records
// (lengths, blocks, CRC-16) hold, failures give 0 and leave no stale data.
#include "board_test_util.h"

#include "orvix/compiler/build_tools.h"
#include "orvix/compiler/chunks.h"
#include "platform/file_io.h"
#include "platform/resources.h"
#include "platform/testing/recording_ui.h"
#include "resources/orvix_resources.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

using namespace orvix;
using namespace orvix::test;

namespace {

// Cuts containers of chosen sizes with SplitScenarioChunks and checks the returned block total,
// the records, the files in the chunk folder and the messages shown. The fixture sets up a
// ChunkEnvironment whose packer, folder and block size a test may replace before the call;
// Container writes the input, and Records turns the resulting records into a file for the walker
// script. Failures are timed by wrapping env.pack, which runs chunk by chunk and so can act at a
// chosen one. Two tests call the packers directly and compare their bytes and file modes.
class Chunks : public testing::Test {
protected:
    void SetUp() override {
        UseBuiltinResources(OrvixBuiltinResources());
        fs::create_directories(folder / "sdkzp");
        // The slash at the end is needed, because chunk names are appended to this string
        // directly.
        env.chunkFolder = folder / "sdkzp/";
        env.pack = InProcessPacker();
        env.clearBusy = [this] { ++busyCleared; };
    }
    std::string Container(size_t size) {
        std::vector<uint8_t> data(size);
        std::mt19937 rng(static_cast<unsigned>(size));
        // Every seventh byte is random and the rest change only every 100 bytes, so the data
        // packs, but not to almost nothing. Seeding with the size gives the same bytes on each
        // run.
        for (size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(i % 7 == 0 ? rng() : i / 100);
        const std::string path = folder / "Orvix.rs1";
        EXPECT_TRUE(WriteFileAtomic(path, data));
        return path;
    }
    std::string Records(const std::vector<ChunkRecord>& records) {
        std::vector<uint8_t> bytes;
        ByteWriter w(bytes);
        for (const ChunkRecord& r : records) r.Write(w);
        const std::string path = folder / "records.bin";
        EXPECT_TRUE(WriteFileAtomic(path, bytes));
        return path;
    }

    BoardTempFolder folder;
    ChunkEnvironment env;
    RecordingUi ui;
    int busyCleared = 0;
};

TEST_F(Chunks, PiecesMakeUpTheContainer) {
    struct Case {
        size_t size;
        size_t chunks;
        uint32_t lastRaw;
    } cases[] = {{0, 0, 0}, {32768, 1, 32768}, {32769, 2, 1}, {70000, 3, 70000 - 65536}};
    // 32768 bytes fill one chunk exactly; one byte more opens a second chunk with a rawLength of
    // 1, and 70000 leaves 4464 for the third.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const std::string path = Container(c.size);
        // Five leftover records and a size of -1 show that the call replaces the list and sets the
        // size, even for an empty container.
        std::vector<ChunkRecord> records(5);
        int size = -1;
        // Must equal the --block-size given to the walker below, since the block counts depend on
        // it.
        env.blockSize = 128;
        const int blocks = SplitScenarioChunks(records, path, &size, env);
        EXPECT_EQ(size, static_cast<int>(c.size));
        ASSERT_EQ(records.size(), c.chunks);
        int sum = 0;
        for (const ChunkRecord& r : records) sum += static_cast<int>(r.blocks);
        EXPECT_EQ(blocks, sum);
        if (c.chunks == 0) {
            EXPECT_EQ(blocks, 0);
            continue;
        }
        EXPECT_GT(blocks, 0);
        EXPECT_EQ(records.back().rawLength, c.lastRaw);
        ScriptRun run = RunWalker("'" + path + "' --chunks '" + env.chunkFolder + "' --records '" + Records(records) +
                                  "' --block-size 128");
        EXPECT_EQ(run.exitCode, 0) << run.output;
    }
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(ChunkFileName(12, "ksd"), "ksd0012.ksd");
}

TEST_F(Chunks, BlocksCountThePackedBytes) {
    const std::string path = Container(40000);
    // With 512-byte blocks, 1025 bytes need a third block for the last byte, while 1024 fill
    // exactly two, so the total is 5.
    std::vector<uint32_t> sizes = {1025, 1024};
    size_t call = 0;
    env.blockSize = 512;
    env.pack = [&](const std::string& data, std::span<const uint8_t>, std::string& packed) {
        packed = data.substr(0, data.size() - 3) + "kzp";
        // The stream is a temporary, closed at the end of the statement, so the whole file is on
        // hand when the packer returns. A third call would make at() throw.
        std::ofstream(packed, std::ios::binary) << std::string(sizes.at(call++), 'z');
        return true;
    };
    std::vector<ChunkRecord> records;
    EXPECT_EQ(SplitScenarioChunks(records, path, nullptr, env), 5);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].blocks, 3u);
    EXPECT_EQ(records[1].blocks, 2u);
    EXPECT_EQ(records[0].packedLength, 1025u);
}

// A compressor that fails on the second chunk: 0, the message, and no
// packed file of an earlier run left where the second chunk's would be.
TEST_F(Chunks, FailedPackGivesZeroAndNoStaleChunk) {
    const std::string path = Container(70000);
    std::vector<ChunkRecord> records;
    ASSERT_GT(SplitScenarioChunks(records, path, nullptr, env), 0);
    const std::string stale = env.chunkFolder + "ksd0001.kzp";
    // Without this check the later test for absence would also pass if the first run had never
    // written the file.
    ASSERT_TRUE(fs::exists(stale));
    int calls = 0;
    ChunkPacker real = env.pack;
    env.pack = [&](const std::string& data, std::span<const uint8_t> bytes, std::string& packed) {
        // Returns without touching the packed file, so its disappearance has to come from
        // SplitScenarioChunks.
        if (++calls == 2) return false;
        return real(data, bytes, packed);
    };
    EXPECT_EQ(SplitScenarioChunks(records, path, nullptr, env), 0);
    // The first chunk's record stays after a failure, so a caller has to go by the returned 0, not
    // by the records.
    EXPECT_EQ(records.size(), 1u);
    EXPECT_FALSE(fs::exists(stale));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "Couldn't Res File Compress");
    EXPECT_EQ(ui.messages[0].caption, "Orvix:Exception");
    EXPECT_EQ(ui.messages[0].icon, MsgIcon::Error);
}

TEST_F(Chunks, FailuresGiveZero) {
    std::vector<ChunkRecord> records;
    int size = -1;
    // No container.
    EXPECT_EQ(SplitScenarioChunks(records, folder / "missing.rs1", &size, env), 0);
    EXPECT_EQ(size, -1);
    EXPECT_EQ(ui.messages.size(), 1u);
    // An unwritable chunk folder.
    const std::string path = Container(40000);
    env.chunkFolder = folder / "no-such-folder/";
    EXPECT_EQ(SplitScenarioChunks(records, path, &size, env), 0);
    // The size is set before any chunk is written, so it holds even though the call fails.
    EXPECT_EQ(size, 40000);
    // A container that shrinks while it is cut: the size taken at the start
    // no longer holds, and a short read fails.
    env.chunkFolder = folder / "sdkzp/";
    int calls = 0;
    ChunkPacker real = env.pack;
    env.pack = [&](const std::string& data, std::span<const uint8_t> bytes, std::string& packed) {
        // The first chunk's 32768 bytes are already read here. The second should get 7232, but
        // only 33000 - 32768 = 232 remain.
        if (++calls == 1) fs::resize_file(path, 33000);
        return real(data, bytes, packed);
    };
    ui.messages.clear();
    EXPECT_EQ(SplitScenarioChunks(records, path, &size, env), 0);
    EXPECT_EQ(ui.messages.size(), 1u);
}

// The in-memory packer writes what Zalp's writer makes of the same file
// (the time stamp aside).
TEST_F(Chunks, InMemoryPackingMatchesTheCompressor) {
    for (size_t size : {size_t(0), size_t(1), size_t(32768)}) {
        SCOPED_TRACE(size);
        const std::string path = Container(size);
        std::vector<uint8_t> data, viaFile, viaMemory;
        ASSERT_TRUE(ReadWholeFile(path, data));
        std::string packed;
        ASSERT_TRUE(PackInProcess(path, packed));
        // Read before the second packing, which gets the same path and may write to the same
        // packed file.
        ASSERT_TRUE(ReadWholeFile(packed, viaFile));
        ASSERT_TRUE(InProcessPacker()(path, data, packed));
        ASSERT_TRUE(ReadWholeFile(packed, viaMemory));
        ASSERT_EQ(viaFile.size(), viaMemory.size());
        std::fill_n(viaFile.begin() + 4, 4, 0);
        std::fill_n(viaMemory.begin() + 4, 4, 0);
        EXPECT_EQ(viaFile, viaMemory);
    }
}

// Every packer gives a new packed file the mode of every other output:
// 0666 less the umask.
TEST_F(Chunks, PackedFilesFollowTheUmask) {
    const std::string path = Container(5000);
    std::vector<uint8_t> data;
    ASSERT_TRUE(ReadWholeFile(path, data));
    const std::pair<const char*, ChunkPacker> packers[] = {
        {"Zalp's writer", [](const std::string& p, std::span<const uint8_t>, std::string& out) {
             return PackInProcess(p, out);
         }},
        {"from memory", InProcessPacker()},
        {"from memory, flushed", InProcessPacker(true)},
    };
    for (const mode_t mask : {022, 002, 077}) {
        for (const auto& [name, pack] : packers) {
            SCOPED_TRACE(std::string(name) + ", umask " + std::to_string(mask));
            // A file that already exists can keep its old mode when written again, so each packer
            // has to start without one.
            std::remove(CBuildTools::PackedFileName(path).c_str());
            const mode_t old = ::umask(mask);
            std::string packed;
            // The result is held back until the umask is restored: the mask belongs to the whole
            // process, and a failing ASSERT leaves the test at once.
            const bool ok = pack(path, data, packed);
            ::umask(old);
            ASSERT_TRUE(ok);
            struct stat st {};
            ASSERT_EQ(::stat(packed.c_str(), &st), 0);
            // 07777 drops the file type bits from st_mode. Mask 022 gives 0644, 002 gives 0664 and
            // 077 gives 0600.
            EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask);
        }
    }
}

TEST_F(Chunks, CancelClearsTheBusyFlag) {
    const std::string path = Container(70000);
    ui.cancelAfterSteps = 1;
    std::vector<ChunkRecord> records;
    // A cancel returns 0 just as a failure does, with the first of the three chunks already
    // recorded.
    EXPECT_EQ(SplitScenarioChunks(records, path, nullptr, env), 0);
    EXPECT_EQ(busyCleared, 1);
    EXPECT_EQ(records.size(), 1u);
    ASSERT_EQ(ui.progressTitles.size(), 1u);
}

} // namespace
