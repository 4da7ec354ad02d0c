// The process runner with real children: argument arrays without a shell,
// working folder, exit status and signals, time-outs, cancels and idle
// pumping; waits through process descriptors and through the helper thread
// of systems without them; children ended with a program ended by a signal.
#include "platform/process.h"
#include "platform/temp_files.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace orvix;
using namespace std::chrono_literals;

namespace {

std::string Slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

class ProcessTest : public testing::Test {
protected:
    void SetUp() override {
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        dir = fs::temp_directory_path() / ("orvix-proc-" + std::to_string(::getpid()) + "-" + info->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

ProcessOptions Opts(std::string program, std::vector<std::string> args, std::string folder = {}) {
    ProcessOptions o;
    o.program = std::move(program);
    o.args = std::move(args);
    o.workingFolder = std::move(folder);
    return o;
}

} // namespace

TEST_F(ProcessTest, ExitStatusAndSignal) {
    struct Case {
        const char* script;
        bool exited;
        int code;
        int signal;
    };
    const Case cases[] = {
        {"exit 0", true, 0, 0},
        {"exit 7", true, 7, 0},
        {"kill -TERM $$", false, -1, SIGTERM},
    };
    for (const Case& c : cases) {
        Process p;
        ASSERT_TRUE(p.Start(Opts("/bin/sh", {"-c", c.script})));
        ASSERT_EQ(p.Wait(10s), ProcessWait::Exited) << c.script;
        EXPECT_EQ(p.Exit().exited, c.exited) << c.script;
        EXPECT_EQ(p.Exit().code, c.code) << c.script;
        EXPECT_EQ(p.Exit().signal, c.signal) << c.script;
        EXPECT_EQ(p.Wait(1s), ProcessWait::Failed);  // nothing left to wait for
    }
}

// Arguments reach the child exactly as given: no shell sees them.
TEST_F(ProcessTest, ArgumentsAreNotInterpreted) {
    const std::vector<std::string> args = {"a b", "$HOME", "x;touch pwned", "'q'", "*", "", "\\"};
    ProcessOptions o = Opts("/usr/bin/printf", {"[%s]\\n"}, dir.string());
    o.args.insert(o.args.end(), args.begin(), args.end());
    o.stdoutPath = (dir / "out.txt").string();
    Process p;
    ASSERT_TRUE(p.Start(o));
    ASSERT_EQ(p.Wait(10s), ProcessWait::Exited);
    std::string expected;
    for (auto& a : args) expected += "[" + a + "]\n";
    EXPECT_EQ(Slurp(dir / "out.txt"), expected);
    EXPECT_FALSE(fs::exists(dir / "pwned"));
}

TEST_F(ProcessTest, WorkingFolderAndHiddenStreams) {
    fs::create_directories(dir / "work");
    ProcessOptions o = Opts("/bin/sh", {"-c", "pwd > where.txt; echo out; echo err >&2; read x; echo \"[$x]\" >> where.txt"},
                            (dir / "work").string());
    Process p;
    ASSERT_TRUE(p.Start(o));
    ASSERT_EQ(p.Wait(10s), ProcessWait::Exited);
    EXPECT_EQ(Slurp(dir / "work" / "where.txt"), fs::canonical(dir / "work").string() + "\n[]\n");
    EXPECT_TRUE(p.Exit().Succeeded());
}

// A program started with its standard descriptors closed (as a daemon
// may be) still gives its children the streams it asks for, and still
// hears of a start that failed.
TEST_F(ProcessTest, StreamsAndFailuresWhenTheParentsStandardDescriptorsAreClosed) {
    const fs::path out = dir / "out.txt";
    const pid_t middle = ::fork();
    ASSERT_GE(middle, 0);
    if (middle == 0) {
        ::close(0);
        ::close(1);
        ::close(2);
        ProcessOptions o = Opts("/bin/sh", {"-c", "cat && echo read-null"});
        o.hidden = true;
        o.stdoutPath = out.string();
        Process p;
        if (!p.Start(o) || p.Wait(10s) != ProcessWait::Exited || !p.Exit().Succeeded()) _exit(2);
        int error = 0;
        if (p.Start(Opts((dir / "no-such-program").string(), {}), &error) || error != ENOENT) _exit(3);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(middle, &status, 0), middle);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: the child lost a stream, 3: a failed start went unheard";
    EXPECT_EQ(Slurp(out), "read-null\n");
}

TEST_F(ProcessTest, StartFailures) {
    int error = 0;
    Process p;
    EXPECT_FALSE(p.Start(Opts((dir / "no-such-program").string(), {}), &error));
    EXPECT_EQ(error, ENOENT);
    EXPECT_FALSE(p.Running());
    EXPECT_FALSE(p.Start(Opts("/bin/true", {}, (dir / "no-such-folder").string()), &error));
    EXPECT_FALSE(p.Running());
    std::ofstream(dir / "not-executable") << "#!/bin/sh\n";
    EXPECT_FALSE(p.Start(Opts((dir / "not-executable").string(), {}), &error));
    EXPECT_EQ(error, EACCES);
}

// A child that does not end is killed and reaped at the deadline; the wait
// sleeps between polls instead of spinning.
TEST_F(ProcessTest, TimeOutKillsAndPollsSleep) {
    Process p;
    ASSERT_TRUE(p.Start(Opts("/bin/sleep", {"30"})));
    int pid = p.Id();
    int idles = 0;
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(p.Wait(300ms, [&] { ++idles; }, 10ms), ProcessWait::TimedOut);
    auto elapsed = std::chrono::steady_clock::now() - t0;
    EXPECT_GE(elapsed, 300ms);
    EXPECT_LT(elapsed, 5s);
    EXPECT_GE(idles, 3);
    EXPECT_LE(idles, 60);  // about one per 10 ms, not thousands
    EXPECT_FALSE(p.Running());
    EXPECT_EQ(p.Exit().signal, SIGKILL);
    EXPECT_NE(::kill(pid, 0), 0);  // reaped: the pid is gone
}

TEST_F(ProcessTest, DestroyingARunningProcessEndsIt) {
    int pid = 0;
    {
        Process p;
        ASSERT_TRUE(p.Start(Opts("/bin/sleep", {"30"})));
        pid = p.Id();
    }
    EXPECT_NE(::kill(pid, 0), 0);
}

// A child the caller waits for ends with the caller, also when the caller
// is killed and cannot clean up: nothing is left blocked on its own. The
// test adopts orphans (a subreaper), so it can wait for the grandchild;
// the test's time-out bounds a grandchild that would otherwise run on.
TEST_F(ProcessTest, ChildEndsWhenItsParentIsKilled) {
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t middle = ::fork();
    if (middle == 0) {
        Process p;
        if (!p.Start(Opts("/bin/sleep", {"600"}))) _exit(1);
        const pid_t id = p.Id();
        (void)!::write(pipeFds[1], &id, sizeof id);
        for (;;) ::pause();
    }
    ::close(pipeFds[1]);
    pid_t grandchild = 0;
    ASSERT_EQ(::read(pipeFds[0], &grandchild, sizeof grandchild), static_cast<ssize_t>(sizeof grandchild));
    ::close(pipeFds[0]);
    ::kill(middle, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(middle, &status, 0), middle);
    ASSERT_EQ(::waitpid(grandchild, &status, 0), grandchild);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
}

// Every wait, through the child's process descriptor and through the helper
// thread that systems without one use.
class ProcessWaits : public testing::TestWithParam<bool> {
protected:
    void SetUp() override { UseProcessDescriptors(GetParam()); }
    void TearDown() override { UseProcessDescriptors(true); }
};

INSTANTIATE_TEST_SUITE_P(Ways, ProcessWaits, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("PidFd") : std::string("HelperThread");
                         });

// Quick children one after another, with and without idle work: each
// status is read right, also of a child that ended before the wait began.
TEST_P(ProcessWaits, QuickChildrenAreReadRight) {
    struct Case {
        std::string script;
        bool exited;
        int code;
        int signal;
        bool endsBeforeTheWait;
    };
    std::vector<Case> cases = {
        {"exit 0", true, 0, 0, false},
        {"kill -TERM $$", false, -1, SIGTERM, false},
        {"kill -KILL $$", false, -1, SIGKILL, false},
        {"exit 5", true, 5, 0, true},
    };
    for (int i = 1; i <= 30; ++i) cases.push_back({"exit " + std::to_string(i), true, i, 0, false});
    for (const Case& c : cases) {
        for (bool withIdle : {false, true}) {
            Process p;
            ASSERT_TRUE(p.Start(Opts("/bin/sh", {"-c", c.script})));
            if (c.endsBeforeTheWait) {
                siginfo_t info{};
                ASSERT_EQ(::waitid(P_PID, id_t(p.Id()), &info, WEXITED | WNOWAIT), 0);  // ended, not reaped
            }
            int idles = 0;
            const ProcessWait w = withIdle ? p.Wait(10s, [&] { ++idles; }) : p.Wait(10s);
            ASSERT_EQ(w, ProcessWait::Exited) << c.script;
            EXPECT_EQ(p.Exit().exited, c.exited) << c.script;
            EXPECT_EQ(p.Exit().code, c.code) << c.script;
            EXPECT_EQ(p.Exit().signal, c.signal) << c.script;
            EXPECT_FALSE(p.Running());
            EXPECT_EQ(p.Wait(1s), ProcessWait::Failed);
        }
    }
}

// The end of the child wakes the wait, not the next turn of idle work: a
// wait whose idle work runs every 60 s returns with a child that ends once
// the wait's first idle turn lets it (so it cannot have ended before the
// wait began, however slow the machine).
TEST_P(ProcessWaits, TheChildsEndWakesTheWait) {
    const fs::path go = fs::temp_directory_path() /
                        ("orvix-proc-go-" + std::to_string(::getpid()) + (GetParam() ? "-fd" : "-thread"));
    fs::remove(go);
    Process p;
    ASSERT_TRUE(p.Start(Opts("/bin/sh", {"-c", "while [ ! -e \"$0\" ]; do sleep 0.01; done", go.string()})));
    int idles = 0;
    const auto t0 = std::chrono::steady_clock::now();
    const ProcessWait w = p.Wait(120s, [&] {
        if (++idles == 1) std::ofstream(go).put('1');
    }, 60s);
    const auto took = std::chrono::steady_clock::now() - t0;
    fs::remove(go);
    ASSERT_EQ(w, ProcessWait::Exited);
    EXPECT_LT(took, 30s);
    EXPECT_TRUE(p.Exit().Succeeded());
    EXPECT_GE(idles, 1);
}

// A child that never ends is ended by the time-out, and by a cancel raised
// from another thread, from the wait's own idle work or before the wait.
TEST_P(ProcessWaits, TimeOutAndCancelEndAChildThatNeverEnds) {
    enum class How { TimeOut, CancelFromAnotherThread, CancelFromIdle, CancelledBefore };
    for (How how : {How::TimeOut, How::CancelFromAnotherThread, How::CancelFromIdle, How::CancelledBefore}) {
        for (bool withIdle : {false, true}) {
            if (how == How::CancelFromIdle && !withIdle) continue;
            Process p;
            ASSERT_TRUE(p.Start(Opts("/bin/sleep", {"600"})));
            const int pid = p.Id();
            WaitCanceller cancel;
            std::thread canceller;
            if (how == How::CancelFromAnotherThread)
                canceller = std::thread([&] {
                    std::this_thread::sleep_for(100ms);
                    cancel.Cancel();
                });
            if (how == How::CancelledBefore) cancel.Cancel();
            int idles = 0;
            std::function<void()> idle;
            if (withIdle)
                idle = [&] {
                    if (++idles == 5 && how == How::CancelFromIdle) cancel.Cancel();
                };
            const auto timeout = how == How::TimeOut ? 300ms : 300s;
            const auto t0 = std::chrono::steady_clock::now();
            const ProcessWait w = p.Wait(timeout, idle, 10ms, &cancel);
            const auto elapsed = std::chrono::steady_clock::now() - t0;
            if (canceller.joinable()) canceller.join();
            EXPECT_EQ(w, how == How::TimeOut ? ProcessWait::TimedOut : ProcessWait::Cancelled) << int(how);
            if (how == How::TimeOut) {
                EXPECT_GE(elapsed, 300ms);
            }
            EXPECT_LT(elapsed, 60s) << int(how);
            EXPECT_FALSE(p.Running());
            EXPECT_EQ(p.Exit().signal, SIGKILL);
            EXPECT_NE(::kill(pid, 0), 0) << "not reaped";
        }
    }
}

// A program that watches the end signals asks its running children to end
// before it ends itself, and waits for them: a tool removes its temporary
// file first. A child that takes no notice does not keep the program from
// ending (it is killed with it).
TEST_F(ProcessTest, EndSignalEndsTheRunningChildrenFirst) {
    struct Case {
        const char* script;
        bool cleansUp;
    };
    const Case cases[] = {
        {"trap 'echo gone > cleaned; exit 0' TERM; : > ready; while :; do sleep 0.05; done", true},
        {"trap '' TERM; : > ready; while :; do sleep 0.05; done", false},
    };
    for (const Case& c : cases) {
        fs::remove(dir / "ready");
        fs::remove(dir / "cleaned");
        const pid_t program = ::fork();
        ASSERT_GE(program, 0);
        if (program == 0) {
            WatchEndSignals();
            Process p;
            if (!p.Start(Opts("/bin/sh", {"-c", c.script}, dir.string()))) _exit(1);
            p.Wait(600s, [] {});
            std::exit(2);  // a normal end meanwhile does not end the program first
        }
        const auto limit = std::chrono::steady_clock::now() + 60s;
        while (!fs::exists(dir / "ready") && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(5ms);
        ASSERT_TRUE(fs::exists(dir / "ready"));
        ::kill(program, SIGTERM);
        int status = 0;
        ASSERT_EQ(::waitpid(program, &status, 0), program);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << c.script;
        EXPECT_EQ(fs::exists(dir / "cleaned"), c.cleansUp) << c.script;
    }
}
