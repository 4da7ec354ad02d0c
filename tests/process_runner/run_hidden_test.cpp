// CBuildTools running a program hidden on a data file and waiting for it,
// and packing with the real zalp program end to end.
#include "orvix/compiler/build_tools.h"
#include "orvix/render/container.h"
#include "platform/testing/recording_ui.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <csignal>
#include <cstdlib>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace orvix;
using namespace std::chrono_literals;

namespace {

const std::string kZalp = ORVIX_BINARY_DIR "/bin/zalp";

std::string Slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

class RunHiddenTest : public testing::Test {
protected:
    void SetUp() override {
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        dir = fs::temp_directory_path() / ("orvix-run-" + std::to_string(::getpid()) + "-" + info->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "data");
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
    CBuildTools tools;
    test::RecordingUi ui;
};

} // namespace

TEST_F(RunHiddenTest, MissingDataFileStartsNothing) {
    HiddenRun run;
    EXPECT_FALSE(tools.RunHidden(run, "/bin/sh", (dir / "data" / "none.knt").string()));
    EXPECT_FALSE(run.process.Running());
    EXPECT_FALSE(tools.WaitForProcess(run, 1s));
    EXPECT_FALSE(tools.RunHidden(run, "/bin/sh", (dir / "data").string()));  // a folder is no data file
}

// The data file is a shell script, so /bin/sh run on it reports the argument
// it got ($0) and its working folder.
TEST_F(RunHiddenTest, ChildGetsBareNameAndFolder) {
    std::ofstream(dir / "data" / "5.knt") << "pwd > seen.txt\necho \"$0\" >> seen.txt\necho \"$#\" >> seen.txt\nsleep 0.1\nexit 3\n";
    const std::string folder = fs::canonical(dir / "data").string();
    for (const std::string& path : {folder + "/5.knt", folder + "\\5.knt"}) {
        fs::remove(dir / "data" / "seen.txt");
        HiddenRun run;
        ASSERT_TRUE(tools.RunHidden(run, "/bin/sh", path)) << path;
        EXPECT_EQ(run.options.args, std::vector<std::string>{"5.knt"});
        EXPECT_EQ(run.options.workingFolder, folder);
        long pumpsBefore = ui.pumps;
        ASSERT_TRUE(tools.WaitForProcess(run));
        EXPECT_GT(ui.pumps, pumpsBefore);
        EXPECT_TRUE(run.exit.exited);
        EXPECT_EQ(run.exit.code, 3);
        EXPECT_EQ(Slurp(dir / "data" / "seen.txt"), folder + "\n5.knt\n0\n");
    }
}

TEST_F(RunHiddenTest, HungChildEndsInFailure) {
    std::ofstream(dir / "data" / "hang.knt") << "sleep 30\n";
    HiddenRun run;
    ASSERT_TRUE(tools.RunHidden(run, "/bin/sh", (dir / "data" / "hang.knt").string()));
    int pid = run.process.Id();
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(tools.WaitForProcess(run, 300ms));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s);
    EXPECT_TRUE(run.timedOut);
    EXPECT_FALSE(run.exit.Succeeded());
    EXPECT_NE(::kill(pid, 0), 0);
}

// The real compressor packs a data file next to it over the stale output,
// and the new one unpacks to the data.
TEST_F(RunHiddenTest, PackWithZalpRoundTrip) {
    std::mt19937 rng(5);
    std::string data(300000, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i % 7 == 0 ? rng() : 'a' + i % 13);
    std::ofstream(dir / "data" / "12.knt", std::ios::binary) << data;
    std::ofstream(dir / "data" / "12.kzp") << "stale";

    std::string packed;
    ASSERT_TRUE(tools.PackWithCompressor(kZalp, (dir / "data" / "12.knt").string(), &packed));
    EXPECT_EQ(packed, (dir / "data" / "12.kzp").string());
    std::string c = Slurp(packed);
    std::vector<uint8_t> out;
    ASSERT_EQ(InflateContainer(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(c.data()), c.size()), out),
              CONTAINER_OK);
    EXPECT_EQ(std::string(out.begin(), out.end()), data);
    EXPECT_EQ(c.substr(12, 6), std::string("12.knt", 6));

    // A compressor that fails, or ends well without writing, keeps the old
    // output as it was, and the old output does not pass for a new one.
    for (const char* program : {"/bin/false", "/bin/true"}) {
        EXPECT_FALSE(tools.PackWithCompressor(program, (dir / "data" / "12.knt").string())) << program;
        EXPECT_EQ(Slurp(dir / "data" / "12.kzp"), c) << program;
    }
    EXPECT_FALSE(tools.PackWithCompressor(kZalp, (dir / "data" / "missing.knt").string()));
    size_t files = 0;
    for (const auto& e : fs::directory_iterator(dir / "data")) files += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 2u);  // 12.knt and 12.kzp: nothing stray
}

