#include "platform/file_io.h"
#include "platform/testing/flush_counter.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <vector>

using namespace orvix;
namespace fs = std::filesystem;

namespace {

class FileIoTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("orvix_fileio_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

// Saved files get the user's usual mode (0666 less the umask), also when
// several threads save at once: the umask is never changed to find it out.
TEST_F(FileIoTest, SavedFilesFollowTheUmaskFromManyThreads) {
    const mode_t old = ::umask(027);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([this, t] {
            for (int i = 0; i < 100; ++i) {
                const std::string p = (dir / ("f" + std::to_string(t) + "_" + std::to_string(i % 5))).string();
                ASSERT_TRUE(WriteFileAtomic(p, "data " + std::to_string(i)));
            }
        });
    }
    for (auto& th : threads) th.join();
    ::umask(old);
    size_t files = 0;
    for (const auto& e : fs::directory_iterator(dir)) {
        ++files;
        struct stat st {};
        ASSERT_EQ(::stat(e.path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0640u) << e.path();
    }
    EXPECT_EQ(files, 40u);  // no temporary file left
}

TEST_F(FileIoTest, FailedSaveKeepsTheOldFileAndLeavesNothing) {
    const std::string p = (dir / "keep.bin").string();
    ASSERT_TRUE(WriteFileAtomic(p, "old"));
    std::string error;
    // A folder in the way of the rename: the write fails after the data went
    // to the temporary file.
    fs::create_directories(dir / "taken");
    std::ofstream((dir / "taken" / "x")) << "x";
    EXPECT_FALSE(WriteFileAtomic((dir / "taken").string(), std::vector<uint8_t>{1, 2}, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(WriteFileAtomic((dir / "missing" / "f").string(), "x"));
    // A temporary file is replaced whole the same way, only not flushed.
    const std::vector<uint8_t> two{1, 2};
    error.clear();
    EXPECT_FALSE(WriteTemporaryFile((dir / "taken").string(), two, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(WriteTemporaryFile((dir / "missing" / "f").string(), two));
    const std::string temp = (dir / "temp.bin").string();
    ASSERT_TRUE(WriteTemporaryFile(temp, std::vector<uint8_t>(5, 7)));
    ASSERT_TRUE(WriteTemporaryFile(temp, two));
    std::vector<uint8_t> got;
    ASSERT_TRUE(ReadWholeFile(temp, got));
    EXPECT_EQ(got, two);
    fs::remove(temp);
    std::vector<uint8_t> back;
    ASSERT_TRUE(ReadWholeFile(p, back));
    EXPECT_EQ(std::string(back.begin(), back.end()), "old");
    size_t entries = 0;
    for (const auto& e : fs::directory_iterator(dir)) {
        ++entries;
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
    }
    EXPECT_EQ(entries, 2u);
}

// Zeros given as a count stay a hole: a copy of a sparse file takes no
// more disk than its data, and reads back byte for byte, a hole in the
// middle or at the end.
TEST_F(FileIoTest, PiecesOfZerosAreWrittenAsHoles) {
    constexpr uint64_t kHole = uint64_t(1) << 30;
    const std::vector<uint8_t> data(4096, 0x5A);
    struct Case {
        const char* name;
        std::vector<uint64_t> pieces;  // 0: the data, else that many zeros
    } cases[] = {
        {"hole between", {0, kHole, 0}},
        {"hole at the end", {0, kHole}},
        {"hole first", {kHole, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string p = (dir / "sparse.bin").string();
        size_t next = 0;
        uint64_t length = 0;
        auto source = [&](FilePiece& piece, std::string&) {
            if (next < c.pieces.size()) {
                const uint64_t zeros = c.pieces[next++];
                if (zeros) piece.zeros = zeros;
                else piece.data = data;
                length += zeros ? zeros : data.size();
            }
            return true;
        };
        ASSERT_TRUE(WriteFileAtomic(p, source));
        struct stat st {};
        ASSERT_EQ(::stat(p.c_str(), &st), 0);
        EXPECT_EQ(uint64_t(st.st_size), length);
        EXPECT_LT(uint64_t(st.st_blocks) * 512, uint64_t(16) << 20);
        // Each piece reads back where it was put.
        std::ifstream in(p, std::ios::binary);
        uint64_t at = 0;
        for (uint64_t zeros : c.pieces) {
            std::vector<char> got(zeros ? 4096 : data.size());
            in.seekg(std::streamoff(zeros ? at + zeros - got.size() : at));
            in.read(got.data(), std::streamsize(got.size()));
            EXPECT_EQ(std::count(got.begin(), got.end(), zeros ? 0 : 0x5A), std::ptrdiff_t(got.size())) << at;
            at += zeros ? zeros : data.size();
        }
        fs::remove(p);
    }
}

void Put(const fs::path& p, const char* text, mode_t mode) {
    std::ofstream(p) << text;
    ::chmod(p.c_str(), mode);
}

// A save replaces the file a link names and keeps the replaced file's
// mode; the link stays a link. Every case also goes through the unflushed
// variant and the replacing by a file received beside, which share it.
TEST_F(FileIoTest, SavesKeepLinksAndModes) {
    struct Case {
        const char* name;
        // Sets the scene up in `d`; the save goes to d/"save".
        void (*arrange)(const fs::path& d);
        bool ok;
        const char* written;     // the file that gets the data ("" none)
        mode_t mode;             // its mode afterwards (0: not checked)
        bool saveIsLink;         // d/"save" is still a link
    };
    const Case cases[] = {
        {"plain file of mode 600", [](const fs::path& d) { Put(d / "save", "old", 0600); }, true, "save", 0600,
         false},
        {"plain file of mode 640", [](const fs::path& d) { Put(d / "save", "old", 0640); }, true, "save", 0640,
         false},
        {"new file", [](const fs::path&) {}, true, "save", 0644, false},
        {"link to a file of mode 600",
         [](const fs::path& d) {
             Put(d / "real", "old", 0600);
             fs::create_symlink("real", d / "save");
         },
         true, "real", 0600, true},
        {"link to a file in another folder",
         [](const fs::path& d) {
             fs::create_directories(d / "sub");
             Put(d / "sub" / "real", "old", 0640);
             fs::create_symlink(d / "sub" / "real", d / "save");
         },
         true, "sub/real", 0640, true},
        {"chain of two links",
         [](const fs::path& d) {
             Put(d / "real", "old", 0600);
             fs::create_symlink("real", d / "mid");
             fs::create_symlink("mid", d / "save");
         },
         true, "real", 0600, true},
        {"dangling link", [](const fs::path& d) { fs::create_symlink("real", d / "save"); }, true, "real", 0644, true},
        {"link into a missing folder", [](const fs::path& d) { fs::create_symlink("gone/real", d / "save"); }, false,
         "", 0, true},
        {"loop of links",
         [](const fs::path& d) {
             fs::create_symlink("other", d / "save");
             fs::create_symlink("save", d / "other");
         },
         false, "", 0, true},
    };
    const mode_t old = ::umask(022);
    for (const Case& c : cases) {
        // Saved from memory, flushed or not, and from a file received beside.
        for (const char* how : {"atomic", "temporary", "received"}) {
            const fs::path d = dir / (std::string(how) + std::to_string(&c - cases));
            fs::create_directories(d);
            c.arrange(d);
            const std::vector<uint8_t> data{'n', 'e', 'w'};
            std::string error;
            const std::string save = (d / "save").string();
            const std::string received = (d / "save.part").string();
            bool ok = false;
            if (how == std::string("atomic")) {
                ok = WriteFileAtomic(save, data, &error);
            } else if (how == std::string("temporary")) {
                ok = WriteTemporaryFile(save, data, &error);
            } else {
                std::ofstream(received, std::ios::binary).write("new", 3);
                ok = ReplaceFileWith(save, received, &error);
                // The received file goes once it has replaced the target,
                // and stays when it could not.
                EXPECT_EQ(fs::exists(received), !c.ok) << c.name;
            }
            EXPECT_EQ(ok, c.ok) << c.name << " " << how << " " << error;
            EXPECT_EQ(c.ok, error.empty()) << c.name << " " << error;
            EXPECT_EQ(fs::is_symlink(fs::symlink_status(d / "save")), c.saveIsLink) << c.name;
            if (*c.written) {
                std::vector<uint8_t> got;
                EXPECT_TRUE(ReadWholeFile((d / c.written).string(), got)) << c.name;
                EXPECT_EQ(got, data) << c.name;
                EXPECT_FALSE(fs::is_symlink(fs::symlink_status(d / c.written))) << c.name;
                struct stat st {};
                ASSERT_EQ(::stat((d / c.written).c_str(), &st), 0) << c.name;
                EXPECT_EQ(st.st_mode & 07777, c.mode) << c.name;
            }
            // Nothing of the write is left beside, where it succeeded or not.
            for (const auto& e : fs::recursive_directory_iterator(d))
                EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << c.name << e.path();
        }
    }
    ::umask(old);
}

// A batch flush: more files than one batch of descriptors, all flushed; a
// missing file fails the flush and is named, and the files stay as written.
TEST_F(FileIoTest, FlushFilesFlushesABatchAndNamesAMissingFile) {
    std::vector<std::string> paths;
    for (int i = 0; i < 300; ++i) {
        paths.push_back((dir / (std::to_string(i) + ".knt")).string());
        ASSERT_TRUE(WriteTemporaryFile(paths.back(), std::vector<uint8_t>(3, static_cast<uint8_t>(i))));
    }
    std::string error;
    EXPECT_TRUE(FlushFiles(paths, &error)) << error;
    EXPECT_TRUE(FlushFiles({}, &error));
    paths.insert(paths.begin() + 280, (dir / "gone.knt").string());
    EXPECT_FALSE(FlushFiles(paths, &error));
    EXPECT_NE(error.find("gone.knt"), std::string::npos) << error;
    std::vector<uint8_t> got;
    ASSERT_TRUE(ReadWholeFile(paths[299], got));
    EXPECT_EQ(got, std::vector<uint8_t>(3, static_cast<uint8_t>(298)));
}

// Each way of writing flushes what it keeps exactly once: the file (under
// whatever name it had then) and the folder that holds its new name; a
// temporary file nothing, a batch each of its files.
TEST_F(FileIoTest, EachWriteFlushesWhatItKeepsOnce) {
    const std::string target = (dir / "target").string(), folder = dir.string();
    const std::vector<uint8_t> bytes(5000, 7);
    struct Case {
        const char* name;
        std::function<bool()> write;
        std::vector<std::string> once;  // each flushed once; nothing else is
    };
    const std::vector<Case> cases = {
        {"atomic", [&] { return WriteFileAtomic(target, bytes); }, {target, folder}},
        {"atomic in pieces",
         [&, n = 0]() mutable {
             return WriteFileAtomic(target, [&](FilePiece& piece, std::string&) {
                 piece.data = n++ < 3 ? std::span<const uint8_t>(bytes) : std::span<const uint8_t>();
                 return true;
             });
         },
         {target, folder}},
        {"replaced by a received file",
         [&] {
             const std::string received = (dir / "received").string();
             return WriteTemporaryFile(received, bytes) && ReplaceFileWith(target, received);
         },
         {target, folder}},
        {"temporary", [&] { return WriteTemporaryFile(target, bytes); }, {}},
        {"a batch",
         [&] {
             std::vector<std::string> paths;
             for (const char* name : {"1.knt", "1.kzp", "2.knt"}) {
                 paths.push_back((dir / name).string());
                 if (!WriteTemporaryFile(paths.back(), bytes)) return false;
             }
             return FlushFiles(paths);
         },
         {(dir / "1.knt").string(), (dir / "1.kzp").string(), (dir / "2.knt").string()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::FlushCounter flushes;
        ASSERT_TRUE(c.write());
        for (const std::string& path : c.once) EXPECT_EQ(flushes.Of(path), 1) << path;
        EXPECT_EQ(flushes.Total(), int(c.once.size()));
    }
}

// Files written this run and files found in place, made durable before an
// index names them: without kept files each written one by its own flush;
// with kept files one flush of their file system, which covers the written
// files on it too (a kept file may have been put there unflushed by
// anything), however many there are. A kept file that is not there fails,
// naming it.
TEST_F(FileIoTest, WrittenAndKeptFilesAreMadeDurableByOneFlushEach) {
    const std::vector<uint8_t> bytes(3000, 0x5A);
    std::vector<std::string> files;
    for (int i = 0; i < 6; ++i) {
        files.push_back((dir / (std::to_string(i) + ".knt")).string());
        ASSERT_TRUE(WriteTemporaryFile(files.back(), bytes));
    }
    const std::vector<std::string> two(files.begin(), files.begin() + 2), rest(files.begin() + 2, files.end());
    const struct {
        const char* name;
        std::vector<std::string> written, kept;
        int ownFlushes, fileSystemFlushes;
    } cases[] = {
        {"written only", files, {}, 6, 0},
        {"kept only", {}, files, 0, 1},
        {"written beside kept ones", two, rest, 0, 1},
        {"nothing", {}, {}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::FlushCounter flushes;
        std::string error;
        ASSERT_TRUE(FlushWrittenAndKept(c.written, c.kept, &error)) << error;
        for (const std::string& path : c.written) EXPECT_EQ(flushes.Durable(path), 1) << path;
        for (const std::string& path : c.kept) EXPECT_EQ(flushes.Durable(path), 1) << path;
        EXPECT_EQ(flushes.FileSystems(), c.fileSystemFlushes);
        EXPECT_EQ(flushes.Total(), c.ownFlushes + c.fileSystemFlushes);
    }
    const std::string gone = (dir / "gone.kzp").string();
    std::string error;
    EXPECT_FALSE(FlushWrittenAndKept(two, std::vector<std::string>{gone}, &error));
    EXPECT_NE(error.find(gone), std::string::npos) << error;
}

// A writer's own temporary file is put in place whole: over the target
// when every step works; otherwise the target stays as it was and the
// written file is left for the writer to remove. The folder of a bare name
// is the working folder.
TEST_F(FileIoTest, PutWrittenFileInPlaceReplacesOnlyWhenEveryStepWorks) {
    auto written = [&](const std::string& text) {
        const std::string path = (dir / ".target.part").string();
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(::write(fd, text.data(), text.size()), ssize_t(text.size()));
        return std::pair<int, std::string>(fd, path);
    };
    const std::string target = (dir / "target").string();
    std::ofstream(target) << "old";
    auto [fd, part] = written("new");
    std::string error;
    ASSERT_TRUE(PutWrittenFileInPlace(fd, part, target, &error)) << error;
    std::vector<uint8_t> got;
    ASSERT_TRUE(ReadWholeFile(target, got));
    EXPECT_EQ(std::string(got.begin(), got.end()), "new");
    EXPECT_FALSE(fs::exists(part));

    // A folder at the target's name: the rename fails.
    fs::create_directories(dir / "folder" / "inside");
    std::tie(fd, part) = written("other");
    EXPECT_FALSE(PutWrittenFileInPlace(fd, part, (dir / "folder").string(), &error));
    EXPECT_NE(error.find("cannot write the file"), std::string::npos) << error;
    EXPECT_TRUE(fs::exists(part));
    EXPECT_TRUE(fs::is_directory(dir / "folder" / "inside"));
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1);  // closed all the same

    const fs::path here = fs::current_path();
    fs::current_path(dir);
    EXPECT_TRUE(FlushFolderOf("bare-name", &error)) << error;
    fs::current_path(here);
    EXPECT_FALSE(FlushFolderOf((dir / "missing" / "name").string(), &error));
    EXPECT_NE(error.find("cannot flush the folder"), std::string::npos) << error;
}

TEST_F(FileIoTest, ReadWholeFileRefusesWhatItShouldNotRead) {
    const std::string p = (dir / "ten.bin").string();
    ASSERT_TRUE(WriteFileAtomic(p, std::string(10, 'x')));
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_TRUE(ReadWholeFile(p, out, 10));
    EXPECT_EQ(out.size(), 10u);
    EXPECT_FALSE(ReadWholeFile(p, out, 9, &error));
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(ReadWholeFile(dir.string(), out));  // a folder
    EXPECT_FALSE(ReadWholeFile((dir / "none").string(), out));
}

} // namespace
