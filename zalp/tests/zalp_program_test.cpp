// The zalp program as a child process: its command-line table, its
// containers checked by Python's zlib, the time field under faketime, and a
// write failure forced by a file-size limit.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <array>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const std::string kZalp = ORVIX_BINARY_DIR "/bin/zalp";
const std::string kPython = "/usr/bin/python3";
const std::string kChecker = ORVIX_SOURCE_DIR "/zalp/tests/check_container.py";
const std::string kBanner = "Zalp Compress ver 1.0  2004.7.8\n";
const std::string kUsage =
    "Usage : -option src_file [target_file]\n \t\t\t -c : Zip\n \t\t\t -d : Uncompress\n";

struct ChildResult {
    int status = -1;  // exit status, or 128 + signal
    std::string out;
    std::string err;
};

std::string Slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

void Spit(const fs::path& p, const std::string& data) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f << data;
}

// Runs argv[0] (a full path) in `cwd` with extra environment entries,
// capturing its standard output and error.
ChildResult RunChild(const std::vector<std::string>& argv, const fs::path& cwd,
                const std::vector<std::pair<std::string, std::string>>& env = {}) {
    fs::path outPath = fs::temp_directory_path() / ("zalp-child-out-" + std::to_string(::getpid()));
    fs::path errPath = fs::temp_directory_path() / ("zalp-child-err-" + std::to_string(::getpid()));
    pid_t pid = ::fork();
    if (pid == 0) {
        int o = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int e = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (o < 0 || e < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0 || ::chdir(cwd.c_str()) != 0) _exit(126);
        for (auto& [k, v] : env) ::setenv(k.c_str(), v.c_str(), 1);
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        _exit(127);
    }
    ChildResult r;
    int st = 0;
    ::waitpid(pid, &st, 0);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    r.out = Slurp(outPath);
    r.err = Slurp(errPath);
    fs::remove(outPath);
    fs::remove(errPath);
    return r;
}

std::string RandomText(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(rng());
    return s;
}

std::string Prose(size_t n) {
    static const char* words[] = {"board ", "scenario ", "전광판 ", "clock ", "effect ", "item\n",
                                  "LED ", "module ", "안전 ", "1234 "};
    std::mt19937 rng(42);
    std::string s;
    while (s.size() < n) s += words[rng() % 10];
    s.resize(n);
    return s;
}

