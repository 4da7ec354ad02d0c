// Pictures made by each format's own tools (cjpeg, ImageMagick's convert),
// read whole and equal to what the tools read, then damaged at many places:
// overwritten, cut, given junk before their end marker. A damaged picture
// is refused with its true reason, never read with garbage or blank rows.
#include "platform/picture.h"
#include "platform/process.h"
#include "platform/temp_files.h"
#include "platform/testing/picture_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace orvix {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Runs a tool of /usr/bin to its end: its exit status (-1 when it did
// not start or exit).
int RunTool(const std::string& program, const std::vector<std::string>& args) {
    ProcessOptions options;
    options.program = "/usr/bin/" + program;
    options.args = args;
    options.stderrPath = "/dev/null";
    Process tool;
    if (!tool.Start(options)) {
        ADD_FAILURE() << program << " is needed (scripts/install-deps.sh)";
        return -1;
    }
    EXPECT_EQ(tool.Wait(std::chrono::minutes(5)), ProcessWait::Exited) << program;
    return tool.Exit().exited ? tool.Exit().code : -1;
}

// A binary PPM: its size and its samples, top row first.
struct Ppm {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

std::vector<uint8_t> EncodePpm(const Ppm& p) {
    const std::string head = "P6\n" + std::to_string(p.width) + " " + std::to_string(p.height) + "\n255\n";
    std::vector<uint8_t> out(head.begin(), head.end());
    out.insert(out.end(), p.rgb.begin(), p.rgb.end());
    return out;
}

bool DecodePpm(const std::vector<uint8_t>& bytes, Ppm& p) {
    size_t pos = 2;
    auto number = [&](uint32_t& v) {
        while (pos < bytes.size() && std::isspace(bytes[pos])) ++pos;
        if (pos >= bytes.size() || !std::isdigit(bytes[pos])) return false;
        v = 0;
        while (pos < bytes.size() && std::isdigit(bytes[pos])) v = v * 10 + (bytes[pos++] - '0');
        return true;
    };
    uint32_t maxval = 0;
    if (bytes.size() < 2 || bytes[0] != 'P' || bytes[1] != '6') return false;
    if (!number(p.width) || !number(p.height) || !number(maxval) || maxval != 255) return false;
    ++pos;
    const size_t n = size_t(p.width) * p.height * 3;
    if (bytes.size() < pos + n) return false;
    p.rgb.assign(bytes.begin() + pos, bytes.begin() + pos + n);
    return true;
}

// A picture with detail everywhere (so that every row has data of its
// own), in `colours` colours when not 0.
Ppm TestPicture(uint32_t width, uint32_t height, uint32_t seed, int colours = 0) {
    Ppm p{width, height, {}};
    p.rgb.resize(size_t(width) * height * 3);
    uint32_t state = seed * 2654435761u + 1;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            state = state * 1103515245u + 12345u;
            const uint32_t noise = (state >> 16) & 31;
            uint8_t* px = &p.rgb[(size_t(y) * width + x) * 3];
            px[0] = static_cast<uint8_t>(x * 255 / width + noise);
            px[1] = static_cast<uint8_t>(y * 255 / height + ((x / 8 + y / 8) % 2) * 60);
            px[2] = static_cast<uint8_t>((x ^ y) + seed * 40 + noise);
            if (colours > 0) {
                // A few colours, in bands and blocks: runs for RLE.
                const uint32_t c = ((x / 5 + y / 7 + seed + (noise > 28 ? 1 : 0)) % uint32_t(colours));
                px[0] = static_cast<uint8_t>(c * 37);
                px[1] = static_cast<uint8_t>(255 - c * 53);
                px[2] = static_cast<uint8_t>(c * 97);
            }
        }
    return p;
}

// The picture's pixels against the reference's, top row first.
::testing::AssertionResult SamePixels(const Picture& picture, const Ppm& reference) {
    if (picture.Width() != reference.width || picture.Height() != reference.height)
        return ::testing::AssertionFailure() << "size " << picture.Width() << " x " << picture.Height()
                                             << ", the reference's " << reference.width << " x " << reference.height;
    const std::vector<uint8_t> rgb = test::Rgb(picture);
    for (size_t i = 0; i < rgb.size(); ++i)
        if (rgb[i] != reference.rgb[i])
            return ::testing::AssertionFailure() << "differs at pixel " << i / 3 % reference.width << ", "
                                                 << i / 3 / reference.width;
    return ::testing::AssertionSuccess();
}

class Folder {
public:
    Folder() {
        std::string why;
        m_path = CreatePrivateFolder("picture-damage", &why);
        EXPECT_FALSE(m_path.empty()) << why;
    }
    ~Folder() { fs::remove_all(m_path); }
    std::string operator/(const std::string& name) const { return m_path + name; }

private:
    std::string m_path;
};

