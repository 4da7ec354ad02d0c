// A run's folder goes only when its owner has ended: the owner is asked
// through the lock it holds, never through its process number, which a copy
// in another process space does not share. A board folder is used by one
// run at a time.
#include "platform/folder_owner.h"
#include "platform/temp_files.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace orvix;
namespace fs = std::filesystem;

namespace {

// A child process that makes a run folder in `base`, tells its path
// through a pipe and holds it until it is told to end or is killed.
class Owner {
public:
    explicit Owner(const std::string& base) {
        int up[2], down[2];
        if (::pipe(up) != 0 || ::pipe(down) != 0) return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(up[0]);
            ::close(down[1]);
            const std::string folder = CreateRunFolderIn("run", base);
            (void)!::write(up[1], folder.data(), folder.size());
            ::close(up[1]);
            char c;
            (void)!::read(down[0], &c, 1);  // until the test says so
            _exit(0);
        }
        ::close(up[1]);
        ::close(down[0]);
        m_down = down[1];
        char buffer[4096];
        ssize_t got = 0;
        while ((got = ::read(up[0], buffer, sizeof buffer)) > 0) m_folder.append(buffer, size_t(got));
        ::close(up[0]);
        while (!m_folder.empty() && m_folder.back() == '/') m_folder.pop_back();
    }
    ~Owner() { Kill(); }
    void Kill() {
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        ::close(m_down);
        m_pid = -1;
    }
    const std::string& Folder() const { return m_folder; }
    pid_t Pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
    int m_down = -1;
    std::string m_folder;
};

// A process number that no process has now.
pid_t EndedPid() {
    const pid_t pid = ::fork();
    if (pid == 0) _exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

// "run-<pid>-XXXXXX" with another process number in its name.
std::string Renamed(const std::string& folder, pid_t pid) {
    const std::string name = fs::path(folder).filename().string();
    const std::string tail = name.substr(name.rfind('-'));
    const std::string to = (fs::path(folder).parent_path() / ("run-" + std::to_string(pid) + tail)).string();
    fs::rename(folder, to);
    return to;
}

class FolderOwner : public testing::Test {
protected:
    void SetUp() override {
        base = fs::temp_directory_path() / ("orvix_owner_" + std::to_string(::getpid()));
        fs::remove_all(base);
        fs::create_directories(base);
    }
    void TearDown() override { fs::remove_all(base); }
    fs::path base;
};

TEST_F(FolderOwner, ARunFolderGoesOnlyWhenItsOwnerHasEnded) {
    const struct {
        const char* name;
        bool ownerAlive;
        // The process number its name gives: the owner's own, one no process
        // has here (its owner runs in another process space), or one of a
        // process that runs but is not its owner.
        enum { Own, NotVisible, SomeoneElses } named;
    } cases[] = {
        {"live owner in another process", true, decltype(cases[0].named)::Own},
        {"live owner whose number is not seen here", true, decltype(cases[0].named)::NotVisible},
        {"killed owner", false, decltype(cases[0].named)::Own},
        {"killed owner, its number taken by a running process", false, decltype(cases[0].named)::SomeoneElses},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Owner owner(base.string());
        ASSERT_FALSE(owner.Folder().empty());
        std::ofstream(owner.Folder() + "/work.bin") << "being written";
        if (!c.ownerAlive) owner.Kill();
        std::string folder = owner.Folder();
        if (c.named == decltype(c.named)::NotVisible) folder = Renamed(folder, EndedPid());
        if (c.named == decltype(c.named)::SomeoneElses) folder = Renamed(folder, ::getppid());

        // A run of this process starts beside it and clears what is left.
        const std::string mine = CreateRunFolderIn("run", base.string());
        ASSERT_FALSE(mine.empty());
        EXPECT_EQ(fs::exists(folder + "/work.bin"), c.ownerAlive);
        RemoveRunFolder(mine);
        EXPECT_FALSE(fs::exists(mine));
    }
}

// The scan from a run in a process-id space of its own, where the owner's
// number names no process (a copy in a container with the same home).
TEST_F(FolderOwner, AScanFromAnotherProcessSpaceLeavesALiveOwnersFolder) {
    Owner owner(base.string());
    ASSERT_FALSE(owner.Folder().empty());
    const pid_t scan = ::fork();
    if (scan == 0) {
        if (::unshare(CLONE_NEWPID) != 0) _exit(77);
        const pid_t inside = ::fork();  // the first process of the new space
        if (inside == 0) {
            if (::kill(owner.Pid(), 0) == 0) _exit(78);  // the space is not apart
            const std::string mine = CreateRunFolderIn("run", base.string());
            RemoveRunFolder(mine);
            _exit(mine.empty() ? 1 : 0);
        }
        int status = 0;
        ::waitpid(inside, &status, 0);
        _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(scan, &status, 0), scan);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77 || WEXITSTATUS(status) == 78)
        GTEST_SKIP() << "no process-id space of its own can be made here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(fs::exists(owner.Folder()));
}

