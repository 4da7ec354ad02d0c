// The container writer in process: time packing, naming rules, output that
// crosses the 16 KB flush, and failures part-way.
#include "zalp/compressor.h"
#include "zalp/zalp_container.h"
#include "zalp/zalp_crc32.h"
#include "platform/testing/flush_counter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace fs = std::filesystem;
using namespace zalp;

namespace {

// Reads the file from its first byte whatever the current offset, so a descriptor the writer has
// just filled can be passed as it is. A read error ends the loop just as the end of the file does,
// and shows up as a short result.
std::vector<uint8_t> ReadAll(int fd) {
    std::vector<uint8_t> v;
    ::lseek(fd, 0, SEEK_SET);
    uint8_t buf[65536];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) v.insert(v.end(), buf, buf + n);
    return v;
}

// Returns an anonymous in-memory file holding the data, rewound so that the writer reads it from
// the first byte. The caller closes it.
int MemFile(const std::vector<uint8_t>& data) {
    int fd = ::memfd_create("zalp-test", MFD_CLOEXEC);
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    ::lseek(fd, 0, SEEK_SET);
    return fd;
}

// Inflates one deflate stream that may have other bytes behind it. zlib stops at the final block,
// so the input left over tells where the stream ended: `consumed` is the offset from p at which
// the trailer must begin. A truncated stream ends the loop with another code than Z_STREAM_END and
// fails the test.
std::vector<uint8_t> RawInflate(const uint8_t* p, size_t n, size_t* consumed) {
    std::vector<uint8_t> out;
    z_stream zs{};
    // Negative window bits mean raw deflate with a 32 KB window: zlib then expects no header or
    // checksum of its own around the stream.
    inflateInit2(&zs, -15);
    zs.next_in = const_cast<uint8_t*>(p);
    zs.avail_in = static_cast<uInt>(n);
    uint8_t buf[65536];
    int ret;
    do {
        zs.next_out = buf;
        zs.avail_out = sizeof buf;
        ret = inflate(&zs, Z_NO_FLUSH);
        // Appended before the result is looked at, because the call that returns Z_STREAM_END
        // usually delivers the last bytes too.
        out.insert(out.end(), buf, buf + (sizeof buf - zs.avail_out));
    } while (ret == Z_OK);
    EXPECT_EQ(ret, Z_STREAM_END);
    *consumed = n - zs.avail_in;
    inflateEnd(&zs);
    return out;
}

// A fixed seed gives the same bytes on each run, so the packed sizes, and with them the places
// where the flush falls, stay the same.
std::vector<uint8_t> RandomBytes(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = static_cast<uint8_t>(rng());
    return v;
}

} // namespace

TEST(ZalpTime, PacksLocalTimeFields) {
    std::tm t{};
    t.tm_year = 2025 - 1900;
    t.tm_mon = 1;
    t.tm_mday = 14;
    t.tm_hour = 13;
    t.tm_min = 45;
    t.tm_sec = 30;
    // The expected value is 45 << 26 | 1 << 21 | 13 << 16 for the date (years since 1980, month
    // and day both counted from zero) and 13 << 11 | 45 << 5 | 15 for the time, the seconds being
    // halved: 0xB42D0000 | 0x6DAF.
    EXPECT_EQ(PackZalpTime(t), 0xB42D6DAFu);
    t = {};
    t.tm_year = 1980 - 1900;
    // tm_mday counts from 1 and tm_mon from 0, so this is 1 January 1980, the earliest date, where
    // every field is zero.
    t.tm_mday = 1;
    EXPECT_EQ(PackZalpTime(t), 0u);
    t.tm_year = 2044 - 1900;  // the year wraps after 64
    EXPECT_EQ(PackZalpTime(t), 0u);
}

// Slash, backslash and colon all end a folder part, so "a/b\c:d" leaves "d", and a path that ends
// in a separator has an empty base name.
TEST(ZalpNames, BaseNameAndDefaultTarget) {
    EXPECT_EQ(ZalpBaseName("C:\\data\\Orvix.rs1"), "Orvix.rs1");
    EXPECT_EQ(ZalpBaseName("a/b\\c:d"), "d");
    EXPECT_EQ(ZalpBaseName("Plain.BMP"), "Plain.BMP");
    EXPECT_EQ(ZalpBaseName("dir/"), "");

    // Three characters go, not the extension: "notes.text" loses "ext" and becomes "notes.tkzp",
    // and "abc" is just long enough to vanish entirely. The length that counts is that of the file
    // name alone; measured on the whole path, "dir/ab" would lose its slash.
    const std::pair<const char*, const char*> targets[] = {
        {"12.knt", "12.kzp"},       {"pack.rs1", "pack.kzp"}, {"notes.text", "notes.tkzp"},
        {"abc", "kzp"},             {"ab", "ab.kzp"},         {"", ".kzp"},
        {"dir/ab", "dir/ab.kzp"},   {"d/x.knt", "d/x.kzp"},   {"-c", "-c.kzp"},
    };
    for (auto [src, dst] : targets) EXPECT_EQ(DefaultTargetName(src), dst) << src;
}

