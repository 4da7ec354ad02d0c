// InflateContainer, and the check that reads a container a piece at a
// time, against containers built by Python's zlib, and against damaged, cut
// and lying ones.
#include "orvix/render/container.h"
#include "platform/testing/child_peak.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace orvix;

namespace {

// A file that can't be opened gives an empty vector rather than an error, so a missing fixture
// shows only in the caller's own checks.
std::vector<uint8_t> ReadBytes(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// Built once for the whole suite by the independent peer.
class ContainerFixtures : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // The process id keeps two test runs at the same time from writing into, or removing, each
        // other's folder.
        folder = fs::temp_directory_path() / ("orvix-containers-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        std::string cmd = "/usr/bin/python3 '" ORVIX_SOURCE_DIR "/orvix/render/tests/container_fixtures.py' '" +
                          folder.string() + "'";
        // A failed ASSERT only leaves this function, before the manifest is read, so names then
        // stays empty.
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        std::ifstream m(folder / "manifest.txt");
        for (std::string name; std::getline(m, name);) names.push_back(name);
        // With no names the round trip loop would run zero times and pass without checking a
        // container.
        ASSERT_FALSE(names.empty());
    }
    static void TearDownTestSuite() { fs::remove_all(folder); }

    static std::vector<uint8_t> Container(const std::string& name) { return ReadBytes(folder / (name + ".kzp")); }
    static std::vector<uint8_t> Data(const std::string& name) { return ReadBytes(folder / (name + ".bin")); }
    // Where the stored name of a "named" container ends.
    static size_t StreamStart(const std::vector<uint8_t>& c) {
        // The fixed header takes 12 bytes, with the declared size at offsets 8 to 11, and the
        // zero-terminated name follows it. A name of 7 characters puts the stream at 12 + 7 + 1 =
        // 20. This holds only for a container with a name and no comment, since a comment would
        // come next.
        size_t i = 12;
        while (c[i] != 0) ++i;
        return i + 1;
    }

    static inline fs::path folder;
    static inline std::vector<std::string> names;
};

// CheckContainer over bytes handed out `piece` at a time.
ContainerResult CheckInPieces(std::span<const uint8_t> bytes, size_t piece) {
    // The read position lives outside the callback, so each call goes on where the last one
    // stopped.
    size_t at = 0;
    return CheckContainer([&](uint8_t* buffer, size_t n) -> ssize_t {
        // Limited by the room in the buffer, the piece size and what is left. Ten bytes in pieces
        // of 7 arrive as 7, then 3, then 0, and that 0 is how the end of the input is told.
        const size_t take = std::min({n, piece, bytes.size() - at});
        std::copy(bytes.begin() + ptrdiff_t(at), bytes.begin() + ptrdiff_t(at + take), buffer);
        at += take;
        return ssize_t(take);
    });
}

} // namespace

TEST_F(ContainerFixtures, PeerContainersRoundTrip) {
    for (const std::string& name : names) {
        // Old contents are put in first, so the comparison with the data also proves that a
        // success replaces them instead of appending.
        std::vector<uint8_t> out{1, 2, 3};
        EXPECT_EQ(InflateContainer(Container(name), out), CONTAINER_OK) << name;
        EXPECT_EQ(out, Data(name)) << name;
        EXPECT_EQ(CheckContainerFile((folder / (name + ".kzp")).string()), CONTAINER_OK) << name;
        // Small pieces split the header and the closing CRC between calls: with 5, the 12 fixed
        // bytes come as 5, 5 and 2.
        for (size_t piece : {1, 5, 4096})
            EXPECT_EQ(CheckInPieces(Container(name), piece), CONTAINER_OK) << name << " in pieces of " << piece;
    }
    EXPECT_EQ(CheckContainerFile((folder / "missing.kzp").string()), CONTAINER_BAD_HEADER);
    EXPECT_EQ(CheckContainerFile(folder.string()), CONTAINER_BAD_HEADER);  // a folder
}

TEST_F(ContainerFixtures, HeaderIsParsed) {
    std::vector<uint8_t> c = Container("comment");
    ByteReader r(c);
    uint32_t size = 0;
    EXPECT_EQ(ReadContainerHeader(r, &size), 8);
    EXPECT_EQ(size, Data("comment").size());
    // 12 + 7 + 1 + 16 + 1 = 37: both strings are passed with their closing zeros, which leaves the
    // reader at the start of the stream.
    EXPECT_EQ(r.pos(), 12 + std::string("pic.bmp").size() + 1 + std::string("made by the peer").size() + 1);
}