size_t EndMarkerAt(const std::vector<uint8_t>& b) {
    return b.size() >= 2 && b[b.size() - 2] == 0xFF && b.back() == 0xD9 ? b.size() - 2 : b.size();
}

// ---------------------------------------------------------------- JPEG

// Each coding cjpeg writes, damaged at many places. djpeg is the judge of
// damage it can see: a file it warns about is refused, one it writes
// without a word reads equal to its picture. (Overwritten Huffman data can
// decode to other valid codes and find the end marker where it belongs:
// neither decoder can tell.)
TEST(JpegDamageTest, EveryCodingReadsAsDjpegAndRefusesWhatItWarnsAbout) {
    struct Coding {
        const char* name;
        std::vector<std::string> args;
        bool oneHuffmanScan;
    };
    const Coding codings[] = {
        {"baseline", {}, true},
        {"4:4:4, quality 100", {"-sample", "1x1", "-quality", "100"}, true},
        {"restart every row", {"-restart", "1"}, true},
        {"arithmetic", {"-arithmetic"}, false},
        {"progressive", {"-progressive"}, false},
        {"progressive arithmetic", {"-progressive", "-arithmetic"}, false},
    };
    enum Expect {
        AsDjpeg,     // refused when djpeg warns, else read as djpeg reads it
        Warned,      // djpeg warns, and the picture is refused
        Whole,       // djpeg reads it without a word, and so is it read
        CutShort,    // refused as cut short
        NoEndMarker, // read whole when of one Huffman scan, else cut short
    };
    struct Case {
        std::string name;
        std::vector<uint8_t> bytes;
        Expect expect;
    };
    Folder folder;
    const std::string source = folder / "source.ppm", file = folder / "case.jpg", reference = folder / "reference.ppm";
    WriteBytes(source, EncodePpm(TestPicture(333, 250, 3)));
    for (const Coding& coding : codings) {
        SCOPED_TRACE(coding.name);
        std::vector<std::string> args = coding.args;
        args.insert(args.end(), {"-outfile", file, source});
        ASSERT_EQ(RunTool("cjpeg", args), 0);
        const std::vector<uint8_t> made = ReadFileBytes(file);
        ASSERT_GT(made.size(), 1000u);
        std::vector<Case> cases;
        cases.push_back({"as made", made, Whole});
        std::vector<uint8_t> b = made;
        b.insert(b.end(), 300, 0x5A);
        cases.push_back({"bytes after the end marker", b, Whole});
        for (size_t percent = 5; percent < 100; percent += 5) {
            b = made;
            const size_t at = b.size() * percent / 100;
            std::fill(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(std::min(b.size(), at + 64)), 0);
            cases.push_back({"64 zero bytes at " + std::to_string(percent) + " %", b, AsDjpeg});
        }
        b = made;
        b.insert(b.begin() + static_cast<long>(EndMarkerAt(b)), 100, 0x37);
        cases.push_back({"100 junk bytes before the end marker", b, Warned});
        b = made;
        b.insert(b.begin() + 4 + (b[4] << 8 | b[5]), {0x00, 0x11, 0x22});
        cases.push_back({"junk between two header markers", b, Warned});
        for (size_t percent : {30, 60, 90, 99}) {
            b = made;
            b.resize(b.size() * percent / 100);
            cases.push_back({"cut at " + std::to_string(percent) + " %", b, CutShort});
        }
        b = made;
        b.resize(100);
        cases.push_back({"cut in the header", b, CutShort});
        b = made;
        b.resize(EndMarkerAt(b));
        cases.push_back({"no end marker", b, NoEndMarker});

        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            WriteBytes(file, c.bytes);
            const int djpeg = RunTool("djpeg", {"-pnm", "-outfile", reference, file});
            Picture picture;
            std::string error;
            const bool read = picture.Decode(c.bytes, &error);
            bool whole = djpeg == 0;
            if (c.expect == Whole) EXPECT_EQ(djpeg, 0);
            if (c.expect == Warned) EXPECT_NE(djpeg, 0) << "djpeg reads it without a word";
            if (c.expect == CutShort) whole = false;
            if (c.expect == NoEndMarker) whole = coding.oneHuffmanScan;
            if (!whole) {
                EXPECT_FALSE(read) << "read a damaged picture";
                EXPECT_FALSE(picture.IsValid());
                if (c.expect == CutShort || c.expect == NoEndMarker) EXPECT_EQ(error, "JPEG data cut short");
                else EXPECT_FALSE(error.empty());
                continue;
            }
            ASSERT_TRUE(read) << error;
            Ppm expected;
            ASSERT_TRUE(DecodePpm(ReadFileBytes(reference), expected));
            EXPECT_TRUE(SamePixels(picture, expected));
        }
    }
}

}  // namespace
}  // namespace orvix