// Sizes and name lengths that put the name, the stream and the trailer
// across the 16 KB flush; the container must still be exact.
TEST(ZalpWriter, ContainerIsExactAcrossFlushes) {
    struct Case {
        size_t dataSize;
        size_t nameLength;
        bool random;
    };
    // The name starts at offset 12, so a name of 16371 puts its closing NUL at 16383, the last
    // byte of the first 16 KB, and 16372 puts it at 16384, the first byte after. With a name of 8
    // the stream starts at 21; random data hardly shrinks, so about 16350 bytes of it bring the
    // trailer close to the same boundary.
    const Case cases[] = {
        {0, 5, false},     {1, 5, false},      {16384, 1, true},    {40000, 8, false},
        {100, 16368, true}, {100, 16371, true}, {100, 16372, true},  {100, 16383, true},
        {100, 16384, true}, {16350, 8, true},   {16353, 8, true},    {16355, 8, true},
        {200000, 20, true},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> data = c.random ? RandomBytes(c.dataSize, static_cast<unsigned>(c.dataSize))
                                             : std::vector<uint8_t>(c.dataSize, 'A');
        std::string name(c.nameLength, 'n');
        int src = MemFile(data);
        int dst = ::memfd_create("zalp-out", MFD_CLOEXEC);
        ZalpWriter w;
        w.SetSaveName(1);
        // The result counts the whole path plus one, here 4 for "dir/" and 1 more, although only
        // the base name is stored.
        EXPECT_EQ(w.SetSourceName("dir/" + name), static_cast<int>(name.size() + 5));
        // The four bytes of the time differ from each other, so the header check below also proves
        // their order, lowest byte first.
        ASSERT_EQ(w.WriteContainer(src, dst, static_cast<uint32_t>(data.size()), 0x01020304u), ZALP_OK);
        std::vector<uint8_t> out = ReadAll(dst);
        ::close(src);
        ::close(dst);

        SCOPED_TRACE(testing::Message() << "size " << c.dataSize << " name " << c.nameLength);
        // Fixed header, name, NUL and trailer are the least a container can hold; the offsets used
        // below rely on it.
        ASSERT_GE(out.size(), 12 + name.size() + 1 + 4);
        const uint8_t head[] = {0x1F, 0xAB, 8, 0x08, 4, 3, 2, 1};
        EXPECT_EQ(std::memcmp(out.data(), head, sizeof head), 0);
        uint32_t size = out[8] | out[9] << 8 | out[10] << 16 | static_cast<uint32_t>(out[11]) << 24;
        EXPECT_EQ(size, data.size());
        // Built from a C string, so it ends at the first NUL: the comparison proves the terminator
        // as well as the name.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out.data()) + 12), name);
        size_t streamAt = 12 + name.size() + 1;
        size_t consumed = 0;
        EXPECT_EQ(RawInflate(out.data() + streamAt, out.size() - streamAt, &consumed), data);
        // The trailer must follow the stream directly and end the file, so a byte lost or doubled
        // at a flush shows here.
        ASSERT_EQ(out.size(), streamAt + consumed + 4);
        const uint8_t* t = out.data() + out.size() - 4;
        uint32_t crc = t[0] | t[1] << 8 | t[2] << 16 | static_cast<uint32_t>(t[3]) << 24;
        // zlib computes the reference from the source data, independently of the program's own CRC
        // code.
        EXPECT_EQ(crc, static_cast<uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size()))));
        EXPECT_EQ(w.Crc(), crc);
        EXPECT_EQ(w.BytesRead(), data.size());
    }
}