// The compressor leaves its flush to the caller only when the caller asks
// for it, on its command line (the data file, the packed file, then
// "--caller-flushes"), whatever the caller's own environment holds; the
// real zalp program packs the same container either way.
TEST_F(RunHiddenTest, CompressorLeavesTheFlushOnlyWhenAsked) {
    const fs::path program = dir / "args.sh";
    std::ofstream(program) << "#!/bin/sh\nprintf '%s|' \"$@\" \"${ZALP_CALLER_FLUSHES-unset}\" > \"${1%???}kzp\"\n";
    fs::permissions(program, fs::perms::owner_all);
    std::ofstream(dir / "data" / "3.knt") << std::string(5000, 'x');
    const std::string data = (dir / "data" / "3.knt").string(), packed = (dir / "data" / "3.kzp").string();
    const char* had = std::getenv("ZALP_CALLER_FLUSHES");
    const std::string kept = had ? had : "";
    const struct {
        const char* callers;  // the caller's own entry, nullptr: none
        bool flushed;
        const char* seen;     // the arguments, then the entry the child sees
    } cases[] = {{nullptr, true, "3.knt|unset|"},
                 {nullptr, false, "3.knt|3.kzp|--caller-flushes|unset|"},
                 {"1", true, "3.knt|1|"},
                 {"0", false, "3.knt|3.kzp|--caller-flushes|0|"}};
    std::string zalpOutput;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.callers ? c.callers : "none") + (c.flushed ? ", flushed" : ", left to the caller"));
        if (c.callers) ::setenv("ZALP_CALLER_FLUSHES", c.callers, 1);
        else ::unsetenv("ZALP_CALLER_FLUSHES");
        fs::remove(packed);
        ASSERT_TRUE(tools.PackWithCompressor(program.string(), data, nullptr, 10s, c.flushed));
        EXPECT_EQ(Slurp(packed), c.seen);
        fs::remove(packed);
        ASSERT_TRUE(tools.PackWithCompressor(kZalp, data, nullptr, 10s, c.flushed));
        const std::string out = Slurp(packed);
        // Only the time field (bytes 4-7) may differ from run to run.
        if (zalpOutput.empty()) zalpOutput = out;
        EXPECT_EQ(out.substr(8), zalpOutput.substr(8));
        EXPECT_EQ(out.substr(0, 4), zalpOutput.substr(0, 4));
    }
    if (had) ::setenv("ZALP_CALLER_FLUSHES", kept.c_str(), 1);
    else ::unsetenv("ZALP_CALLER_FLUSHES");
    std::vector<uint8_t> unpacked;
    ASSERT_EQ(InflateContainer(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(zalpOutput.data()),
                                                        zalpOutput.size()),
                               unpacked),
              CONTAINER_OK);
    EXPECT_EQ(unpacked, std::vector<uint8_t>(5000, 'x'));
}

// The compressor ended between the rename that put its container in
// place and its exit (by the end signal its caller passes on, or killed):
// the run fails, but the container, which has replaced the old packed file
// already, is not removed. The test's holding compressor runs zalp and
// then holds until a signal ends it; the signal is taken there whenever it
// comes, so the case never depends on when it arrives.
TEST_F(RunHiddenTest, CompressorEndedAfterItsRenameKeepsItsContainer) {
    std::string data(70000, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('a' + (i * 7 + i / 13) % 26);
    std::ofstream(dir / "data" / "9.knt", std::ios::binary) << data;
    const std::string hold = (dir / "held").string(), packed = (dir / "data" / "9.kzp").string();
    const std::string holding = ORVIX_BINARY_DIR "/bin/holding_compressor";
    ASSERT_EQ(::setenv("HOLDING_COMPRESSOR_ZALP", kZalp.c_str(), 1), 0);
    ASSERT_EQ(::setenv("HOLDING_COMPRESSOR_FILE", hold.c_str(), 1), 0);
    ASSERT_EQ(::setenv("HOLDING_COMPRESSOR_AT", "0", 1), 0);
    ASSERT_EQ(::setenv("HOLDING_COMPRESSOR_WHEN", "after", 1), 0);
    for (const int sig : {SIGTERM, SIGKILL}) {
        for (const bool flushed : {true, false}) {
            SCOPED_TRACE(std::string(sig == SIGTERM ? "TERM" : "KILL") + (flushed ? ", flushed by zalp" : ""));
            std::ofstream(packed, std::ios::trunc) << "old";
            fs::remove(hold);
            fs::remove(hold + ".count");
            // Ends the compressor as soon as it says it holds.
            std::thread ender([&] {
                const auto deadline = std::chrono::steady_clock::now() + 120s;
                std::string pid;
                while (std::chrono::steady_clock::now() < deadline) {
                    pid = Slurp(hold);
                    if (!pid.empty() && pid.back() == '\n') break;
                    std::this_thread::sleep_for(2ms);
                }
                if (!pid.empty()) ::kill(std::stoi(pid), sig);
            });
            std::string why;
            EXPECT_FALSE(tools.PackWithCompressor(holding, (dir / "data" / "9.knt").string(), nullptr, 300s, flushed,
                                                  &why));
            ender.join();
            EXPECT_NE(why.find("signal " + std::to_string(sig)), std::string::npos) << why;
            EXPECT_NE(why.find("which is kept"), std::string::npos) << why;
            const std::string c = Slurp(packed);
            std::vector<uint8_t> out;
            ASSERT_EQ(InflateContainer(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(c.data()), c.size()),
                                       out),
                      CONTAINER_OK);
            EXPECT_EQ(std::string(out.begin(), out.end()), data);
            // Nothing hidden beside it either.
            for (const auto& e : fs::directory_iterator(dir / "data"))
                EXPECT_TRUE(e.path().filename() == "9.knt" || e.path().filename() == "9.kzp") << e.path();
        }
    }
    for (const char* name : {"HOLDING_COMPRESSOR_ZALP", "HOLDING_COMPRESSOR_FILE", "HOLDING_COMPRESSOR_AT",
                             "HOLDING_COMPRESSOR_WHEN"})
        ::unsetenv(name);
}

