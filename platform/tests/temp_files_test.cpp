// Private temporary files: made new below the user's own temporary folder
// with modes 0600 / 0700, never through a link; links planted at the names
// the card layer once used in the shared folder change nothing; and what is
// no regular file (a pipe, a device) is refused at once by the readers.
#include "platform/card_media.h"
#include "platform/file_io.h"
#include "platform/temp_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace orvix;
namespace fs = std::filesystem;

namespace {

std::string Slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

unsigned ModeOf(const std::string& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0xFFFF;
}

// Runs `body` in a child process and gives its exit status, or -1 when it
// has not ended after a generous minute (it is then killed): a read that
// waits on a pipe fails the test instead of hanging it.
int RunInChild(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) _exit(body());
    for (int i = 0; i < 6000; ++i) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return -1;
}

class TempFiles : public testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("orvix_tempfiles_" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "data");
        const char* old = std::getenv("XDG_DATA_HOME");
        if (old) savedDataHome = old;
        hadDataHome = old != nullptr;
        ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    }
    void TearDown() override {
        if (hadDataHome) ::setenv("XDG_DATA_HOME", savedDataHome.c_str(), 1);
        else ::unsetenv("XDG_DATA_HOME");
        fs::remove_all(root);
    }
    fs::path OwnTemp() const { return root / "data" / "orvix" / "temp"; }
    fs::path root;
    std::string savedDataHome;
    bool hadDataHome = false;
};

TEST_F(TempFiles, MadeNewAndPrivateInTheUsersFolder) {
    const std::string folder = UserTempFolder();
    EXPECT_EQ(folder, OwnTemp().string() + "/");
    std::string a, b, why;
    const int fa = CreatePrivateFile("stem", a, &why), fb = CreatePrivateFile("stem", b, &why);
    ASSERT_GE(fa, 0) << why;
    ASSERT_GE(fb, 0) << why;
    EXPECT_NE(a, b);
    EXPECT_EQ(a.rfind(folder + "stem-", 0), 0u) << a;
    EXPECT_EQ(ModeOf(a), 0600u);
    ::close(fa);
    ::close(fb);
    const std::string dir = CreatePrivateFolder("run", &why);
    ASSERT_FALSE(dir.empty()) << why;
    EXPECT_EQ(dir.back(), '/');
    EXPECT_EQ(ModeOf(dir.substr(0, dir.size() - 1)), 0700u);
    // A folder of its own in a folder given by the caller too.
    const std::string given = CreatePrivateFolder("x", &why, root.string());
    EXPECT_EQ(given.rfind((root / "x-").string(), 0), 0u) << given;
}

TEST_F(TempFiles, ALinkInPlaceOfTheUsersFolderIsNotUsed) {
    fs::create_directories(root / "elsewhere");
    fs::create_directories(root / "data" / "orvix");
    fs::create_directory_symlink(root / "elsewhere", OwnTemp());
    EXPECT_EQ(UserTempFolder(), "");
    // The file is made in the system's temporary folder instead, still new
    // and private; nothing goes where the link points.
    std::string path, why;
    const int fd = CreatePrivateFile("stem", path, &why);
    ASSERT_GE(fd, 0) << why;
    ::close(fd);
    EXPECT_EQ(fs::path(path).parent_path(), fs::temp_directory_path()) << path;
    EXPECT_EQ(ModeOf(path), 0600u);
    fs::remove(path);
    EXPECT_TRUE(fs::is_empty(root / "elsewhere"));
}

// The names the card layer once used in the shared folder, with a link
// planted at each: a tool's error output and a card fill file go elsewhere.
TEST_F(TempFiles, LinksPlantedAtTheOldNamesChangeNothing) {
    for (const char* tool : {"mkfs.fat", "mcopy"}) ASSERT_FALSE(FindProgram(tool).empty()) << tool;
    const fs::path victim = root / "victim.txt";
    { std::ofstream(victim) << "keep me"; }
    std::vector<fs::path> planted;
    for (const char* stem : {"orvix-tool-err", "orvix-card-fill"})
        for (int n = 0; n < 16; ++n) {
            planted.push_back(fs::temp_directory_path() /
                              (std::string(stem) + "-" + std::to_string(::getpid()) + "-" + std::to_string(n)));
            fs::remove(planted.back());
            fs::create_symlink(victim, planted.back());
        }
    std::string why;
    EXPECT_FALSE(RunTool("sh", {"-c", "echo the reason >&2; exit 3"}, why));
    EXPECT_NE(why.find("the reason"), std::string::npos) << why;
    EXPECT_TRUE(RunTool("true", {}, why)) << why;

    const std::string image = (root / "card.img").string();
    { std::ofstream(image, std::ios::binary); }
    fs::resize_file(image, 40u << 20);
    auto card = OpenImageCard(image);
    ASSERT_TRUE(card->FormatFat32(why)) << why;
    const uint64_t freeBefore = card->FreeBytes();
    EXPECT_GT(freeBefore, 30u << 20);
    ASSERT_TRUE(card->FillFile("ksd0.ksd", 3u << 20, 0xAB, {}, why)) << why;
    EXPECT_EQ(Slurp(victim), "keep me");
    for (const fs::path& p : planted) {
        EXPECT_TRUE(fs::is_symlink(p)) << p;
        fs::remove(p);
    }
    // Nothing is left behind in the user's own folder either.
    EXPECT_TRUE(fs::is_empty(OwnTemp()));
}

TEST_F(TempFiles, PipesAndDevicesAreRefusedAtOnce) {
    const std::string pipe = (root / "pipe").string();
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    for (const std::string path : {pipe, std::string("/dev/zero")}) {
        // 0: refused with the reason; anything else is a fault.
        const int status = RunInChild([&] {
            std::vector<uint8_t> out;
            std::string whole, head, open;
            uint64_t size = 0;
            if (ReadWholeFile(path, out, UINT64_MAX, &whole)) return 1;
            if (ReadFileHead(path, out, 16, size, &head)) return 2;
            if (OpenRegularFile(path, size, &open) >= 0) return 3;
            return whole == "not a readable file" && head == whole && open == whole ? 0 : 4;
        });
        EXPECT_EQ(status, 0) << path;
    }
}

TEST_F(TempFiles, TheHeadOfAFileAndItsLength) {
    const fs::path file = root / "f.bin";
    { std::ofstream(file, std::ios::binary) << "0123456789"; }
    std::vector<uint8_t> out;
    uint64_t size = 0;
    ASSERT_TRUE(ReadFileHead(file.string(), out, 4, size));
    EXPECT_EQ(std::string(out.begin(), out.end()), "0123");
    EXPECT_EQ(size, 10u);
    ASSERT_TRUE(ReadFileHead(file.string(), out, 40, size));
    EXPECT_EQ(out.size(), 10u);
}

} // namespace