// Setting a source name is not enough to store it. Without SetSaveName the fourth byte is 0 and
// the stream follows the 12-byte header at once, without even an empty name's NUL.
TEST(ZalpWriter, WithoutSaveNameNoNameIsStored) {
    std::vector<uint8_t> data = RandomBytes(1000, 7);
    int src = MemFile(data);
    int dst = ::memfd_create("zalp-out", MFD_CLOEXEC);
    ZalpWriter w;
    w.SetSourceName("x.bin");
    ASSERT_EQ(w.WriteContainer(src, dst, 1000, 0), ZALP_OK);
    std::vector<uint8_t> out = ReadAll(dst);
    EXPECT_EQ(out[3], 0);
    size_t consumed = 0;
    EXPECT_EQ(RawInflate(out.data() + 12, out.size() - 12, &consumed), data);
    EXPECT_EQ(out.size(), 12 + consumed + 4);
    ::close(src);
    ::close(dst);
}

// Gives each test an empty folder, so that counting its entries reveals a leftover temporary file,
// and a stream that collects the error text.
class PackOpenSourceTest : public testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("zalp-writer-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        errFile = std::tmpfile();
    }
    void TearDown() override {
        std::fclose(errFile);
        fs::remove_all(dir);
    }
    // Returns all the text written since SetUp, not just that of the last run. Reading to the end
    // leaves the position there, so later messages are appended.
    std::string ErrText() {
        std::fflush(errFile);
        std::rewind(errFile);
        std::string s;
        int c;
        while ((c = std::fgetc(errFile)) != EOF) s += static_cast<char>(c);
        return s;
    }
    fs::path dir;
    std::FILE* errFile = nullptr;
};

// A source whose read fails part-way (a socket with a receive time-out that
// runs dry): the run fails, the partial container is removed and an
// existing file stays as it was.
TEST_F(PackOpenSourceTest, ReadErrorPartWayRemovesTarget) {
    for (bool existed : {false, true}) {
        int sv[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
        // 50 ms: once the 20000 bytes are used up, the next read fails instead of waiting for
        // ever. The other end must stay open until the run is over, since closing it would look
        // like a normal end of file.
        timeval tv{0, 50000};
        ASSERT_EQ(::setsockopt(sv[0], SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv), 0);
        std::vector<uint8_t> part = RandomBytes(20000, 3);
        ASSERT_EQ(::write(sv[1], part.data(), part.size()), static_cast<ssize_t>(part.size()));

        std::string target = (dir / "out.kzp").string();
        if (existed) {
            std::FILE* f = std::fopen(target.c_str(), "wb");
            std::fputs("an older container", f);
            std::fclose(f);
        }
        int status = PackOpenSource(sv[0], 100000, "stream.bin", target, 0, errFile);
        EXPECT_EQ(status, kZalpExitFailed);
        if (existed) {
            std::ifstream f(target, std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(f), {}), "an older container");
        } else {
            EXPECT_FALSE(fs::exists(target));
        }
        // Counts hidden files too: only the older container may remain, or nothing when there was
        // none.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), {}), existed ? 1 : 0);
        EXPECT_NE(ErrText().find("stream.bin: "), std::string::npos);
        ::close(sv[0]);
        ::close(sv[1]);
    }
}

// A source that ends before its measured length (it shrank while packing)
// would give a container no reader accepts: fail instead.
TEST_F(PackOpenSourceTest, ShortSourceFails) {
    std::vector<uint8_t> data = RandomBytes(5000, 4);
    int src = MemFile(data);
    std::string target = (dir / "short.kzp").string();
    // The source holds 5000 bytes but is announced as 6000, and that announced length is what the
    // container would record.
    EXPECT_EQ(PackOpenSource(src, 6000, "short.bin", target, 0, errFile), kZalpExitFailed);
    EXPECT_FALSE(fs::exists(target));
    ::close(src);
}

// A target that is not a regular file (here a link to the full device) is
// refused before anything is written, and left as it was.
TEST_F(PackOpenSourceTest, TargetThatIsNoRegularFileIsRefused) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no full device";
    std::string link = (dir / "full.kzp").string();
    fs::create_symlink("/dev/full", link);
    std::vector<uint8_t> data = RandomBytes(50000, 5);
    int src = MemFile(data);
    EXPECT_EQ(PackOpenSource(src, data.size(), "a.bin", link, 0, errFile), kZalpExitFailed);
    // A rename over the path would have replaced the link itself by a regular file.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(fs::exists("/dev/full"));
    EXPECT_NE(ErrText().find("not a regular file"), std::string::npos);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), {}), 1);
    ::close(src);
}

