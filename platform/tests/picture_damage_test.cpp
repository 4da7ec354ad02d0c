// Pictures made by each format's own tools (cjpeg, ImageMagick's convert),
// read whole and equal to what the tools read, then damaged at many places:
// overwritten, cut, given junk before their end marker. A damaged picture
// is refused with its true reason, never read with garbage or blank rows.
#include "platform/picture.h"
#include "platform/process.h"
#include "platform/temp_files.h"
#include "platform/testing/picture_bytes.h"
#include "platform/testing/tool_wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <span>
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
    EXPECT_EQ(tool.Wait(test::kToolRunsToItsEnd), ProcessWait::Exited) << program;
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
        bool huffman;
        // Only the cases of how the file ends: damage inside its scans is
        // seen by libjpeg in a file held whole in memory (bytes left over
        // before a marker) where djpeg, reading it in pieces, is silent.
        bool endsOnly = false;
    };
    Folder folder;
    const std::string scans = folder / "scans.txt";
    WriteBytes(scans, {'0', ';', '\n', '1', ';', '\n', '2', ';', '\n'});
    const Coding codings[] = {
        {"a scan for each component", {"-scans", scans}, true, true},
        {"baseline", {}, true},
        {"4:4:4, quality 100", {"-sample", "1x1", "-quality", "100"}, true},
        {"restart every row", {"-restart", "1"}, true},
        {"arithmetic", {"-arithmetic"}, false},
        {"progressive", {"-progressive"}, true},
        {"progressive arithmetic", {"-progressive", "-arithmetic"}, false},
    };
    enum Expect {
        AsDjpeg,     // refused when djpeg warns, else read as djpeg reads it
        Warned,      // djpeg warns, and the picture is refused
        Whole,       // djpeg reads it without a word, and so is it read
        CutShort,    // refused as cut short
        NoEndMarker, // read whole when Huffman-coded, else cut short
    };
    struct Case {
        std::string name;
        std::vector<uint8_t> bytes;
        Expect expect;
    };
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
        for (size_t percent = 5; percent < 100 && !coding.endsOnly; percent += 5) {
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
        // Between scans: every scan there is whole, the picture is not.
        for (size_t i = b.size() - 2; i > 2; --i) {
            if (b[i] != 0xFF || b[i + 1] != 0xDA) continue;
            b.resize(i);
            cases.push_back({"cut before its last scan", b, CutShort});
            break;
        }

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
            if (c.expect == NoEndMarker) whole = coding.huffman;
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

// ---------------------------------------------------------------- BMP

// An RLE4 bitmap of `indices` (16 colours, rows top first), written the way
// the format lays it out: runs of two alternating colours, an end of line
// after every row, the end-of-bitmap mark after the last.
std::vector<uint8_t> Rle4Bitmap(uint32_t width, uint32_t height, const std::vector<uint8_t>& indices,
                                const std::vector<uint32_t>& palette) {
    std::vector<uint8_t> stream;
    for (uint32_t y = height; y-- > 0;) {
        const uint8_t* row = &indices[size_t(y) * width];
        for (uint32_t x = 0; x < width;) {
            uint32_t n = 1;
            while (x + n < width && n < 255 && row[x + n] == row[x + (n % 2)]) ++n;
            stream.push_back(static_cast<uint8_t>(n));
            stream.push_back(static_cast<uint8_t>(row[x] << 4 | (x + 1 < width ? row[x + 1] : 0)));
            x += n;
        }
        stream.insert(stream.end(), {0, 0});
    }
    stream.insert(stream.end(), {0, 1});
    std::vector<uint8_t> out;
    auto le = [&](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    const uint32_t bitsAt = 14 + 40 + 4 * 16;
    out.insert(out.end(), {'B', 'M'});
    le(bitsAt + static_cast<uint32_t>(stream.size()), 4);
    le(0, 4);
    le(bitsAt, 4);
    le(40, 4);
    le(width, 4);
    le(height, 4);
    le(1, 2);
    le(4, 2);
    le(2, 4);  // BI_RLE4
    le(static_cast<uint32_t>(stream.size()), 4);
    le(2835, 4);
    le(2835, 4);
    le(16, 4);
    le(0, 4);
    for (uint32_t i = 0; i < 16; ++i) le(i < palette.size() ? palette[i] : 0, 4);
    out.insert(out.end(), stream.begin(), stream.end());
    return out;
}

// RLE8 bitmaps of ImageMagick and RLE4 bitmaps read as ImageMagick reads
// them; cut anywhere before their end-of-bitmap mark they are refused as
// cut short, never read with the rows they lack left blank. Without only
// the mark, after the last row is ended, nothing is missing.
TEST(BmpDamageTest, RleBitmapsCutShortAreRefused) {
    Folder folder;
    const std::string source = folder / "source.ppm", file = folder / "case.bmp", reference = folder / "reference.ppm";
    const Ppm picture = TestPicture(210, 170, 5, 40);
    WriteBytes(source, EncodePpm(picture));
    ASSERT_EQ(RunTool("convert", {source, "-type", "palette", "-compress", "RLE", "BMP3:" + file}), 0);
    const std::vector<uint8_t> rle8 = ReadFileBytes(file);
    ASSERT_EQ(rle8[30], 1) << "ImageMagick wrote no RLE8 bitmap";
    std::vector<uint32_t> palette;
    std::vector<uint8_t> indices(size_t(picture.width) * picture.height);
    for (size_t i = 0; i < indices.size(); ++i) {
        indices[i] = static_cast<uint8_t>((i % picture.width / 9 + i / picture.width / 6 + i % 7 / 6) % 12);
        palette.resize(12);
    }
    for (uint32_t c = 0; c < 12; ++c) palette[c] = (c * 0x151D2B) & 0xFFFFFF;
    const std::vector<uint8_t> rle4 = Rle4Bitmap(picture.width, picture.height, indices, palette);

    for (const auto& [name, made] : {std::pair{"RLE8", rle8}, std::pair{"RLE4", rle4}}) {
        SCOPED_TRACE(name);
        WriteBytes(file, made);
        ASSERT_EQ(RunTool("convert", {file, "-depth", "8", "ppm:" + reference}), 0);
        Ppm expected;
        ASSERT_TRUE(DecodePpm(ReadFileBytes(reference), expected));
        struct Case {
            std::string name;
            size_t keep;
            bool whole;
        };
        std::vector<Case> cases = {{"as made", made.size(), true}, {"without its end-of-bitmap mark", made.size() - 2, true}};
        for (size_t percent : {30, 50, 70, 95, 99})
            cases.push_back({"cut at " + std::to_string(percent) + " %", made.size() * percent / 100, false});
        cases.push_back({"cut before the last row ends", made.size() - 4, false});
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const std::vector<uint8_t> bytes(made.begin(), made.begin() + static_cast<long>(c.keep));
            Picture read;
            std::string error;
            const bool ok = read.Decode(bytes, &error);
            if (c.whole) {
                ASSERT_TRUE(ok) << error;
                EXPECT_TRUE(SamePixels(read, expected));
            } else {
                EXPECT_FALSE(ok) << "read a bitmap cut short";
                EXPECT_EQ(error, "BMP data cut short");
            }
        }
    }
}

// RLE8 bitmaps of unusual build read as ImageMagick reads them: the end
// of the bitmap right after the last row's pixels, deltas within and
// across rows and past the last row, rows top first. One whose
// end-of-bitmap mark comes before its last row is drawn to its end is
// refused as cut short, as ImageMagick and Pillow refuse it, never shown
// with the rows it lacks in colour 0.
TEST(BmpDamageTest, RleBitmapsOfUnusualBuildReadAndThoseEndedEarlyAreRefused) {
    constexpr uint8_t kW = 20, kH = 10;
    Folder folder;
    const std::string file = folder / "case.bmp", reference = folder / "reference.ppm";
    auto rows = [](int count) {
        std::vector<uint8_t> s;
        for (int y = 0; y < count; ++y) s.insert(s.end(), {kW, static_cast<uint8_t>(1 + y % 15), 0, 0});
        return s;
    };
    auto join = [](std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const std::vector<uint8_t> end = {0, 1};
    struct Case {
        const char* name;
        std::vector<uint8_t> stream;
        bool topDown, whole;
    };
    const Case cases[] = {
        {"ended after its last row", join(rows(kH), end), false, true},
        {"ended right after its last pixels", join(rows(kH - 1), {12, 3, 8, 4, 0, 1}), false, true},
        {"deltas past the last row", join(rows(6), {0, 2, 0, 5, 0, 1}), false, true},
        {"deltas within and across rows",
         join(join(rows(3), {4, 7, 0, 2, 5, 2, 6, 8, 0, 0}), join(rows(4), end)), false, true},
        {"rows top first", join(rows(kH), end), true, true},
        {"ended after 6 of its 10 rows", join(rows(6), end), false, false},
        {"ended inside its last row", join(rows(kH - 1), {5, 3, 0, 1}), false, false},
        {"ended at once", end, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> b = {'B', 'M'};
        auto le = [&](uint32_t v, int bytes) {
            for (int i = 0; i < bytes; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
        };
        const uint32_t bitsAt = 14 + 40 + 4 * 16;
        for (uint32_t v : {bitsAt + uint32_t(c.stream.size()), 0u, bitsAt, 40u, uint32_t(kW)}) le(v, 4);
        le(c.topDown ? uint32_t(-int32_t(kH)) : kH, 4);
        le(1, 2);
        le(8, 2);
        for (uint32_t v : {1u, uint32_t(c.stream.size()), 2835u, 2835u, 16u, 0u}) le(v, 4);
        for (uint32_t i = 0; i < 16; ++i) le(i * 0x0B1D37u & 0xFFFFFF, 4);
        b.insert(b.end(), c.stream.begin(), c.stream.end());
        Picture read;
        std::string error;
        const bool ok = read.Decode(b, &error);
        if (!c.whole) {
            EXPECT_FALSE(ok) << "read a bitmap ended early";
            EXPECT_EQ(error, "BMP data cut short");
            continue;
        }
        ASSERT_TRUE(ok) << error;
        WriteBytes(file, b);
        ASSERT_EQ(RunTool("convert", {file, "-depth", "8", "ppm:" + reference}), 0);
        Ppm expected;
        ASSERT_TRUE(DecodePpm(ReadFileBytes(reference), expected));
        EXPECT_TRUE(SamePixels(read, expected));
    }
}

// ---------------------------------------------------------------- TGA

// A TGA has no magic number: one cut short is still known by its header,
// and refused as cut short rather than as an unknown format.
TEST(TgaDamageTest, TgaCutShortSaysSo) {
    Folder folder;
    const std::string source = folder / "source.ppm", file = folder / "case.tga", reference = folder / "reference.ppm";
    const Ppm picture = TestPicture(150, 90, 2, 30);
    WriteBytes(source, EncodePpm(picture));
    for (const char* compress : {"None", "RLE"}) {
        SCOPED_TRACE(compress);
        // Its orientation named: without it ImageMagick stores the top row
        // first under a header that says the bottom row comes first.
        ASSERT_EQ(RunTool("convert", {source, "-orient", "TopLeft", "-compress", compress, file}), 0);
        const std::vector<uint8_t> made = ReadFileBytes(file);
        Picture read;
        std::string error;
        ASSERT_TRUE(read.Decode(made, &error)) << error;
        EXPECT_TRUE(SamePixels(read, picture));
        for (size_t keep : {size_t(20), made.size() / 2, made.size() * 99 / 100}) {
            SCOPED_TRACE(keep);
            const std::vector<uint8_t> bytes(made.begin(), made.begin() + static_cast<long>(keep));
            EXPECT_EQ(Picture::DetectType(bytes), PictureType::Tga);
            EXPECT_FALSE(read.Decode(bytes, &error));
            EXPECT_EQ(error, "TGA data cut short");
        }
    }
}

// ---------------------------------------------------------------- GIF

// Where each frame of a GIF ends, found by walking its blocks (header,
// colour tables, extensions, image descriptors and their data).
std::vector<size_t> GifFrameEnds(const std::vector<uint8_t>& b) {
    std::vector<size_t> ends;
    size_t p = 13;
    if (b[10] & 0x80) p += 3 * (size_t(2) << (b[10] & 7));
    auto blocks = [&] {
        while (p < b.size() && b[p] != 0) p += 1 + b[p];
        ++p;
    };
    while (p < b.size() && b[p] != 0x3B) {
        if (b[p] == 0x21) {
            p += 2;
            blocks();
        } else if (b[p] == 0x2C) {
            const uint8_t flags = b[p + 9];
            p += 10;
            if (flags & 0x80) p += 3 * (size_t(2) << (flags & 7));
            ++p;  // LZW code size
            blocks();
            ends.push_back(p);
        } else {
            break;
        }
    }
    return ends;
}

// Animations of ImageMagick read frame for frame as it composes them; a
// frame cut short or damaged refuses the animation and names the frame,
// never shows the frames before it as the whole animation. A file that
// ends after a whole frame, without its trailer or with bytes padding it,
// holds the frames it has, as ImageMagick and Pillow read it.
TEST(GifDamageTest, DamagedFrameRefusesTheAnimationNamingIt) {
    Folder folder;
    const uint32_t width = 48, height = 36, most = 120;
    std::vector<std::string> names;
    for (uint32_t i = 0; i < most; ++i) {
        names.push_back(folder / ("f" + std::to_string(1000 + i) + ".ppm"));
        WriteBytes(names.back(), EncodePpm(TestPicture(width, height, i, 24)));
    }
    const std::string file = folder / "case.gif", reference = folder / "reference.ppm";
    struct Made {
        const char* name;
        uint32_t frames;
        std::vector<std::string> extra;
    };
    // ImageMagick takes about a second to write each frame with a colour
    // table of its own (minutes for a long animation on a busy machine), so
    // the frames with their own tables are fewer; "+map" gives the long
    // animation one shared table.
    for (const Made& m : {Made{"whole frames, one colour table", most, {"+map"}},
                          Made{"whole frames, a colour table each", 6, {}},
                          Made{"optimised layers", most, {"-layers", "optimize"}}}) {
        SCOPED_TRACE(m.name);
        const uint32_t frames = m.frames;
        std::vector<std::string> a = {"-delay", "4", "-loop", "0"};
        a.insert(a.end(), names.begin(), names.begin() + frames);
        a.insert(a.end(), m.extra.begin(), m.extra.end());
        a.push_back(file);
        ASSERT_EQ(RunTool("convert", a), 0);
        const std::vector<uint8_t> made = ReadFileBytes(file);
        ASSERT_EQ(RunTool("convert", {file, "-coalesce", "-append", "-depth", "8", "ppm:" + reference}), 0);
        Ppm expected;
        ASSERT_TRUE(DecodePpm(ReadFileBytes(reference), expected));
        ASSERT_EQ(expected.height, height * frames);
        const std::vector<size_t> ends = GifFrameEnds(made);
        ASSERT_EQ(ends.size(), frames);

        // Every frame as ImageMagick has it: of the whole file, of one
        // without its trailer, of one that ends after the middle frame, and of
        // those two padded with bytes that begin no block (zeros, or zeros
        // and then others, a trailer among them or not), which ImageMagick
        // and Pillow pass over. ImageMagick reads a file so padded itself.
        const struct Tail {
            const char* name;
            std::vector<uint8_t> bytes;
            bool askImageMagick;
        } tails[] = {
            {"nothing", {}, false},
            {"zeros", {0, 0, 0}, false},
            {"zeros and a one", {0, 0, 1}, true},
            {"zeros, other bytes and a trailer", {0, 0, 0xA5, 0xFF, ';', 7}, false},
        };
        for (const size_t keep : {made.size(), made.size() - 1, ends[frames / 2 - 1]}) {
            for (const Tail& tail : tails) {
                SCOPED_TRACE("the first " + std::to_string(keep) + " bytes and " + tail.name);
                std::vector<uint8_t> bytes(made.begin(), made.begin() + static_cast<long>(keep));
                bytes.insert(bytes.end(), tail.bytes.begin(), tail.bytes.end());
                const uint32_t held = keep == ends[frames / 2 - 1] ? frames / 2 : frames;
                if (tail.askImageMagick && keep != made.size()) {
                    const std::string padded = folder / "padded.gif", theirs = folder / "padded.ppm";
                    WriteBytes(padded, bytes);
                    ASSERT_EQ(RunTool("convert", {padded, "-coalesce", "-append", "-depth", "8", "ppm:" + theirs}), 0);
                    Ppm read;
                    ASSERT_TRUE(DecodePpm(ReadFileBytes(theirs), read));
                    ASSERT_EQ(read.height, height * held);
                }
                Picture read;
                std::string error;
                ASSERT_TRUE(read.Decode(bytes, &error)) << error;
                ASSERT_EQ(read.FrameCount(), held);
                for (uint32_t i = 0; i < held; ++i) {
                    Ppm one{width, height, {}};
                    one.rgb.assign(expected.rgb.begin() + size_t(i) * width * height * 3,
                                   expected.rgb.begin() + size_t(i + 1) * width * height * 3);
                    ASSERT_TRUE(SamePixels(read.Frame(i), one)) << "frame " << i + 1;
                }
            }
        }
        // Bytes that begin no block followed by one (an extension, or an
        // image descriptor that may be a frame of the animation) are no
        // padding: refused, naming the place after the last frame (a ','
        // inside an extension begins no frame), or the frame the
        // descriptor begins.
        for (const size_t keep : {made.size() - 1, ends[frames / 2 - 1]}) {
            const uint32_t held = keep == ends[frames / 2 - 1] ? frames / 2 : frames;
            const struct Refused {
                std::vector<uint8_t> tail;
                std::string error;
            } refused[] = {
                {{0, 0, 1, '!', 0xF9, 4, 0, 0}, "GIF data after frame " + std::to_string(held) + " is damaged"},
                {{0, 0, 1, '!', 0xFE, 3, 'a', ',', 'b', 0}, "GIF data after frame " + std::to_string(held) + " is damaged"},
                {{0, 0, 1, ',', 0, 0}, "GIF frame " + std::to_string(held + 1) + " is damaged"},
            };
            for (const Refused& r : refused) {
                SCOPED_TRACE("the first " + std::to_string(keep) + " bytes and then " + r.error);
                std::vector<uint8_t> bytes(made.begin(), made.begin() + static_cast<long>(keep));
                bytes.insert(bytes.end(), r.tail.begin(), r.tail.end());
                Picture read;
                std::string error;
                EXPECT_FALSE(read.Decode(bytes, &error));
                EXPECT_EQ(error, r.error);
            }
        }
        // The frame after those that end at or before `at`: the one a cut
        // there leaves short.
        auto frameAt = [&](size_t at) {
            return static_cast<uint32_t>(std::upper_bound(ends.begin(), ends.end(), at) - ends.begin()) + 1;
        };
        // Cut inside a frame (its descriptor, its data or the extensions
        // before it read, the rest not), the frame is named.
        for (size_t keep : {std::max(made.size() / 10, (ends[0] + ends[1]) / 2), made.size() / 2,
                            ends[frames * 9 / 10 - 1] + 40, made.size() * 99 / 100, ends[frames / 2 - 1] + 12,
                            ends[frames - 1] - 1}) {
            SCOPED_TRACE("cut at byte " + std::to_string(keep));
            const std::vector<uint8_t> bytes(made.begin(), made.begin() + static_cast<long>(keep));
            Picture read;
            std::string error;
            EXPECT_FALSE(read.Decode(bytes, &error));
            EXPECT_EQ(error, "GIF data cut short in frame " + std::to_string(frameAt(keep)));
        }
        for (size_t percent : {20, 50, 80}) {
            SCOPED_TRACE("garbage at " + std::to_string(percent) + " %");
            std::vector<uint8_t> bytes = made;
            const size_t at = bytes.size() * percent / 100;
            std::fill(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + 200), 0xA5);
            Picture read;
            std::string error;
            EXPECT_FALSE(read.Decode(bytes, &error));
            // Garbage inside a frame's data may decode as codes of that
            // frame: the damage shows in it or where the next should begin.
            const uint32_t first = frameAt(at);
            EXPECT_TRUE(error == "GIF frame " + std::to_string(first) + " is damaged" ||
                        error == "GIF frame " + std::to_string(first + 1) + " is damaged" ||
                        error == "GIF data cut short in frame " + std::to_string(first) ||
                        error == "GIF data cut short in frame " + std::to_string(first + 1))
                << error;
        }
    }
}

}  // namespace
}  // namespace orvix