TEST_F(ContainerFixtures, DamagedContainersFail) {
    const std::vector<uint8_t> good = Container("named");
    // The CRC is the last four bytes; the size stands in the header, not here.
    const size_t crcAt = good.size() - 4;
    struct Case {
        const char* what;
        size_t offset;
        int delta;
        ContainerResult expected;
    };
    const Case cases[] = {
        {"other file kind", 1, 0x8B - 0xAB, CONTAINER_BAD_HEADER},
        {"first magic byte", 0, 1, CONTAINER_BAD_HEADER},
        {"method 9", 2, 1, CONTAINER_BAD_HEADER},
        {"method 7", 2, -1, CONTAINER_BAD_HEADER},
        {"CRC byte 0", crcAt, 1, CONTAINER_BAD_CRC},
        {"CRC byte 3", crcAt + 3, 0x40, CONTAINER_BAD_CRC},
        {"size + 1", 8, 1, CONTAINER_BAD_SIZE},
        {"size - 1", 8, -1, CONTAINER_BAD_SIZE},
        {"size + 65536", 10, 1, CONTAINER_BAD_SIZE},
        {"stream", StreamStart(good), 0x5F, CONTAINER_BAD_DATA},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = good;
        // The sum is cut back to a byte, so a delta may wrap: 0xFF + 1 becomes 0. The size is
        // little-endian, which is why adding 1 at offset 10 declares 65536 more.
        bad[c.offset] = static_cast<uint8_t>(bad[c.offset] + c.delta);
        // Filled beforehand so that the check for an empty result proves a failure clears it.
        std::vector<uint8_t> out{9};
        ContainerResult r = InflateContainer(bad, out);
        // A changed stream may still decode, to wrong bytes or a wrong length, so which check
        // catches it isn't fixed. Every failure code is expected to be negative.
        if (c.expected == CONTAINER_BAD_DATA) EXPECT_LT(r, 0) << c.what;  // any failure will do
        else EXPECT_EQ(r, c.expected) << c.what;
        EXPECT_TRUE(out.empty()) << c.what;
        const ContainerResult checked = CheckInPieces(bad, 7);
        if (c.expected == CONTAINER_BAD_DATA) EXPECT_LT(checked, 0) << c.what;
        else EXPECT_EQ(checked, c.expected) << c.what;
    }
}

// Every prefix of a container fails cleanly. Each prefix is its own heap
// block, so a read past its end shows up under AddressSanitizer.
TEST_F(ContainerFixtures, EveryTruncationFails) {
    for (const char* name : {"named", "comment", "empty", "stored"}) {
        const std::vector<uint8_t> good = Container(name);
        // Stops one short of the full length, because the whole container is valid.
        for (size_t n = 0; n < good.size(); ++n) {
            std::unique_ptr<uint8_t[]> cut(new uint8_t[n ? n : 1]);
            std::copy(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n), cut.get());
            std::vector<uint8_t> out;
            ContainerResult r = InflateContainer(std::span<const uint8_t>(cut.get(), n), out);
            // The code depends on where the cut falls, so only failure is required. ASSERT ends
            // the test at the first bad prefix instead of reporting one for each length.
            ASSERT_LT(r, 0) << name << " cut to " << n;
            ASSERT_TRUE(out.empty());
            ASSERT_LT(CheckInPieces(std::span<const uint8_t>(cut.get(), n), 4096), 0) << name << " cut to " << n;
        }
    }
}

// A container that declares far more than its bytes can hold is refused
// before the size is allocated: in a child, the peak memory must not grow
// by the declared size.
TEST_F(ContainerFixtures, HugeDeclaredSizeIsNotAllocated) {
    const std::vector<uint8_t> good = Container("named");
    struct Case {
        uint32_t size;
        ContainerResult expected;
    };
    const Case cases[] = {{200u << 20, CONTAINER_BAD_SIZE}, {0xFFFFFFF0u, CONTAINER_NO_MEMORY}};
    for (const Case& c : cases) {
        std::vector<uint8_t> lying = good;
        // Overwrites the declared size, low byte first: 200 MiB is 0x0C800000 and is stored as 00
        // 00 80 0C.
        for (int i = 0; i < 4; ++i) lying[8 + i] = static_cast<uint8_t>(c.size >> (8 * i));
        // The result comes back as the child's exit status, since an expectation that failed
        // inside the child would not be counted in this process.
        const orvix::test::ChildPeak peak = orvix::test::ChildPeakGrowth([&] {
            std::vector<uint8_t> out;
            return InflateContainer(lying, out) == c.expected ? 0 : 1;
        });
        EXPECT_TRUE(peak.Succeeded()) << "declared " << c.size << ": wrong result";
        // 32 MiB leaves room for ordinary working memory and is still far below the smaller
        // declared size of 200 MiB.
        EXPECT_LE(peak.growthKb, 32 * 1024) << "declared " << c.size << ": allocated";  // KiB
        // The check has no size limit, and the stream still falls short.
        EXPECT_EQ(CheckInPieces(lying, 4096), CONTAINER_BAD_SIZE) << "declared " << c.size;
    }
}

TEST_F(ContainerFixtures, TwoThreadsAtOnce) {
    const std::vector<uint8_t> a = Container("level9"), b = Container("random");
    const std::vector<uint8_t> da = Data("level9"), db = Data("random");
    std::atomic<int> failures{0};
    // The threads share only read-only inputs and the atomic counter, and each pass has its own
    // output. Using two different containers lets state shared inside the decoder show up as wrong
    // data.
    auto work = [&](const std::vector<uint8_t>& c, const std::vector<uint8_t>& d) {
        for (int i = 0; i < 30; ++i) {
            std::vector<uint8_t> out;
            if (InflateContainer(c, out) != CONTAINER_OK || out != d) ++failures;
        }
    };
    // std::thread copies its arguments; cref passes the vectors by reference, which is valid
    // because both threads are joined before the vectors go away.
    std::thread t1(work, std::cref(a), std::cref(da));
    std::thread t2(work, std::cref(b), std::cref(db));
    t1.join();
    t2.join();
    EXPECT_EQ(failures.load(), 0);
}