// The shipped compressor holds for nobody: with the variable an earlier
// version read for its tests, it packs, writes nothing else and exits.
TEST_F(RunHiddenTest, ZalpReadsNoTestHold) {
    std::ofstream(dir / "data" / "4.knt") << std::string(3000, 'q');
    const std::string hold = (dir / "held").string();
    ASSERT_EQ(::setenv("ZALP_TEST_HOLD_AFTER_PACK", hold.c_str(), 1), 0);
    std::string why;
    const bool packed = tools.PackWithCompressor(kZalp, (dir / "data" / "4.knt").string(), nullptr, 300s, true, &why);
    ::unsetenv("ZALP_TEST_HOLD_AFTER_PACK");
    EXPECT_TRUE(packed) << why;
    EXPECT_FALSE(fs::exists(hold));
    EXPECT_EQ(CheckContainerFile((dir / "data" / "4.kzp").string()), CONTAINER_OK);
}

// A compressor that writes part of its output and then fails, dies or hangs
// leaves nothing that a caller could take for the packed file; one that
// fails or dies before writing leaves the old packed file as it was, and
// one that put a whole container there leaves it.
TEST_F(RunHiddenTest, BrokenCompressorLeavesNoPartialOutput) {
    std::ofstream(dir / "data" / "7.knt") << "data";
    // A whole container of the data, which one of the compressors copies
    // into place before it fails.
    ASSERT_TRUE(tools.PackWithCompressor(kZalp, (dir / "data" / "7.knt").string()));
    fs::rename(dir / "data" / "7.kzp", dir / "whole.kzp");
    const std::string whole = Slurp(dir / "whole.kzp");
    enum Writes { Nothing, Half, Whole };
    // Only a hanging compressor meets the time-out; the others end on their own.
    struct Case { const char* name; Writes writes; const char* tail; std::chrono::milliseconds wait; };
    const Case cases[] = {
        {"fails", Half, "exit 1\n", 60s},
        {"killed", Half, "kill -9 $$\n", 60s},
        {"hangs", Half, "exec sleep 30\n", 500ms},
        {"fails-untouched", Nothing, "exit 1\n", 60s},
        {"killed-untouched", Nothing, "kill -9 $$\n", 60s},
        {"hangs-untouched", Nothing, "exec sleep 30\n", 500ms},
        {"fails-whole", Whole, "exit 1\n", 60s},
        {"killed-whole", Whole, "kill -9 $$\n", 60s},
    };
    for (const bool oldThere : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (oldThere ? ", over an old packed file" : ""));
            if (oldThere) std::ofstream(dir / "data" / "7.kzp") << "old";
            const fs::path program = dir / (std::string(c.name) + ".sh");
            std::ofstream(program) << "#!/bin/sh\n"
                                   << (c.writes == Half    ? "printf half > \"${1%???}kzp\"\n"
                                       : c.writes == Whole ? "cp ../whole.kzp \"${1%???}kzp\"\n"
                                                           : "")
                                   << c.tail;
            fs::permissions(program, fs::perms::owner_all);
            EXPECT_FALSE(
                tools.PackWithCompressor(program.string(), (dir / "data" / "7.knt").string(), nullptr, c.wait));
            if (c.writes == Whole) EXPECT_EQ(Slurp(dir / "data" / "7.kzp"), whole);
            else if (oldThere && c.writes == Nothing) EXPECT_EQ(Slurp(dir / "data" / "7.kzp"), "old");
            else EXPECT_FALSE(fs::exists(dir / "data" / "7.kzp"));
            fs::remove(dir / "data" / "7.kzp");
        }
    }
}