TEST_F(FolderOwner, TheScanKeepsItsOwnFoldersAndOlderVersionsByTheirNumber) {
    const std::string held = CreateHeldFolder(base.string(), "own");
    ASSERT_FALSE(held.empty());
    EXPECT_EQ(RemoveFolderIfUnheld(held), HeldFolderEnd::Held);  // this process's own
    EXPECT_TRUE(fs::exists(held + "/" + kOwnerFileName));
    // An empty folder with no owner file yet is one being made: it is given up.
    fs::create_directories(base / "empty");
    EXPECT_EQ(RemoveFolderIfUnheld((base / "empty").string()), HeldFolderEnd::Removed);
    EXPECT_FALSE(fs::exists(base / "empty"));
    // One with files and no owner file is an older version's: the caller decides.
    fs::create_directories(base / "older");
    std::ofstream((base / "older" / "a").string()) << "x";
    EXPECT_EQ(RemoveFolderIfUnheld((base / "older").string()), HeldFolderEnd::NoOwnerFile);
    EXPECT_TRUE(fs::exists(base / "older" / "a"));
    // A link is never followed.
    fs::create_directory_symlink(base / "older", base / "link");
    EXPECT_EQ(RemoveFolderIfUnheld((base / "link").string()), HeldFolderEnd::NotOurs);
    EXPECT_TRUE(fs::exists(base / "older" / "a"));
    fs::remove_all(held);
    ReleaseHeldFolder(held);
    // Released, a folder of the same kind left behind goes.
    const std::string left = CreateHeldFolder(base.string(), "own");
    ReleaseHeldFolder(left);
    EXPECT_EQ(RemoveFolderIfUnheld(left), HeldFolderEnd::Removed);
    EXPECT_FALSE(fs::exists(left));
}

TEST_F(FolderOwner, OneRunAtATimeUsesAFolder) {
    std::shared_ptr<FolderUse> first, again;
    ASSERT_EQ(FolderUse::Take(base.string(), first), FolderUse::Result::Taken);
    // The same process shares its hold.
    EXPECT_EQ(FolderUse::Take(base.string() + "/", again), FolderUse::Result::Taken);
    EXPECT_EQ(first, again);
    auto takenInChild = [&] {
        const pid_t pid = ::fork();
        if (pid == 0) {
            std::shared_ptr<FolderUse> use;
            _exit(static_cast<int>(FolderUse::Take(base.string(), use)));
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? FolderUse::Result(WEXITSTATUS(status)) : FolderUse::Result::Failed;
    };
    EXPECT_EQ(takenInChild(), FolderUse::Result::InUse);
    first.reset();
    EXPECT_EQ(takenInChild(), FolderUse::Result::InUse);  // still held by `again`
    again.reset();
    EXPECT_EQ(takenInChild(), FolderUse::Result::Taken);
    // Nothing is left in the folder by its use.
    EXPECT_TRUE(fs::is_empty(base));
    // Reached through a link (a board folder kept on another disk), it is
    // the same folder, held as any other.
    const fs::path link = base.string() + "-link";
    fs::create_directory_symlink(base, link);
    std::shared_ptr<FolderUse> byLink;
    EXPECT_EQ(FolderUse::Take(link.string(), byLink), FolderUse::Result::Taken);
    EXPECT_EQ(takenInChild(), FolderUse::Result::InUse);
    byLink.reset();
    fs::remove(link);
    std::shared_ptr<FolderUse> none;
    EXPECT_EQ(FolderUse::Take((base / "missing").string(), none), FolderUse::Result::Failed);
}

} // namespace
