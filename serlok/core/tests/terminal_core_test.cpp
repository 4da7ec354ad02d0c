// The terminal's headless parts: the 80-column model and the chunk walk,
// the settings with odd profile values, the host and port entries, CRC-8
// and the clock-set frames.
#include "fake_io.h"
#include "serlok/core/serlok_settings.h"
#include "serlok/core/terminal_commands.h"
#include "serlok/core/terminal_model.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace orvix;

namespace {

// Checks the terminal logic that needs no device, largely with tables of inputs and expected
// results. Show feeds one chunk through the column model and returns the whole text so far, not
// just what the chunk added, because the text and column objects carry over between calls. The
// settings tests write to and read from an in-memory profile. The send tests put a FakeIo in place
// of the link: its `board` function supplies the replies, and its `sent` list shows which frames
// went out and in what order.
std::string Show(const std::string& chunk, TerminalText& text, TerminalColumns& cols) {
    ShowChunk({reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size()}, cols, text);
    return text.Text();
}

TEST(TerminalModel, ColumnsAndControlBytes) {
    struct Case {
        // The line is filled with dots up to this column before the chunk is shown.
        int startColumn;
        std::string chunk;
        std::string text;  // after the start column's filler
        // The column after the chunk. From column 75, ten digits put five on the first line and
        // five on the next, giving 5. The break comes with the 80th character and does not wait
        // for an 81st, so exactly 80 characters give 0.
        int column;
    } cases[] = {
        {0, std::string(200, 'x'), std::string(80, 'x') + "\r\n" + std::string(80, 'x') + "\r\n" + std::string(40, 'x'), 40},
        {75, "0123456789", "01234\r\n56789", 5},
        {0, std::string(80, 'y'), std::string(80, 'y') + "\r\n", 0},
        {0, "AB\r\nC\bD", "AB\r\nD", 1},
        {0, "\bA", "A", 1},                   // BS at the start of a line deletes nothing
        {0, "AB\r\b", "AB\r\n", 0},            // nor right after a line break
        {0, std::string(80, 'z') + "\b", std::string(80, 'z') + "\r\n", 0},
        {0, "", "", 0},
    };
    for (const auto& c : cases) {
        TerminalText text;
        TerminalColumns cols;
        // The filler has to stay under 80 characters; a full line would add its own break, which
        // the expected text does not contain.
        cols.AppendText(std::string(static_cast<size_t>(c.startColumn), '.'), text);
        std::string got = Show(c.chunk, text, cols);
        EXPECT_EQ(got, std::string(static_cast<size_t>(c.startColumn), '.') + c.text) << c.chunk;
        EXPECT_EQ(cols.Column(), c.column) << c.chunk;
    }
}

TEST(SerlokSettings, DefaultsRoundTripAndOddValues) {
    auto profile = MakeMemoryProfile();
    SerlokSettings s = LoadSerlokSettings(*profile);
    EXPECT_EQ(s.port, 1);
    EXPECT_EQ(s.baudRate, 115200);
    EXPECT_EQ(s.Host(), 0xC0A80A01u);
    EXPECT_EQ(s.tcpPort, 23);
    EXPECT_EQ(s.flowCtrl, 2);
    EXPECT_EQ(s.ymLimit, 8);

    // Port 100 is what makes the reloaded settings answer true to IsTcp below.
    s.port = 100;
    s.tcpIp = static_cast<int>(0x7F000001u);
    s.tcpPort = 2323;
    s.ymLimit = 3;
    SaveSerlokSettings(*profile, s);
    SerlokSettings back = LoadSerlokSettings(*profile);
    EXPECT_TRUE(back.IsTcp());
    EXPECT_EQ(back.Host(), 0x7F000001u);
    EXPECT_EQ(back.tcpPort, 2323);
    EXPECT_EQ(back.ymLimit, 3);

    // A profile with odd values comes back in range.
    for (auto [key, value] : {std::pair{"Port", 0}, {"Baudrate", 0}, {"Parity", 7}, {"Databit", 9},
                              {"Stopbit", 5}, {"Flowctrl", 9}, {"YMLIMIT", 40}, {"TCPPORT", 70000}})
        profile->WriteInt("Settings", key, value);
    // A value out of range gives way to the default and not to the nearest limit: TCPPORT 70000
    // comes back as 23, not 65535.
    SerlokSettings odd = LoadSerlokSettings(*profile);
    EXPECT_EQ(odd.port, 1);
    EXPECT_EQ(odd.baudRate, 115200);
    EXPECT_EQ(odd.parity, 0);
    EXPECT_EQ(odd.dataBits, 8);
    EXPECT_EQ(odd.stopBits, 0);
    EXPECT_EQ(odd.flowCtrl, 2);
    EXPECT_EQ(odd.ymLimit, 8);
    EXPECT_EQ(odd.tcpPort, 23);
}

TEST(SerlokSettings, HostAndPortEntries) {
    struct Case {
        const char* text;
        bool ok;
        // Compared only for entries that must parse.
        uint32_t ip;
    } hosts[] = {
        {"192.168.10.1", true, 0xC0A80A01}, {"10.0.0.1", true, 0x0A000001}, {"127.0.0.1", true, 0x7F000001},
        {"10..0.1", false, 0},              {"256.1.1.1", false, 0},        {"1.2.3", false, 0},
        {"1.2.3.4.5", false, 0},            {"1.2.3.4.", false, 0},          {"", false, 0},
        {"a.b.c.d", false, 0},              {"1.2.3.0004", false, 0},        {" 1.2.3.4", false, 0},
    };
    for (const auto& h : hosts) {
        uint32_t ip = 0;
        EXPECT_EQ(ParseHost(h.text, ip), h.ok) << h.text;
        if (h.ok) {
            EXPECT_EQ(ip, h.ip) << h.text;
            // Formatting must give back the very text that was parsed, so a valid entry in this
            // table has to be written without leading zeros.
            EXPECT_EQ(FormatHost(ip), h.text);
        }
    }
    struct PortCase {
        const char* text;
        bool ok;
        int port;
    } ports[] = {{"23", true, 23}, {"65535", true, 65535}, {"0", false, 0}, {"65536", false, 0},
                 {"", false, 0},   {"2x", false, 0},       {"-1", false, 0}};
    for (const auto& p : ports) {
        int port = 0;
        EXPECT_EQ(ParseTcpPort(p.text, port), p.ok) << p.text;
        if (p.ok) {
            EXPECT_EQ(port, p.port);
        }
    }
    EXPECT_EQ(BaudRateIndex(432000), 13);
    EXPECT_EQ(BaudRateIndex(864000), 14);
    // A rate that is not in the list gives -1, even when it lies between two listed ones; there is
    // no rounding to a neighbour.
    EXPECT_EQ(BaudRateIndex(460800), -1);
    EXPECT_EQ(BaudRateIndex(75), 0);
}

// CRC-8 against a table built here from the definition (MSB first, 0x07).
TEST(ClockSet, Crc8AndFrames) {
    uint8_t table[256];
    for (int i = 0; i < 256; ++i) {
        unsigned c = static_cast<unsigned>(i) << 8;
        // The byte sits in the upper half of 16 bits, and 0x107 shifted by 7 is 0x8380, which
        // lines up its top bit with 0x8000. For i = 1, seven shifts give 0x8000; the eighth step
        // makes 0x0380 and then 0x0700, so the entry is 0x07.
        for (int k = 0; k < 8; ++k) c = ((c & 0x8000) ? (c ^ (0x107u << 7)) << 1 : c << 1) & 0xFFFF;
        table[i] = static_cast<uint8_t>(c >> 8);
    }
    for (int i = 0; i < 256; ++i) {
        uint8_t b = static_cast<uint8_t>(i);
        // One byte gives exactly its table entry only if the CRC starts from 0, which the empty
        // input below confirms.
        EXPECT_EQ(Crc8({&b, 1}), table[i]) << i;
    }
    const uint8_t abc[] = {'a', 'b', 'c'};
    EXPECT_EQ(Crc8(abc), 0x5F);
    EXPECT_EQ(Crc8({}), 0);

    // The seventh byte is the CRC-8 of the five bytes from 0x04 to 0x05; neither the leading 0x02
    // nor the closing 0x03 is counted in it.
    std::array<uint8_t, 8> date = {0x02, 0x04, 0x43, 0x18, 0x03, 0x05, 0xF9, 0x03};
    std::array<uint8_t, 8> time = {0x02, 0x04, 0x41, 0x0E, 0x07, 0x09, 0x7A, 0x03};
    EXPECT_EQ(ClockSetFrame('C', 24, 3, 5), date);
    EXPECT_EQ(ClockSetFrame('A', 14, 7, 9), time);

    // One reading of the clock gives both frames; each needs its ACK.
    std::tm when{};
    // RunClockSet has to turn 124 into 24 and month 2 into 3 to match the frames built directly
    // above.
    when.tm_year = 124;
    when.tm_mon = 2;
    when.tm_mday = 5;
    when.tm_hour = 14;
    when.tm_min = 7;
    when.tm_sec = 9;
    struct Case {
        std::vector<uint8_t> replies;  // the answer to each frame in turn
        bool ok;
        // How many frames go out before the result is known. A 0x15 or silence after the date
        // frame stops at one, while a wrong answer to the time frame fails only after both were
        // sent.
        size_t frames;
    } cases[] = {{{0x06, 0x06}, true, 2}, {{0x15}, false, 1}, {{}, false, 1}, {{0x06, 0x41}, false, 2}};
    for (const auto& c : cases) {
        serloktest::FakeIo io;
        size_t n = 0;
        io.board = [&](const std::vector<uint8_t>&) {
            // Once the listed replies are used up, the board stays silent. The wait for an answer
            // runs on the fake clock and takes no real time.
            return n < c.replies.size() ? std::vector<uint8_t>{c.replies[n++]} : std::vector<uint8_t>{};
        };
        EXPECT_EQ(RunClockSet(io, when), c.ok);
        ASSERT_EQ(io.sent.size(), c.frames);
        EXPECT_EQ(io.sent[0], std::vector<uint8_t>(date.begin(), date.end()));
        if (c.frames > 1) {
            EXPECT_EQ(io.sent[1], std::vector<uint8_t>(time.begin(), time.end()));
        }
    }
}

TEST(TextSend, PiecesOf128Unchanged) {
    serloktest::FakeIo io;
    std::vector<uint8_t> text;
    // The 300 bytes make pieces of 128, 128 and 44. Byte 255 is a CR and byte 256 its LF, so one
    // pair is split between the second and third pieces and must still come through unchanged.
    for (int i = 0; i < 300; ++i) text.push_back(static_cast<uint8_t>(i % 3 == 0 ? '\r' : i % 3 == 1 ? '\n' : 'a'));
    EXPECT_TRUE(SendTextPieces(io, text));
    ASSERT_EQ(io.sent.size(), 3u);
    EXPECT_EQ(io.sent[0].size(), 128u);
    EXPECT_EQ(io.sent[2].size(), 44u);
    std::vector<uint8_t> joined;
    for (auto& s : io.sent) joined.insert(joined.end(), s.begin(), s.end());
    EXPECT_EQ(joined, text);
    serloktest::FakeIo none;
    // An empty text counts as success and sends no empty frame.
    EXPECT_TRUE(SendTextPieces(none, {}));
    EXPECT_TRUE(none.sent.empty());
    none.sendFails = true;
    EXPECT_FALSE(SendTextPieces(none, text));
}

// A text file goes out in the same pieces, read a little at a time; what is
// no regular file (a pipe would wait for a writer) is refused at once.
TEST(TextSend, FilesGoInPiecesAndOnlyRegularOnes) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("serlok_text_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::vector<uint8_t> text(200000);
    for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<uint8_t>('a' + i % 26);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is read back.
    std::ofstream(dir / "big.txt", std::ios::binary)
        .write(reinterpret_cast<const char*>(text.data()), static_cast<std::streamsize>(text.size()));
    ASSERT_EQ(::mkfifo((dir / "pipe.txt").c_str(), 0600), 0);
    std::string error;
    serloktest::FakeIo io;
    EXPECT_EQ(SendTextFilePieces(io, (dir / "big.txt").string(), error), TextFileSend::Sent);
    std::vector<uint8_t> joined;
    for (auto& s : io.sent) {
        EXPECT_LE(s.size(), 128u);
        joined.insert(joined.end(), s.begin(), s.end());
    }
    // 200000 bytes are 1562 full pieces and one of 64, so 1563. A short piece at the end of each
    // partial read would raise this count.
    EXPECT_EQ(io.sent.size(), (text.size() + 127) / 128);
    EXPECT_EQ(joined, text);
    struct Case {
        const char* path;
        const char* error;
    } refused[] = {
        {"pipe.txt", "not a readable file"},
        {"/dev/zero", "not a readable file"},
        {"missing.txt", "cannot open the file"},
    };
    for (const auto& c : refused) {
        serloktest::FakeIo none;
        // An absolute path is used as it stands; the other names are looked up in the test's
        // directory.
        const std::string path = c.path[0] == '/' ? c.path : (dir / c.path).string();
        EXPECT_EQ(SendTextFilePieces(none, path, error), TextFileSend::FileError) << c.path;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        EXPECT_TRUE(none.sent.empty());
    }
    serloktest::FakeIo broken;
    broken.sendFails = true;
    // The file itself is readable here, so a refused send must be reported as the link's error and
    // not the file's.
    EXPECT_EQ(SendTextFilePieces(broken, (dir / "big.txt").string(), error), TextFileSend::LinkError);
    std::filesystem::remove_all(dir);
}

} // namespace