class ZalpProgram : public testing::Test {
protected:
    void SetUp() override {
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        dir = fs::temp_directory_path() / ("zalp-prog-" + std::to_string(::getpid()) + "-" + info->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    ChildResult Zalp(const std::vector<std::string>& args) {
        std::vector<std::string> argv{kZalp};
        argv.insert(argv.end(), args.begin(), args.end());
        return RunChild(argv, dir);
    }
    // Checks (source, container, stored name) triples with Python's zlib.
    void ExpectPeerAccepts(const std::vector<std::array<std::string, 3>>& triples) {
        std::vector<std::string> argv{kPython, kChecker};
        for (auto& t : triples) argv.insert(argv.end(), t.begin(), t.end());
        ChildResult r = RunChild(argv, dir);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
    }
    size_t FileCount() { return static_cast<size_t>(std::distance(fs::directory_iterator(dir), {})); }

    fs::path dir;
};

} // namespace

TEST_F(ZalpProgram, PythonZlibAcceptsTheCorpus) {
    std::vector<std::pair<std::string, std::string>> corpus = {
        {"empty.bin", ""},
        {"one.bin", "x"},
        {"r32767.bin", RandomText(32767, 1)},
        {"r32768.bin", RandomText(32768, 2)},
        {"r32769.bin", RandomText(32769, 3)},
        {"random64k.bin", RandomText(65536, 4)},
        {"zeros.bin", std::string(1 << 20, '\0')},
        {"Text.TXT", Prose(5 << 20)},
    };
    // Incompressible sizes around 16 KB: the containers' trailers fall on
    // both sides of, and across, the first 16 KB flush.
    for (size_t n = 16330; n <= 16400; ++n)
        corpus.emplace_back("i" + std::to_string(n) + ".bin", RandomText(n, static_cast<unsigned>(n)));

    std::vector<std::array<std::string, 3>> triples;
    std::set<size_t> straddles;
    for (auto& [name, data] : corpus) {
        Spit(dir / name, data);
        std::string target = name + ".kzp";
        ChildResult r = Zalp({name, target});
        ASSERT_EQ(r.status, 0) << name << r.err;
        EXPECT_EQ(r.out, kBanner + "in file = " + name + "\n");
        EXPECT_EQ(r.err, "");
        size_t len = fs::file_size(dir / target);
        size_t trailerAt = len - 4;
        if (trailerAt < 16384 && trailerAt > 16380) straddles.insert(16384 - trailerAt);
        triples.push_back({(dir / name).string(), (dir / target).string(), name});
    }
    EXPECT_EQ(straddles, (std::set<size_t>{1, 2, 3})) << "no trailer split by the flush";
    ExpectPeerAccepts(triples);
}

TEST_F(ZalpProgram, TimeFieldUnderFaketime) {
    Spit(dir / "t.bin", "time");
    std::vector<std::pair<std::string, std::string>> env = {{"TZ", "UTC"}};
    // An instrumented zalp must tolerate faketime being preloaded first.
    const char* asan = std::getenv("ASAN_OPTIONS");
    env.emplace_back("ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0");
    ChildResult r = RunChild({"/usr/bin/faketime", "2025-02-14 13:45:30", kZalp, "t.bin"}, dir, env);
    ASSERT_EQ(r.status, 0) << r.err;
    std::string c = Slurp(dir / "t.kzp");
    ASSERT_GE(c.size(), 8u);
    EXPECT_EQ(c.substr(4, 4), std::string("\xAF\x6D\x2D\xB4", 4));
}

TEST_F(ZalpProgram, WrongArgumentCountPrintsUsage) {
    Spit(dir / "a.bin", "data");
    for (const auto& args : std::vector<std::vector<std::string>>{{}, {"a.bin", "b.kzp", "c.kzp"}, {"--help"}}) {
        ChildResult r = Zalp(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, kUsage);
        EXPECT_EQ(FileCount(), 1u);
    }
}

TEST_F(ZalpProgram, TargetNames) {
    struct Case {
        std::string source, target;  // empty target: the default name
        std::string expected;
    };
    const Case cases[] = {
        {"a.bin", "", "a.kzp"},          {"12.knt", "", "12.kzp"},   {"pack.rs1", "", "pack.kzp"},
        {"notes.text", "", "notes.tkzp"}, {"ab", "", "ab.kzp"},      {"b.bin", "out.dat", "out.dat"},
        {"-c", "c.bin", "c.bin"},
    };
    std::vector<std::array<std::string, 3>> triples;
    for (const Case& c : cases) {
        Spit(dir / c.source, "contents of " + c.source);
        ChildResult r = c.target.empty() ? Zalp({c.source}) : Zalp({c.source, c.target});
        EXPECT_EQ(r.status, 0) << c.source << r.err;
        EXPECT_TRUE(fs::exists(dir / c.expected)) << c.source;
        triples.push_back({(dir / c.source).string(), (dir / c.expected).string(), c.source});
    }
    EXPECT_FALSE(fs::exists(dir / "b.kzp"));
    ExpectPeerAccepts(triples);
}

// The same file under another spelling or through a link is refused by its
// identity and left as it was.
TEST_F(ZalpProgram, SameFileIsRefusedAndUntouched) {
    const std::string original = RandomText(3000, 9);
    fs::create_directories(dir / "sub");
    Spit(dir / "a.bin", original);
    Spit(dir / "x.kzp", original);
    fs::create_symlink("a.bin", dir / "link.bin");
    fs::create_hard_link(dir / "a.bin", dir / "hard.bin");
    const std::vector<std::vector<std::string>> runs = {
        {"./a.bin", "a.bin"}, {"a.bin", "sub/../a.bin"}, {"a.bin", (dir / "a.bin").string()},
        {"a.bin", "link.bin"}, {"a.bin", "hard.bin"}, {"x.kzp"},
    };
    for (const auto& args : runs) {
        ChildResult r = Zalp(args);
        EXPECT_EQ(r.status, 1) << args.back();
        EXPECT_NE(r.err, "") << args.back();
        EXPECT_EQ(Slurp(dir / "a.bin"), original) << args.back();
    }
    EXPECT_EQ(Slurp(dir / "x.kzp"), original);
}

TEST_F(ZalpProgram, LongerExistingTargetIsTruncated) {
    Spit(dir / "small.bin", "small source");
    Spit(dir / "small.kzp", RandomText(200000, 11));
    ChildResult r = Zalp({"small.bin"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_LT(fs::file_size(dir / "small.kzp"), 100u);
    ExpectPeerAccepts({{(dir / "small.bin").string(), (dir / "small.kzp").string(), "small.bin"}});
}

// A new packed file has the mode of every other output: 0666 less the
// umask (a replaced one keeps its own, see below).
TEST_F(ZalpProgram, NewTargetsFollowTheUmask) {
    Spit(dir / "a.bin", Prose(5000));
    for (const mode_t mask : {022, 002, 077, 027}) {
        char line[160];
        std::snprintf(line, sizeof line, "umask %03o && exec '%s' a.bin new.kzp", unsigned(mask), kZalp.c_str());
        const ChildResult r = RunChild({"/bin/sh", "-c", line}, dir);
        ASSERT_EQ(r.status, 0) << r.err;
        struct stat st {};
        ASSERT_EQ(::stat((dir / "new.kzp").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask) << std::oct << mask;
        fs::remove(dir / "new.kzp");
        EXPECT_EQ(FileCount(), 1u);  // no hidden file left beside
    }
}

TEST_F(ZalpProgram, RefusedRunsFailAndWriteNothing) {
    fs::create_directories(dir / "folder");
    Spit(dir / "a.bin", "data");
    const std::vector<std::vector<std::string>> runs = {
        {"missing.bin", "m.kzp"},          // source cannot be opened
        {"folder", "f.kzp"},               // source is a folder
        {"a.bin", "nowhere/a.kzp"},        // target cannot be created
        {"a.bin", "folder"},               // target is a folder
    };
    for (const auto& args : runs) {
        ChildResult r = Zalp(args);
        EXPECT_EQ(r.status, 1) << args[0] << " " << args[1];
        EXPECT_EQ(r.out, kBanner + "in file = " + args[0] + "\n");
        EXPECT_NE(r.err, "");
        EXPECT_FALSE(fs::exists(dir / "m.kzp"));
        EXPECT_FALSE(fs::exists(dir / "f.kzp"));
    }
}

// A pipe or a device as the source or the target is refused at once with
// the same text (opening a pipe must not wait for the other end); nothing
// is written.
TEST_F(ZalpProgram, PipesAndDevicesAreRefusedAtOnce) {
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    Spit(dir / "a.bin", "data");
    fs::create_symlink("/dev/null", dir / "null.kzp");
    const std::vector<std::pair<std::string, std::string>> runs = {
        {"fifo", "out.kzp"}, {"/dev/zero", "out.kzp"}, {"a.bin", "fifo"}, {"a.bin", "null.kzp"}};
    for (const auto& [source, target] : runs) {
        // timeout(1) turns a hang into a failure instead of a stuck test.
        ChildResult r = RunChild({"/usr/bin/timeout", "60", kZalp, source, target}, dir);
        const std::string refused = target == "out.kzp" ? source : target;
        EXPECT_EQ(r.status, 1) << source << " " << target;
        EXPECT_EQ(r.err, "\nzalp: " + refused + ": not a regular file\n");
        EXPECT_FALSE(fs::exists(dir / "out.kzp")) << source;
    }
    EXPECT_EQ(FileCount(), 3u);
}

// A file-size limit makes a write fail part-way: the error text on stderr,
// status 1, no partial container, and an existing target as it was (also
// through a link, which stays a link).
TEST_F(ZalpProgram, WriteFailureUnderFileSizeLimit) {
    Spit(dir / "big.bin", RandomText(200000, 12));
    for (const std::string target : {"big.kzp", "old.kzp", "link.kzp"}) {
        Spit(dir / "old.kzp", "old");
        ::chmod((dir / "old.kzp").c_str(), 0640);
        if (target == "link.kzp" && !fs::is_symlink(dir / target)) fs::create_symlink("old.kzp", dir / target);
        ChildResult r = RunChild({"/usr/bin/prlimit", "--fsize=40000", kZalp, "big.bin", target}, dir);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(r.err, "\nzalp: " + target + ": " + std::string(std::strerror(EFBIG)) + "\n");
        EXPECT_FALSE(fs::exists(dir / "big.kzp")) << target;
        EXPECT_EQ(Slurp(dir / "old.kzp"), "old") << target;
        const size_t files = target == "link.kzp" ? 3u : 2u;  // big.bin, old.kzp and the link
        EXPECT_EQ(FileCount(), files) << target;  // no temporary file left
        // Without the limit the same run replaces the old file, keeping its
        // permissions and the link.
        if (target == "big.kzp") continue;
        r = RunChild({kZalp, "big.bin", target}, dir);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_GT(fs::file_size(dir / "old.kzp"), 100000u);
        EXPECT_EQ(fs::status(dir / "old.kzp").permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        EXPECT_EQ(FileCount(), files);
    }
    EXPECT_TRUE(fs::is_symlink(dir / "link.kzp"));
}

// Ended by SIGTERM, SIGINT or SIGHUP while it packs (the program that
// started it is ending), the program removes its hidden file beside the
// target and ends by the signal; an existing target stays as it was.
TEST_F(ZalpProgram, EndSignalsLeaveNoHiddenFile) {
    {
        std::mt19937_64 rng(7);
        std::vector<uint64_t> words(48u << 17);  // 48 MB that do not pack
        for (uint64_t& w : words) w = rng();
        std::ofstream(dir / "big.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(words.data()), std::streamsize(words.size() * sizeof words[0]));
    }
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        Spit(dir / "big.kzp", "old");
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            const int null = ::open("/dev/null", O_WRONLY);
            if (null < 0 || ::dup2(null, 1) < 0 || ::chdir(dir.c_str()) != 0) _exit(126);
            ::execl(kZalp.c_str(), kZalp.c_str(), "big.bin", static_cast<char*>(nullptr));
            _exit(127);
        }
        bool seen = false;
        for (int i = 0; i < 60000 && !seen; ++i) {
            for (const auto& e : fs::directory_iterator(dir))
                if (e.path().filename().string().rfind(".big.kzp.zalp-", 0) == 0) seen = true;
            if (!seen) ::usleep(500);
        }
        ::kill(pid, sig);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(seen) << "the program was never seen at work";
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << strsignal(sig) << " " << status;
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
        EXPECT_EQ(names, (std::set<std::string>{"big.bin", "big.kzp"})) << strsignal(sig);
        EXPECT_EQ(Slurp(dir / "big.kzp"), "old");
    }
}
