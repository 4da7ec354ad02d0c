// Replays the corpus of the link's fuzz targets as an ordinary test, so the
// inputs that once mattered run in every build (ASan included).
#include "orvix/link/fuzz/link_fuzz_bodies.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

using namespace orvix;

namespace {
// Runs body on the files directly inside the target's folder and returns how many there were, so
// the caller can reject an empty corpus. A missing folder throws, which also fails the test.
int Replay(const std::string& target, int (*body)(const uint8_t*, size_t)) {
    std::filesystem::path dir = std::filesystem::path(ORVIX_SOURCE_DIR) / "tests" / "fuzz" / "corpus" / target;
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::ifstream in(entry.path(), std::ios::binary);
        // The extra parentheses around the first iterator keep this from being parsed as a
        // function declaration.
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The body's result is ignored: an input fails by crashing or throwing. An empty file is
        // passed with size 0.
        body(bytes.data(), bytes.size());
        // Every prefix too: truncated replies are the usual bad input.
        for (size_t n = 0; n < bytes.size(); ++n) body(bytes.data(), n);
        ++files;
    }
    return files;
}
} // namespace

TEST(LinkFuzzCorpus, EveryInputParsesWithoutFault) {
    EXPECT_GT(Replay("missing_reply", FuzzMissingReply), 0);
    EXPECT_GT(Replay("status_replies", FuzzStatusReplies), 0);
    EXPECT_GT(Replay("datagram_filter", FuzzDatagram), 0);
    EXPECT_GT(Replay("modem_lines", FuzzModemLines), 0);
}

// A line is handed out at its end or once it is one character over the limit. With limit 64, 200
// characters give three lines of 65, and the last 5 stay unreported because no line end follows.
// Empty lines, CALL and the control byte 0x01 are dropped.
TEST(LinkFuzzCorpus, ModemLinesSkipTheRingAndCutLongLines) {
    struct Case { std::string in; size_t limit; std::vector<std::string> lines; };
    const Case cases[] = {
        {"\r\nCALL\r\n\r\nOK\r\n", 16, {"OK"}},
        {std::string(20, 'K') + "\r", 16, {std::string(17, 'K'), "KKK"}},
        {std::string(200, 'K'), 64, {std::string(65, 'K'), std::string(65, 'K'), std::string(65, 'K')}},
        {"O\x01K\r", 64, {"OK"}},
    };
    for (const Case& c : cases) {
        // A new reader for each case, so an unfinished line cannot run into the next one.
        ModemLineReader r(c.limit);
        std::vector<std::string> got;
        std::string line;
        for (char ch : c.in)
            if (r.Feed(static_cast<uint8_t>(ch), line)) got.push_back(line);
        EXPECT_EQ(got, c.lines);
    }
    // The count is the middle byte of the five: '3' gives 3, a letter gives 0.
    const uint8_t digit[5] = {'\r', '\n', '3', '\r', '\n'}, letter[5] = {'\r', '\n', 'A', '\r', '\n'};
    EXPECT_EQ(ParseDeviceCount(std::span<const uint8_t, 5>(digit, 5)), 3);
    EXPECT_EQ(ParseDeviceCount(std::span<const uint8_t, 5>(letter, 5)), 0);
}