// The program flushes its container and the folder that names it, once
// each, unless its caller says on the command line that it takes the
// flush (a third argument, "--caller-flushes" and only that, after both
// paths): then it flushes nothing. The environment has no say: a
// ZALP_CALLER_FLUSHES=1 a user's shell holds drops no flush. Either way the
// container takes the target's name only when whole; any other third
// argument is a usage error that touches nothing.
TEST_F(PackOpenSourceTest, ProgramFlushesUnlessTheCallerSaysItTakesTheFlush) {
    const std::vector<uint8_t> data = RandomBytes(70000, 6);
    const std::string source = (dir / "7.knt").string(), target = (dir / "7.kzp").string();
    // The temporary stream closes at the end of the statement, so the source is complete before
    // the first run opens it.
    std::ofstream(source, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    // `packed` tells whether a container must appear, `flushed` whether the program must flush it.
    // The fourth case is a mere prefix of the accepted argument, the fifth has one argument too
    // many.
    const struct {
        std::vector<const char*> args;
        bool packed, flushed;
    } cases[] = {
        {{source.c_str()}, true, true},
        {{source.c_str(), target.c_str()}, true, true},
        {{source.c_str(), target.c_str(), kZalpCallerFlushesArgument}, true, false},
        {{source.c_str(), target.c_str(), "--caller-flush"}, false, false},
        {{source.c_str(), target.c_str(), kZalpCallerFlushesArgument, "x"}, false, false},
    };
    const char* had = std::getenv("ZALP_CALLER_FLUSHES");
    // Copied, because the setenv below may invalidate the pointer getenv returned.
    const std::string kept = had ? had : "";
    ::setenv("ZALP_CALLER_FLUSHES", "1", 1);
    std::FILE* out = std::tmpfile();
    for (const auto& c : cases) {
        std::string line;
        for (const char* a : c.args) line += std::string(" ") + a;
        SCOPED_TRACE(line);
        fs::remove(target);
        orvix::test::FlushCounter flushes;
        std::vector<const char*> argv{"zalp"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        // Usage errors end with status 0 as well, so only the missing target tells them from a
        // packed run.
        ASSERT_EQ(RunZalp(int(argv.size()), argv.data(), out, errFile), kZalpExitOk) << ErrText();
        EXPECT_EQ(fs::exists(target), c.packed);
        EXPECT_EQ(flushes.Of(target), c.flushed ? 1 : 0);
        EXPECT_EQ(flushes.Of(dir.string()), c.flushed ? 1 : 0);
        // The total is checked beside the two paths so that a flush of anything else is noticed:
        // one for the container and one for the folder make 2.
        EXPECT_EQ(flushes.Total(), c.flushed ? 2 : 0);
        if (!c.packed) continue;
        std::ifstream f(target, std::ios::binary);
        const std::string packed(std::istreambuf_iterator<char>(f), {});
        ASSERT_GT(packed.size(), 12u + 6u + 4u);
        size_t consumed = 0;
        const size_t head = 12 + std::strlen("7.knt") + 1;
        EXPECT_EQ(RawInflate(reinterpret_cast<const uint8_t*>(packed.data()) + head, packed.size() - head, &consumed),
                  data);
        // The source and the container.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), {}), 2);  // nothing beside
    }
    if (had) ::setenv("ZALP_CALLER_FLUSHES", kept.c_str(), 1);
    else ::unsetenv("ZALP_CALLER_FLUSHES");
    std::fclose(out);
}

// The folded CRC against zlib's over every length up to a few blocks, odd
// alignments and chained updates.
TEST(ZalpCrc32, MatchesZlib) {
    std::vector<uint8_t> data = RandomBytes(70000, 8);
    auto zlibCrc = [&](size_t off, size_t n) {
        return static_cast<uint32_t>(crc32(0, data.data() + off, static_cast<uInt>(n)));
    };
    // Short lengths at offsets 0, 1 and 7 reach the unaligned starts and the leftover tails around
    // whole blocks; length 0 must give 0.
    for (size_t n = 0; n <= 300; ++n)
        for (size_t off : {0, 1, 7})
            ASSERT_EQ(Crc32Update(0, data.data() + off, n), zlibCrc(off, n)) << n << "@" << off;
    EXPECT_EQ(Crc32Update(0, data.data(), data.size()), zlibCrc(0, data.size()));
    // Pieces of 1000, 33 and 68967 bytes, each starting from the previous result, must equal one
    // pass over all 70000.
    uint32_t chained = Crc32Update(0, data.data(), 1000);
    chained = Crc32Update(chained, data.data() + 1000, 33);
    chained = Crc32Update(chained, data.data() + 1033, data.size() - 1033);
    EXPECT_EQ(chained, zlibCrc(0, data.size()));
    const uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    // The published check value of CRC-32 for the digits 1 to 9, which holds without relying on
    // zlib.
    EXPECT_EQ(Crc32Update(0, check, 9), 0xCBF43926u);
}
