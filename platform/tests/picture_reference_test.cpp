// Pictures read as each format's reference decoder reads the same file.
// JPEG 2000 pictures of picture_cases/ (make_j2k_cases.py) against
// opj_decompress: the colour spaces and profiles a JP2 file names,
// components subsampled off the origin's grid, a marker without a length
// segment, a codestream box that claims more bytes than the file has. CMYK
// and YCCK JPEGs, with and without Adobe's marker, against djpeg. JPEG
// 2000 files made here by opj_compress: tiled and cut into precincts, read
// equal to opj_decompress at no more memory than their weighed cost; the
// same files with tiles or tile-parts taken out or cut at many places
// (among them the last tile-part of a tile that does not count its
// tile-parts, where the main header lists them or its tile-parts list
// their packets), refused as cut short; a
// page of many small tiles beyond the bound refused from its headers; a
// tiled file read from its file held open, written over while its bands
// are decoded (refused) or replaced by a rename (read as it was).
#include "platform/picture.h"
#include "platform/picture_codecs.h"
#include "platform/process.h"
#include "platform/reasons.h"
#include "platform/temp_files.h"
#include "platform/testing/child_peak.h"
#include "platform/testing/picture_bytes.h"
#include "platform/testing/tool_wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>
#include <gif_lib.h>
#include <jpeglib.h>
#include <malloc.h>

namespace orvix {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;

// A PNM picture as the reference writes it: P5 or P6, 8 or 16 bits.
struct Pnm {
    uint32_t width = 0, height = 0, channels = 0, maxval = 0;
    std::vector<uint32_t> samples;

    // A sample at 8 bits, as the reader scales deeper samples.
    int Level(uint32_t x, uint32_t y, uint32_t channel) const {
        uint32_t v = samples[(size_t(y) * width + x) * channels + channel];
        for (uint32_t m = maxval; m > 255; m >>= 1) v >>= 1;
        return static_cast<int>(v);
    }
};

bool ReadPnm(const fs::path& path, Pnm& pnm) {
    const std::vector<uint8_t> bytes = ReadFileBytes(path);
    size_t pos = 2;
    auto number = [&](uint32_t& out) {
        for (;;) {
            while (pos < bytes.size() && std::isspace(bytes[pos])) ++pos;
            if (pos < bytes.size() && bytes[pos] == '#') {
                while (pos < bytes.size() && bytes[pos] != '\n') ++pos;
                continue;
            }
            break;
        }
        if (pos >= bytes.size() || !std::isdigit(bytes[pos])) return false;
        out = 0;
        while (pos < bytes.size() && std::isdigit(bytes[pos])) out = out * 10 + (bytes[pos++] - '0');
        return true;
    };
    if (bytes.size() < 2 || bytes[0] != 'P' || (bytes[1] != '5' && bytes[1] != '6')) return false;
    pnm.channels = bytes[1] == '6' ? 3 : 1;
    if (!number(pnm.width) || !number(pnm.height) || !number(pnm.maxval)) return false;
    ++pos;  // the one white space before the samples
    const size_t count = size_t(pnm.width) * pnm.height * pnm.channels, size = pnm.maxval > 255 ? 2 : 1;
    if (bytes.size() < pos + count * size) return false;
    pnm.samples.resize(count);
    for (size_t i = 0; i < count; ++i)
        pnm.samples[i] = size == 2 ? (bytes[pos + 2 * i] << 8) | bytes[pos + 2 * i + 1] : bytes[pos + i];
    return true;
}

// What a reference tool makes of a file: `program` with `args` writes
// `target`, or its standard output goes there.
Pnm Reference(const std::string& program, const std::vector<std::string>& args, const std::string& target,
              bool toStdout = false) {
    fs::remove(target);
    ProcessOptions options;
    options.program = "/usr/bin/" + program;
    options.args = args;
    if (toStdout) options.stdoutPath = target;
    Process tool;
    Pnm pnm;
    EXPECT_TRUE(tool.Start(options)) << program << " is needed (scripts/install-deps.sh)";
    EXPECT_EQ(tool.Wait(test::kToolRunsToItsEnd), ProcessWait::Exited);
    EXPECT_TRUE(tool.Exit().Succeeded()) << program;
    EXPECT_TRUE(ReadPnm(target, pnm)) << program;
    return pnm;
}

// The largest difference of any channel between a picture and the
// reference's picture of the same size.
int LargestDifference(const Picture& picture, const Pnm& reference) {
    int most = 0;
    for (uint32_t y = 0; y < picture.Height(); ++y) {
        const uint8_t* row = picture.RowFromTop(y);
        for (uint32_t x = 0; x < picture.Width(); ++x)
            for (uint32_t k = 0; k < 3; ++k)
                most = std::max(most, std::abs(int(row[3 * x + 2 - k]) - reference.Level(x, y, k)));
    }
    return most;
}

TEST(Jpeg2000ReferenceTest, PicturesReadAsTheReferenceDecoderReadsThem) {
    struct Case {
        const char* name;
        int tolerance;
        // Where the reference's one picture of the components lies on the
        // grid: its origin and the components' subsampling (1 where it
        // made the picture at full size).
        uint32_t x0 = 0, y0 = 0, dx = 1, dy = 1;
    };
    const Case cases[] = {
        // Colour spaces the colour box ("colr") names, at full size and
        // with subsampled chroma; a codestream of such chroma that names
        // none is sYCC too.
        {"j2k_sycc444.jp2", 0},
        {"j2k_sycc422.jp2", 0},
        {"j2k_sycc420.jp2", 0},
        {"j2k_esycc444.jp2", 0},
        {"j2k_esycc422.jp2", 0},
        {"j2k_esycc420.jp2", 0},
        {"j2k_plain420.j2k", 0},
        {"j2k_cmyk.jp2", 0},
        // CIELab and ICC profiles through the colour-management library.
        {"j2k_lab_default.jp2", 1},
        {"j2k_lab_given.jp2", 1},
        {"j2k_icc_rgb.jp2", 1},
        {"j2k_icc_grey.jp2", 1},
        // Origins off the subsampling grid: every pixel in its place.
        {"j2k_mono_1_160_5x3.j2k", 0, 1, 160, 5, 3},
        {"j2k_colour_2_7_4x4.j2k", 0, 2, 7, 4, 4},
        {"j2k_colour_5_128_2x1.j2k", 0, 5, 128, 2, 1},
        // Headers the reference reads.
        {"j2k_marker_ff30.j2k", 0},
        {"j2k_jp2c_claims_more.jp2", 0},
    };
    std::string why;
    const std::string folder = CreatePrivateFolder("j2k-reference", &why);
    ASSERT_FALSE(folder.empty()) << why;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = fs::path(ORVIX_SOURCE_DIR) / "platform/tests/picture_cases" / c.name;
        const Pnm reference = Reference("opj_decompress", {"-i", file.string(), "-o", folder + "reference.pnm"},
                                        folder + "reference.pnm");
        ASSERT_FALSE(reference.samples.empty());
        Picture picture;
        std::string error;
        ASSERT_TRUE(picture.Decode(ReadFileBytes(file), &error)) << error;
        // A component's first sample is the first on the grid at or after
        // the origin; columns and rows before it show it too.
        const int64_t firstX = (c.x0 + c.dx - 1) / c.dx, firstY = (c.y0 + c.dy - 1) / c.dy;
        ASSERT_EQ((c.x0 + picture.Width() - 1) / c.dx - firstX + 1, reference.width);
        ASSERT_EQ((c.y0 + picture.Height() - 1) / c.dy - firstY + 1, reference.height);
        auto place = [](int64_t at, int64_t first, uint32_t side) {
            return static_cast<uint32_t>(std::clamp<int64_t>(at - first, 0, side - 1));
        };
        int most = 0;
        for (uint32_t y = 0; y < picture.Height(); ++y) {
            const uint8_t* row = picture.RowFromTop(y);
            const uint32_t ry = place((c.y0 + y) / c.dy, firstY, reference.height);
            for (uint32_t x = 0; x < picture.Width(); ++x) {
                const uint32_t rx = place((c.x0 + x) / c.dx, firstX, reference.width);
                for (uint32_t k = 0; k < 3; ++k) {
                    const int want = reference.Level(rx, ry, reference.channels == 3 ? k : 0);
                    most = std::max(most, std::abs(int(row[3 * x + 2 - k]) - want));
                }
            }
        }
        std::printf("%-28s largest difference %d\n", c.name, most);
        EXPECT_LE(most, c.tolerance);
    }
    fs::remove_all(folder);
}

// A valid page of a few KB whose decode takes some 750 MB (the reference
// reads it at 770): refused for that cost, said with the bound, never as
// data it cannot fill.
TEST(Jpeg2000ReferenceTest, ANearBlankPageBeyondTheBoundSaysWhatItWouldCost) {
    const fs::path file = fs::path(ORVIX_SOURCE_DIR) / "platform/tests/picture_cases/j2k_near_blank_8000.jp2";
    Picture picture;
    std::string error;
    ASSERT_FALSE(picture.Decode(ReadFileBytes(file), &error));
    unsigned need = 0, bound = 0;
    ASSERT_EQ(std::sscanf(error.c_str(), "JPEG 2000 picture would need %u MB of memory to read, more than the %u MB",
                          &need, &bound), 2)
        << error;
    EXPECT_EQ(bound, 512u);
    EXPECT_GE(need, 750u);   // three components of 64 M samples at 32 bits each, besides the picture
    EXPECT_LE(need, 1100u);
}

// A colour picture of `side` x `side` whose every sample differs from its
// neighbours', and the codestream or JP2 file opj_compress makes of it
// with `options`, in `folder`.
std::vector<uint8_t> Compressed(const std::string& folder, uint32_t side, const std::vector<std::string>& options,
                                const char* extension) {
    const std::string source = folder + "source.ppm", target = folder + "made" + extension;
    {
        std::ofstream ppm(source, std::ios::binary);
        ppm << "P6\n" << side << ' ' << side << "\n255\n";
        std::vector<char> row(size_t(side) * 3);
        for (uint32_t y = 0; y < side; ++y) {
            for (uint32_t x = 0; x < side; ++x) {
                row[3 * x] = static_cast<char>(x * 7 + y * 3);
                row[3 * x + 1] = static_cast<char>(static_cast<uint8_t>(static_cast<int>(128 + 100 * std::sin(x / 37.0 + y / 53.0))));
                row[3 * x + 2] = static_cast<char>(x ^ y);
            }
            ppm.write(row.data(), std::streamsize(row.size()));
        }
    }
    std::vector<std::string> args = {"-i", source, "-o", target};
    args.insert(args.end(), options.begin(), options.end());
    fs::remove(target);
    ProcessOptions run;
    run.program = "/usr/bin/opj_compress";
    run.args = args;
    Process tool;
    EXPECT_TRUE(tool.Start(run)) << "opj_compress is needed (scripts/install-deps.sh)";
    EXPECT_EQ(tool.Wait(test::kToolRunsToItsEnd), ProcessWait::Exited);
    EXPECT_TRUE(tool.Exit().Succeeded()) << "opj_compress";
    return ReadFileBytes(target);
}

uint32_t Be32At(const std::vector<uint8_t>& d, size_t at) {
    return (uint32_t(d[at]) << 24) | (uint32_t(d[at + 1]) << 16) | (uint32_t(d[at + 2]) << 8) | d[at + 3];
}

// Where a codestream's tile-parts start (at their SOT markers), from
// `start`; and where its codestream ends (before EOC).
struct TileParts {
    std::vector<size_t> starts;
    size_t end = 0;
};

TileParts FindTileParts(const std::vector<uint8_t>& d, size_t start) {
    TileParts parts;
    size_t at = start + 2;
    while (at + 4 <= d.size() && !(d[at] == 0xFF && d[at + 1] == 0x90)) at += 2 + ((d[at + 2] << 8) | d[at + 3]);
    while (at + 12 <= d.size() && d[at] == 0xFF && d[at + 1] == 0x90) {
        parts.starts.push_back(at);
        at += Be32At(d, at + 6);
    }
    parts.end = at;
    return parts;
}

// A JP2 file with the bytes of its codestream box changed by `change` (the
// box's length set to what it then holds; the box is the file's last).
std::vector<uint8_t> ChangeCodestream(std::vector<uint8_t> file,
                                      const std::function<std::vector<uint8_t>(std::vector<uint8_t>)>& change) {
    size_t at = 0;
    while (at + 8 <= file.size() && std::memcmp(file.data() + at + 4, "jp2c", 4) != 0) at += Be32At(file, at);
    if (at + 8 > file.size()) return {};
    std::vector<uint8_t> cs = change(std::vector<uint8_t>(file.begin() + at + 8, file.end()));
    file.resize(at + 8);
    file.insert(file.end(), cs.begin(), cs.end());
    const uint32_t length = static_cast<uint32_t>(cs.size() + 8);
    for (int i = 0; i < 4; ++i) file[at + i] = static_cast<uint8_t>(length >> (24 - 8 * i));
    return file;
}

// The tile-parts numbered in `drop` taken out of a codestream.
std::vector<uint8_t> WithoutTileParts(std::vector<uint8_t> cs, std::vector<size_t> drop) {
    const TileParts parts = FindTileParts(cs, 0);
    std::sort(drop.rbegin(), drop.rend());
    for (size_t i : drop) {
        const size_t from = parts.starts.at(i), to = i + 1 < parts.starts.size() ? parts.starts[i + 1] : parts.end;
        cs.erase(cs.begin() + ptrdiff_t(from), cs.begin() + ptrdiff_t(to));
    }
    return cs;
}

// A JPEG 2000 file without some of its tiles, or cut anywhere after its
// main header, cannot show them: refused as cut short, never read with
// blank tiles, and said so before its decode (opj_decompress is silent
// about missing tiles and fills them black).
TEST(Jpeg2000ReferenceTest, MissingTilesAndCutFilesAreRefusedAsCutShort) {
    std::string why;
    const std::string folder = CreatePrivateFolder("j2k-cut", &why);
    ASSERT_FALSE(folder.empty()) << why;
    const std::vector<uint8_t> tiled = Compressed(folder, 600, {"-t", "150,350", "-r", "5"}, ".j2k");
    const std::vector<uint8_t> tiledJp2 = Compressed(folder, 600, {"-t", "150,350", "-r", "5"}, ".jp2");
    // Each tile in one tile-part per resolution, each saying how many.
    const std::vector<uint8_t> byResolution = Compressed(folder, 600, {"-t", "300,300", "-TP", "R"}, ".j2k");
    const std::vector<uint8_t> whole = Compressed(folder, 600, {"-c", "[64,64]", "-r", "20"}, ".jp2");
    // The same, its tile-parts listed in the main header (TLM), none
    // saying how many its tile has (which the format allows).
    std::vector<uint8_t> listedUncounted = Compressed(folder, 600, {"-t", "300,300", "-TP", "R", "-TLM"}, ".j2k");
    const TileParts listedParts = FindTileParts(listedUncounted, 0);
    ASSERT_EQ(listedParts.starts.size(), 24u);  // 4 tiles of 6 resolutions
    for (size_t at : listedParts.starts) listedUncounted[at + 11] = 0;
    // Tile-parts that do not count themselves either, each listing the
    // lengths of its packets (PLT): by resolution in tiles, by layer in
    // one tile.
    std::vector<uint8_t> measuredTiles = Compressed(folder, 600, {"-t", "300,300", "-TP", "R", "-PLT"}, ".j2k");
    std::vector<uint8_t> measuredLayers = Compressed(folder, 600, {"-TP", "L", "-r", "40,20,10", "-PLT"}, ".j2k");
    const TileParts measuredTileParts = FindTileParts(measuredTiles, 0);
    ASSERT_EQ(measuredTileParts.starts.size(), 24u);
    ASSERT_EQ(FindTileParts(measuredLayers, 0).starts.size(), 3u);
    for (std::vector<uint8_t>* bytes : {&measuredTiles, &measuredLayers})
        for (size_t at : FindTileParts(*bytes, 0).starts) (*bytes)[at + 11] = 0;
    const TileParts tiledParts = FindTileParts(tiled, 0);
    ASSERT_EQ(tiledParts.starts.size(), 8u);
    ASSERT_GT(FindTileParts(byResolution, 0).starts.size(), 4u);
    // Those whole read equal to the reference.
    for (const std::vector<uint8_t>* bytes : {&tiled, &tiledJp2, &byResolution, &whole,
                                              static_cast<const std::vector<uint8_t>*>(&listedUncounted),
                                              static_cast<const std::vector<uint8_t>*>(&measuredTiles),
                                              static_cast<const std::vector<uint8_t>*>(&measuredLayers)}) {
        const std::string file = folder + (bytes == &tiledJp2 || bytes == &whole ? "whole.jp2" : "whole.j2k");
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes->data()), bytes->size());
        const Pnm reference = Reference("opj_decompress", {"-i", file, "-o", folder + "reference.pnm", "-upsample"},
                                        folder + "reference.pnm");
        Picture picture;
        std::string error;
        ASSERT_TRUE(picture.Decode(*bytes, &error)) << error;
        ASSERT_EQ(picture.Width(), reference.width);
        EXPECT_EQ(LargestDifference(picture, reference), 0);
    }
    struct Case {
        std::string what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases = {
        {"the last tile-part gone, the end marker kept", WithoutTileParts(tiled, {7})},
        {"a tile in the middle gone", WithoutTileParts(tiled, {3})},
        {"the first tile gone", WithoutTileParts(tiled, {0})},
        {"half the tiles gone from a JP2 file",
         ChangeCodestream(tiledJp2, [](std::vector<uint8_t> cs) { return WithoutTileParts(cs, {1, 3, 5, 7}); })},
        {"a tile's second tile-part of several gone", WithoutTileParts(byResolution, {1})},
        {"a tile's last tile-part of several gone", WithoutTileParts(byResolution, {5})},
        {"the first tile's last tile-part gone, the tile-parts uncounted but listed",
         WithoutTileParts(listedUncounted, {5})},
        {"the last tile's last tile-part gone, the tile-parts uncounted but listed",
         WithoutTileParts(listedUncounted, {23})},
        {"the first tile's last tile-part gone, the tile-parts uncounted, their packets listed",
         WithoutTileParts(measuredTiles, {5})},
        {"the last tile's last tile-part gone, the tile-parts uncounted, their packets listed",
         WithoutTileParts(measuredTiles, {23})},
        {"the last layer's tile-part gone, the tile-parts uncounted, their packets listed",
         WithoutTileParts(measuredLayers, {2})},
    };
    // Cut at many places: in the main header, at and around tile-parts,
    // through the data, without the end marker or its last byte (the
    // reference refuses that too).
    std::vector<size_t> cuts = {5, 20, 45, 60, tiledParts.starts[0], tiledParts.starts[0] + 5,
                                tiledParts.starts[0] + 13, tiledParts.starts[4] + 1, tiledParts.end - 1,
                                tiledParts.end, tiledParts.end + 1};
    for (int k = 1; k < 20; ++k) cuts.push_back(tiled.size() * k / 20);
    for (size_t cut : cuts)
        cases.push_back({"codestream cut at " + std::to_string(cut), {tiled.begin(), tiled.begin() + ptrdiff_t(cut)}});
    for (int k = 1; k < 10; ++k) {
        const size_t cut = whole.size() * k / 10;
        cases.push_back({"untiled JP2 file cut at " + std::to_string(cut), {whole.begin(), whole.begin() + ptrdiff_t(cut)}});
    }
    // A JP2 file cut in the boxes before its codestream, or in the
    // codestream box's first bytes.
    size_t box = 0;
    while (box + 8 <= whole.size() && std::memcmp(whole.data() + box + 4, "jp2c", 4) != 0) box += Be32At(whole, box);
    ASSERT_LT(box + 8, whole.size());
    for (size_t cut : {size_t(20), size_t(40), box - 1, box, box + 4, box + 8, box + 9}) {
        cases.push_back({"JP2 file cut in its boxes at " + std::to_string(cut),
                         {whole.begin(), whole.begin() + ptrdiff_t(cut)}});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.bytes.empty());
        Picture picture;
        std::string error;
        EXPECT_FALSE(picture.Decode(c.bytes, &error));
        EXPECT_EQ(error, ReasonText(Reason::PictureCutShort, {"JPEG 2000"}));
        // Refused from its headers, before any decode.
        EXPECT_EQ(picture_codecs::Jpeg2000DecodeCost(c.bytes), 0u);
    }
    // A file of thousands of small tiles reads whole, and says it is cut
    // short when it is.
    const std::vector<uint8_t> tinyTiles = Compressed(folder, 600, {"-t", "8,8", "-n", "2", "-r", "40"}, ".j2k");
    {
        const Pnm reference = Reference("opj_decompress", {"-i", folder + "made.j2k", "-o", folder + "reference.pnm"},
                                        folder + "reference.pnm");
        Picture picture;
        std::string error;
        ASSERT_TRUE(picture.Decode(tinyTiles, &error)) << error;
        EXPECT_EQ(LargestDifference(picture, reference), 0);
        const std::vector<uint8_t> cut(tinyTiles.begin(), tinyTiles.begin() + ptrdiff_t(tinyTiles.size() / 2));
        EXPECT_FALSE(picture.Decode(cut, &error));
        EXPECT_EQ(error, ReasonText(Reason::PictureCutShort, {"JPEG 2000"}));
    }
    // A whole file whose tile-part says a wrong length is damaged, not cut
    // short: the next tile-part is not where it says.
    for (int change : {-100, -1, 1, 100}) {
        SCOPED_TRACE("a tile-part's length changed by " + std::to_string(change));
        std::vector<uint8_t> bytes = tiled;
        const size_t at = tiledParts.starts[3] + 6;
        const uint32_t length = Be32At(bytes, at) + uint32_t(change);
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(length >> (24 - 8 * i));
        Picture picture;
        std::string error;
        EXPECT_FALSE(picture.Decode(bytes, &error));
        EXPECT_EQ(error, ReasonText(Reason::PictureHeaderDamaged, {"JPEG 2000"}));
    }
    fs::remove_all(folder);
}

// The largest difference between a picture and the reference's one
// picture of its components, all subsampled by dx x dy, the picture's
// origin at (x0, y0) on the grid: a component's first sample is the first
// on the grid at or after the origin, and columns and rows before it show
// it too.
int MappedDifference(const Picture& picture, const Pnm& reference, uint32_t x0, uint32_t y0, uint32_t dx, uint32_t dy) {
    const int64_t firstX = (x0 + dx - 1) / dx, firstY = (y0 + dy - 1) / dy;
    EXPECT_EQ((x0 + picture.Width() - 1) / dx - firstX + 1, reference.width);
    EXPECT_EQ((y0 + picture.Height() - 1) / dy - firstY + 1, reference.height);
    auto place = [](int64_t at, int64_t first, uint32_t side) {
        return static_cast<uint32_t>(std::clamp<int64_t>(at - first, 0, int64_t(side) - 1));
    };
    int most = 0;
    for (uint32_t y = 0; y < picture.Height(); ++y) {
        const uint8_t* row = picture.RowFromTop(y);
        const uint32_t ry = place((y0 + y) / dy, firstY, reference.height);
        for (uint32_t x = 0; x < picture.Width(); ++x) {
            const uint32_t rx = place((x0 + x) / dx, firstX, reference.width);
            for (uint32_t k = 0; k < 3; ++k)
                most = std::max(most, std::abs(int(row[3 * x + 2 - k]) - reference.Level(rx, ry, reference.channels == 3 ? k : 0)));
        }
    }
    return most;
}

// Valid files the tile walk must not take for cut ones: a picture whose
// first row of tiles holds no sample (its origin one grid row above its
// subsampled components' first sample), which the encoder leaves without
// tile-parts; codestreams with bytes after their end marker, whose one
// tile-part runs to the end (its length 0), bare or in a JP2 box that runs
// to the end of the file (the reference warns and reads them whole). Each read equal to the
// reference, whole and row by row; the same files without a tile that
// holds samples, or without the end marker where a tile-part runs to the
// end, are still cut short.
TEST(Jpeg2000ReferenceTest, TilesWithoutSamplesAndBytesAfterTheEndRead) {
    std::string why;
    const std::string folder = CreatePrivateFolder("j2k-unusual", &why);
    ASSERT_FALSE(folder.empty()) << why;
    // Made with the tiles' origin on the picture's, then the picture's
    // origin and the tiles' moved one grid row and one tile row up: the
    // components keep their samples, and the tiles their numbers but a
    // row of tiles later (3 across).
    std::vector<uint8_t> emptyRow =
        Compressed(folder, 300, {"-d", "0,161", "-T", "0,161", "-t", "100,161", "-s", "1,3", "-r", "10"}, ".j2k");
    ASSERT_GT(emptyRow.size(), 48u);
    auto put32 = [](std::vector<uint8_t>& d, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) d[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
    };
    ASSERT_EQ(Be32At(emptyRow, 20), 161u);  // YOsiz
    ASSERT_EQ(Be32At(emptyRow, 36), 161u);  // YTOsiz
    put32(emptyRow, 20, 160);
    put32(emptyRow, 36, 0);
    for (size_t at : FindTileParts(emptyRow, 0).starts) {
        const uint32_t tile = ((emptyRow[at + 4] << 8) | emptyRow[at + 5]) + 3;
        emptyRow[at + 4] = static_cast<uint8_t>(tile >> 8);
        emptyRow[at + 5] = static_cast<uint8_t>(tile);
    }
    const std::vector<uint8_t> plain = Compressed(folder, 300, {"-r", "10"}, ".j2k");
    // The tile-part to the end of the codestream (its length 0).
    std::vector<uint8_t> toTheEnd = plain;
    const TileParts plainParts = FindTileParts(plain, 0);
    ASSERT_EQ(plainParts.starts.size(), 1u);
    put32(toTheEnd, plainParts.starts[0] + 6, 0);
    std::vector<uint8_t> toTheEndAndAByte = toTheEnd, toTheEndAndZeros = toTheEnd;
    toTheEndAndAByte.push_back(0);
    toTheEndAndZeros.insert(toTheEndAndZeros.end(), 5, 0);
    // A JP2 file whose codestream box runs to the end of the file, zeros
    // after its end marker.
    std::vector<uint8_t> boxToTheEnd = Compressed(folder, 300, {"-r", "10"}, ".jp2");
    size_t box = 0;
    while (box + 8 <= boxToTheEnd.size() && std::memcmp(boxToTheEnd.data() + box + 4, "jp2c", 4) != 0)
        box += Be32At(boxToTheEnd, box);
    ASSERT_LT(box + 8, boxToTheEnd.size());
    put32(boxToTheEnd, box, 0);
    const TileParts boxParts = FindTileParts(boxToTheEnd, box + 8);
    ASSERT_EQ(boxParts.starts.size(), 1u);
    put32(boxToTheEnd, boxParts.starts[0] + 6, 0);
    boxToTheEnd.insert(boxToTheEnd.end(), 7, 0);
    struct Valid {
        const char* what;
        const std::vector<uint8_t>* bytes;
        const char* extension;
        uint32_t y0, dy;  // where the reference's picture of the components lies
    };
    const Valid valid[] = {
        {"a row of tiles without a sample", &emptyRow, ".j2k", 160, 3},
        {"a tile-part to the end", &toTheEnd, ".j2k", 0, 1},
        {"a byte after the end marker", &toTheEndAndAByte, ".j2k", 0, 1},
        {"zeros after the end marker", &toTheEndAndZeros, ".j2k", 0, 1},
        {"zeros after the end marker in a box to the end of the file, a tile-part to the end", &boxToTheEnd, ".jp2",
         0, 1},
    };
    for (const Valid& v : valid) {
        SCOPED_TRACE(v.what);
        const std::string file = folder + "valid" + v.extension;
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(v.bytes->data()), v.bytes->size());
        const Pnm reference = Reference("opj_decompress", {"-i", file, "-o", folder + "reference.pnm"},
                                        folder + "reference.pnm");
        Picture picture;
        std::string error;
        ASSERT_TRUE(picture.Decode(*v.bytes, &error)) << error;
        EXPECT_EQ(MappedDifference(picture, reference, 0, v.y0, 1, v.dy), 0);
        // Row by row, the same rows.
        uint32_t y = 0;
        bool same = true;
        PictureRows rows;
        rows.begin = [&](uint32_t width, uint32_t height, uint64_t, uint32_t) {
            return width == picture.Width() && height == picture.Height();
        };
        rows.row = [&](const uint8_t* row) {
            same = same && std::memcmp(row, picture.RowFromTop(y++), size_t(picture.Width()) * 3) == 0;
            return true;
        };
        ASSERT_TRUE(StreamPicture(*v.bytes, rows, error)) << error;
        EXPECT_EQ(y, picture.Height());
        EXPECT_TRUE(same);
    }
    const std::vector<uint8_t> noEnd(toTheEnd.begin(), toTheEnd.end() - 2);
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cut[] = {
        {"a tile with samples gone beside tiles without", WithoutTileParts(emptyRow, {4})},
        {"a tile-part to the end without the end marker", noEnd},
    };
    for (const auto& c : cut) {
        SCOPED_TRACE(c.what);
        Picture picture;
        std::string error;
        EXPECT_FALSE(picture.Decode(c.bytes, &error));
        EXPECT_EQ(error, ReasonText(Reason::PictureCutShort, {"JPEG 2000"}));
    }
    fs::remove_all(folder);
}

// Files cut into precincts, as opj_compress makes them (the last size it
// is given halved down the lower resolutions), into code-blocks from 4 to
// 64 pixels and into tiles from 64 to 1024 pixels, read equal to the
// reference, compressed far or not at all; what the decode is weighed to
// cost before it starts is about what it then takes at its peak, never
// much less and not a quarter more (weighing every resolution by the
// smallest precinct of any made these cost gigabytes; weighing the
// code-block records of every tile at once, where the library holds one
// tile's, made small tiles cost up to ten times their peak and refused
// some for a file of their size).
struct Jpeg2000CostCase {
    uint32_t side;
    std::vector<std::string> options;
};

// One test a case: each compresses, decodes and weighs a picture of its
// own, which under the sanitizers takes a while.
class Jpeg2000CostTest : public testing::TestWithParam<Jpeg2000CostCase> {};

const Jpeg2000CostCase kJpeg2000CostCases[] = {
    {1200, {"-c", "[64,64]", "-r", "60"}},
    {1200, {"-c", "[256,256]", "-n", "9", "-r", "60"}},
    {1200, {"-c", "[128,128]", "-n", "8", "-r", "60"}},
    {1200, {"-n", "10", "-c", "[512,512],[256,256]", "-r", "60"}},
    {1200, {"-c", "[32,32]", "-b", "16,16", "-n", "6", "-r", "30"}},
    {1200, {"-c", "[32,32]", "-b", "16,16", "-n", "6"}},
    {1200, {"-t", "256,256", "-c", "[64,64]", "-n", "4", "-r", "40"}},
    {1200, {}},
    {2000, {"-t", "64,64", "-r", "400"}},
    {2000, {"-t", "64,64", "-c", "[64,64]", "-r", "400"}},
    {2000, {"-t", "128,128", "-c", "[32,32]", "-b", "16,16", "-n", "3", "-r", "400"}},
    {2000, {"-t", "256,256", "-c", "[64,64]", "-r", "20"}},
    {2000, {"-t", "1024,1024", "-c", "[64,64]", "-r", "20"}},
    {2000, {"-t", "1024,1024", "-r", "1"}},
    // Small code-blocks and precincts: pictures made mostly of their
    // records, which a weight too high per record refused (one of 2300 x
    // 2300 at some 570 MB, where it reads at 445). A weight a quarter too
    // high per record shows at any size; this one is made in a third of
    // the time.
    {1400, {"-b", "4,4", "-r", "600"}},
    {2000, {"-b", "8,8", "-r", "60"}},
    {2400, {"-b", "16,16"}},
    {2000, {"-c", "[32,32]", "-r", "60"}},
    // Code-blocks that end every coding pass: the library keeps a record
    // a pass, which a weight of the code-blocks alone missed by a quarter.
    {1200, {"-b", "16,16", "-M", "4"}},
};

INSTANTIATE_TEST_SUITE_P(Jpeg2000ReferenceTest, Jpeg2000CostTest, testing::ValuesIn(kJpeg2000CostCases));

TEST_P(Jpeg2000CostTest, PrecinctAndTileFilesReadAtTheMemoryTheirCostSays) {
    std::string why;
    const std::string folder = CreatePrivateFolder("j2k-precincts", &why);
    ASSERT_FALSE(folder.empty()) << why;
    {
        const Jpeg2000CostCase& c = GetParam();
        std::string what = std::to_string(c.side) + " ";
        for (const std::string& o : c.options) what += o + " ";
        SCOPED_TRACE(what);
        const std::vector<uint8_t> bytes = Compressed(folder, c.side, c.options, ".jp2");
        const Pnm reference = Reference("opj_decompress", {"-i", folder + "made.jp2", "-o", folder + "reference.pnm"},
                                        folder + "reference.pnm");
        Picture picture;
        std::string error;
        ASSERT_TRUE(picture.Decode(bytes, &error)) << error;
        ASSERT_EQ(picture.Width(), reference.width);
        EXPECT_EQ(LargestDifference(picture, reference), 0);
        const uint64_t cost = picture_codecs::Jpeg2000DecodeCost(bytes);
        // Freed blocks the test itself still holds would serve the child
        // without showing in its peak.
        malloc_trim(0);
        const test::ChildPeak peak = test::ChildPeakGrowth([&] {
            Picture p;
            return p.Decode(bytes) ? 0 : 1;
        });
        ASSERT_TRUE(peak.Succeeded());
        const long costKb = static_cast<long>(cost >> 10);
        std::printf("%-40s weighed %ld KB, peak %ld KB\n", what.c_str(), costKb, peak.growthKb);
        // The weight is a gate, not a count: within an eighth of the peak
        // it does its work, and the peak as the kernel tells it is off by
        // up to its counting slack. A quarter above the peak it starts to
        // refuse pictures that read within the bound.
        const long slackKb = test::PeakCountSlackKb();
        EXPECT_GE(costKb + costKb / 8 + test::kFreedMemoryHeldKb + slackKb, peak.growthKb);
        EXPECT_LE(costKb, peak.growthKb + peak.growthKb / 4 + test::kFreedMemoryHeldKb + slackKb);
    }
    fs::remove_all(folder);
}

// A tiled picture handed on row by row is decoded a band of tile rows at a
// time: its peak is a band's samples and the decoder's state, far below
// the whole picture's samples at 32 bits (108 MB here), which the library
// holds when it decodes the picture at once; the rows are those of the
// whole picture, and the weight of the rows' decode is about that peak.
TEST(Jpeg2000ReferenceTest, TiledPicturesHandedOnByRowsTakeABandsMemory) {
    std::string why;
    const std::string folder = CreatePrivateFolder("j2k-bands", &why);
    ASSERT_FALSE(folder.empty()) << why;
    const std::vector<uint8_t> bytes = Compressed(folder, 3000, {"-t", "256,256", "-r", "20"}, ".j2k");
    const Pnm reference = Reference("opj_decompress", {"-i", folder + "made.j2k", "-o", folder + "reference.pnm"},
                                    folder + "reference.pnm");
    Picture picture;
    std::string error;
    ASSERT_TRUE(picture.Decode(bytes, &error)) << error;
    EXPECT_EQ(LargestDifference(picture, reference), 0);
    const uint64_t cost = picture_codecs::Jpeg2000DecodeCost(bytes, false);
    malloc_trim(0);
    const test::ChildPeak peak = test::ChildPeakGrowth([&] {
        uint32_t rows = 0;
        bool same = true;
        PictureRows sink;
        sink.begin = [&](uint32_t width, uint32_t height, uint64_t, uint32_t) {
            return width == picture.Width() && height == picture.Height();
        };
        sink.row = [&](const uint8_t* row) {
            same = same && std::memcmp(row, picture.RowFromTop(rows++), size_t(picture.Width()) * 3) == 0;
            return true;
        };
        std::string streamError;
        return StreamPicture(bytes, sink, streamError) && same && rows == picture.Height() ? 0 : 1;
    });
    ASSERT_TRUE(peak.Succeeded());
    const long costKb = static_cast<long>(cost >> 10);
    std::printf("tiled 3000 x 3000 by rows: weighed %ld KB, peak %ld KB\n", costKb, peak.growthKb);
    EXPECT_LT(peak.growthKb, 40 * 1024 + test::kFreedMemoryHeldKb);
    // Besides the decode, the child's peak counts what does not grow with
    // the picture: the library code it maps again after the fork and what
    // the allocator makes of the heap the test program left it (13.8 MB
    // here run alone, 14.5 to 16.3 MB after other picture tests), so the
    // weight is held to the peak with that much beside its eighth.
    constexpr long kBesideTheDecodeKb = 4 * 1024;
    EXPECT_GE(costKb + costKb / 8 + kBesideTheDecodeKb + test::kFreedMemoryHeldKb, peak.growthKb);
    EXPECT_LE(costKb, peak.growthKb + peak.growthKb / 4 + test::kFreedMemoryHeldKb);
    fs::remove_all(folder);
}

// A compile reads a JPEG 2000 picture from its file held open: the bytes
// its headers were walked and weighed in are let go before the library
// decodes, which reads the file again a band at a time. What is written
// over the file while it is decoded (here once the first band's rows are
// handed on) fails the read, though the rows of every band may have gone
// out: the rows are to be dropped. The library is given the main header
// the walk weighed, not one changed since, whose tiles it would set up
// before anything could check it: a picture of another depth is not
// decoded. Nor are bytes written over and put back while the library
// read them. A file put in its place by a rename is not the one read: the
// rows are the first file's.
TEST(Jpeg2000ReferenceTest, AFileChangedWhileItsBandsAreDecodedFailsTheRead) {
    std::string why;
    const std::string folder = CreatePrivateFolder("j2k-changed", &why);
    ASSERT_FALSE(folder.empty()) << why;
    // Bands of two tile rows: 256, 256 and 88 rows.
    const uint32_t side = 600, firstBand = 256;
    for (const char* extension : {".j2k", ".jp2"}) {
        SCOPED_TRACE(extension);
        const std::vector<uint8_t> bytes = Compressed(folder, side, {"-t", "128,128", "-r", "20"}, extension);
        const std::vector<uint8_t> other = Compressed(folder, side, {"-t", "128,128", "-r", "5"}, extension);
        ASSERT_NE(bytes, other);
        Picture picture;
        std::string error;
        ASSERT_TRUE(picture.Decode(bytes, &error)) << error;
        // The codestream's first tile-part, whose tile is decoded with the
        // first band, and its main header's SIZ segment.
        size_t cs = 0;
        if (bytes[0] != 0xFF)
            while (cs + 8 <= bytes.size() && std::memcmp(bytes.data() + cs + 4, "jp2c", 4) != 0)
                cs += Be32At(bytes, cs);
        if (bytes[0] != 0xFF) cs += 8;
        const TileParts parts = FindTileParts(bytes, cs);
        ASSERT_FALSE(parts.starts.empty());
        const size_t firstTileData = parts.starts[0] + 64, ssizOfFirst = cs + 4 + 38;
        ASSERT_EQ(bytes[ssizOfFirst], 7);  // 8 bits, unsigned
        const std::string file = folder + "picture" + extension;
        auto put = [&](size_t at, uint8_t value) {
            std::fstream f(file, std::ios::binary | std::ios::in | std::ios::out);
            f.seekp(std::streamoff(at));
            f.put(static_cast<char>(value));
        };
        // A tile of the second band (tiles 10 to 19, five across).
        ASSERT_GE(parts.starts.size(), 11u);
        const size_t secondBandData = parts.starts[10] + 64;
        const struct {
            const char* what;
            std::function<void()> change;
            bool fails;
            uint32_t rows;  // handed on
            std::function<void()> putBack = {};  // once the second band is handed on
        } cases[] = {
            {"nothing changed", [] {}, false, side},
            // The next band reads the block written over again: no more
            // rows go out.
            {"a byte of a tile decoded in the first band", [&] { put(firstTileData, bytes[firstTileData] ^ 0x55); },
             true, firstBand},
            {"the first component's depth", [&] { put(ssizOfFirst, 11); }, true, firstBand},
            {"a byte of a tile of the second band, put back once it is decoded",
             [&] { put(secondBandData, bytes[secondBandData] ^ 0x55); }, true, firstBand,
             [&] { put(secondBandData, bytes[secondBandData]); }},
            {"cut short", [&] { fs::resize_file(file, bytes.size() / 2); }, true, firstBand},
            {"grown", [&] { std::ofstream(file, std::ios::binary | std::ios::app).put(0); }, true, side},
            {"replaced by a rename",
             [&] {
                 const std::string beside = folder + "beside";
                 std::ofstream(beside, std::ios::binary)
                     .write(reinterpret_cast<const char*>(other.data()), std::streamsize(other.size()));
                 fs::rename(beside, file);
             },
             false, side},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            std::ofstream(file, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
            uint32_t y = 0;
            bool same = true;
            PictureRows rows;
            rows.begin = [&](uint32_t width, uint32_t height, uint64_t, uint32_t) {
                return width == side && height == side;
            };
            rows.row = [&](const uint8_t* row) {
                same = same && std::memcmp(row, picture.RowFromTop(y), size_t(side) * 3) == 0;
                if (++y == 1) c.change();
                if (y == 2 * firstBand && c.putBack) c.putBack();
                return true;
            };
            const bool read = StreamPictureFile(file, rows, error);
            EXPECT_EQ(read, !c.fails) << error;
            if (c.fails) {
                EXPECT_EQ(error, ReasonText(Reason::FileChangedWhilePacked));
            }
            EXPECT_EQ(y, c.rows);
            EXPECT_TRUE(same);
        }
    }
    fs::remove_all(folder);
}

// An 8000 x 8000 colour page of 64 x 64 tiles, a few hundred KB: its decode
// would take more than all frames may (the samples of a band of its tile
// rows, the picture and the state kept for 15625 tiles), and its data are
// too few for its tiles.
// Refused from its headers, before the library sets up its tiles, saying
// what it would cost and the bound, never the bound of the tile state
// alone.
TEST(Jpeg2000ReferenceTest, ManySmallTilesBeyondTheBoundSayWhatTheyWouldCost) {
    std::string why;
    const std::string folder = CreatePrivateFolder("j2k-tiles", &why);
    ASSERT_FALSE(folder.empty()) << why;
    constexpr uint32_t kSide = 8000;
    {
        std::ofstream ppm(folder + "page.ppm", std::ios::binary);
        ppm << "P6\n" << kSide << ' ' << kSide << "\n255\n";
        std::vector<char> row(size_t(kSide) * 3);
        for (uint32_t x = 0; x < kSide; ++x) row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = static_cast<char>(x / 500 * 16);
        for (uint32_t y = 0; y < kSide; ++y) ppm.write(row.data(), std::streamsize(row.size()));
    }
    ProcessOptions run;
    run.program = "/usr/bin/opj_compress";
    run.args = {"-i", folder + "page.ppm", "-o", folder + "page.j2k", "-t", "64,64", "-r", "400"};
    Process tool;
    ASSERT_TRUE(tool.Start(run)) << "opj_compress is needed (scripts/install-deps.sh)";
    ASSERT_EQ(tool.Wait(test::kToolRunsToItsEnd), ProcessWait::Exited);
    ASSERT_TRUE(tool.Exit().Succeeded()) << "opj_compress";
    fs::remove(folder + "page.ppm");
    const std::vector<uint8_t> bytes = ReadFileBytes(folder + "page.j2k");
    ASSERT_LT(bytes.size(), 15625u * 64);  // fewer than 64 bytes a tile
    Picture picture;
    std::string error;
    ASSERT_FALSE(picture.Decode(bytes, &error));
    unsigned need = 0, bound = 0;
    ASSERT_EQ(std::sscanf(error.c_str(), "JPEG 2000 picture would need %u MB of memory to read, more than the %u MB",
                          &need, &bound), 2)
        << error;
    EXPECT_EQ(bound, 512u);
    // A band of 2048 rows of three components at 32 bits, the picture at
    // 24 and some 180 MB of tile state: the reader would take about 570 MB.
    EXPECT_GE(need, 513u);
    EXPECT_LE(need, 640u);
    malloc_trim(0);
    const test::ChildPeak peak = test::ChildPeakGrowth([&] {
        Picture p;
        return p.Decode(bytes) ? 1 : 0;
    });
    ASSERT_TRUE(peak.Succeeded());
    EXPECT_LT(peak.growthKb, 32 * 1024 + test::kFreedMemoryHeldKb);
    fs::remove_all(folder);
}

// A picture of one pixel with many components shows its first three, as
// one of five to sixteen does, up to the most a codestream may hold.
TEST(Jpeg2000ReferenceTest, ManyComponentsShowTheFirstThree) {
    std::string why;
    const std::string folder = CreatePrivateFolder("j2k-components", &why);
    ASSERT_FALSE(folder.empty()) << why;
    for (uint32_t count : {3u, 5u, 16u, 17u, 257u, 300u}) {
        SCOPED_TRACE(count);
        std::vector<char> raw(count);
        for (uint32_t i = 0; i < count; ++i) raw[i] = static_cast<char>(i * 37 + 11);
        std::ofstream(folder + "one.raw", std::ios::binary).write(raw.data(), std::streamsize(raw.size()));
        ProcessOptions run;
        run.program = "/usr/bin/opj_compress";
        run.args = {"-i", folder + "one.raw", "-o", folder + "one.j2k", "-F", "1,1," + std::to_string(count) + ",8,u",
                    "-n", "1"};
        Process tool;
        ASSERT_TRUE(tool.Start(run));
        ASSERT_EQ(tool.Wait(test::kToolRunsToItsEnd), ProcessWait::Exited);
        ASSERT_TRUE(tool.Exit().Succeeded());
        Picture picture;
        std::string error;
        ASSERT_TRUE(picture.Decode(ReadFileBytes(folder + "one.j2k"), &error)) << error;
        ASSERT_EQ(picture.Width(), 1u);
        EXPECT_EQ(picture.GetPixel(0, 0), (11u << 16) | (48u << 8) | 85u);
    }
    fs::remove_all(folder);
}

// A size beyond the limits is refused from the header with the size and
// the limit it passes.
TEST(Jpeg2000ReferenceTest, SizeRefusalsSayTheLimit) {
    std::string why;
    const std::string folder = CreatePrivateFolder("j2k-size", &why);
    ASSERT_FALSE(folder.empty()) << why;
    const std::vector<uint8_t> small = Compressed(folder, 16, {"-n", "1"}, ".j2k");
    fs::remove_all(folder);
    ASSERT_GT(small.size(), 42u);
    struct Case {
        uint32_t width, height;
        Reason reason;
        uint64_t limit;
    };
    const Case cases[] = {
        {70000, 16, Reason::PictureSideOverLimit, kMaxPictureSide},
        {16, 65536, Reason::PictureSideOverLimit, kMaxPictureSide},
        {9000, 9000, Reason::PicturePixelsOverLimit, kMaxPicturePixels},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        // Xsiz, Ysiz, and one tile of the whole size (XTsiz, YTsiz).
        std::vector<uint8_t> bytes = small;
        for (auto [at, value] : {std::pair{8, c.width}, {12, c.height}, {24, c.width}, {28, c.height}})
            for (int i = 0; i < 4; ++i) bytes[size_t(at + i)] = static_cast<uint8_t>(value >> (24 - 8 * i));
        Picture picture;
        std::string error;
        EXPECT_FALSE(picture.Decode(bytes, &error));
        EXPECT_EQ(error, ReasonText(c.reason, {"JPEG 2000", c.width, c.height, c.limit}));
    }
}

// Runs a reference tool to its end.
void RunTool(const std::string& program, const std::vector<std::string>& args) {
    ProcessOptions run;
    run.program = "/usr/bin/" + program;
    run.args = args;
    Process tool;
    ASSERT_TRUE(tool.Start(run)) << program << " is needed (scripts/install-deps.sh)";
    ASSERT_EQ(tool.Wait(test::kToolRunsToItsEnd), ProcessWait::Exited);
    ASSERT_TRUE(tool.Exit().Succeeded()) << program;
}

// One picture of every alpha (transparent, opaque, half, nearly either)
// over many colours, written by ImageMagick in every format of it that
// holds alpha: each reads as ImageMagick lays it over black, whatever the
// format. The same picture as a JP2 file (opj_compress, from the TIFF,
// with its channel definitions) and as a TGA file written here reads as
// the PNG file does.
TEST(TransparencyReferenceTest, EveryFormatShowsItsPictureOverBlack) {
    std::string why;
    const std::string folder = CreatePrivateFolder("alpha", &why);
    ASSERT_FALSE(folder.empty()) << why;
    constexpr uint32_t kW = 48, kH = 32;
    std::vector<uint8_t> rgba;  // top row first
    static const uint8_t kAlphas[] = {0, 255, 128, 1, 254, 77};
    for (uint32_t y = 0; y < kH; ++y)
        for (uint32_t x = 0; x < kW; ++x) {
            const uint8_t alpha = y % 4 ? kAlphas[(x / 8) % 6] : static_cast<uint8_t>(x * 11 + y * 5);
            rgba.insert(rgba.end(), {uint8_t(x * 29 + y * 7), uint8_t(x * 3 + y * 17 + 90), uint8_t(255 - x * 5 - y * 3),
                                     alpha});
        }
    {
        std::ofstream pam(folder + "source.pam", std::ios::binary);
        pam << "P7\nWIDTH " << kW << "\nHEIGHT " << kH << "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
        pam.write(reinterpret_cast<const char*>(rgba.data()), std::streamsize(rgba.size()));
    }
    struct Case {
        const char* file;
        std::vector<std::string> options;  // ImageMagick's, before the file
    };
    const Case cases[] = {
        {"rgba.png", {}},
        {"interlaced.png", {"-interlace", "PNG"}},
        {"deep.png", {"-depth", "16"}},
        {"grey-alpha.png", {"-colorspace", "Gray", "-type", "GrayscaleAlpha"}},
        {"PNG8:palette-trns.png", {}},
        {"PNG8:palette-interlaced.png", {"-interlace", "PNG"}},
        {"deep-interlaced.png", {"-depth", "16", "-interlace", "PNG"}},
        {"grey-alpha-interlaced.png", {"-colorspace", "Gray", "-type", "GrayscaleAlpha", "-interlace", "PNG"}},
        {"unassociated.tif", {"-define", "tiff:alpha=unassociated"}},
        {"associated.tif", {"-define", "tiff:alpha=associated"}},
        {"rgba.bmp", {}},
        {"rgba.ico", {}},
    };
    Pnm pngReference;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string name = std::string(c.file).substr(std::string(c.file).find(':') + 1);
        std::vector<std::string> args = {folder + "source.pam"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(name == c.file ? folder + name : "PNG8:" + folder + name);
        RunTool("convert", args);
        const Pnm reference = Reference("convert", {folder + name, "-background", "black", "-alpha", "remove",
                                                    "-depth", "8", folder + "reference.ppm"},
                                        folder + "reference.ppm");
        if (name == "rgba.png") pngReference = reference;
        Picture picture;
        std::string error;
        const std::vector<uint8_t> bytes = ReadFileBytes(folder + name);
        ASSERT_TRUE(picture.Decode(bytes, &error)) << error;
        ASSERT_EQ(picture.Width(), reference.width);
        ASSERT_EQ(picture.Height(), reference.height);
        EXPECT_LE(LargestDifference(picture, reference), 1);
        // Handed on row by row as it is decoded (a PNG's, an interlaced
        // one's once its passes are read), the same pixels.
        std::vector<uint8_t> streamed, whole;
        PictureRows rows;
        rows.begin = [](uint32_t, uint32_t, uint64_t, uint32_t) { return true; };
        rows.row = [&](const uint8_t* row) {
            streamed.insert(streamed.end(), row, row + size_t(picture.Width()) * 3);
            return true;
        };
        ASSERT_TRUE(StreamPicture(bytes, rows, error)) << error;
        for (uint32_t y = 0; y < picture.Height(); ++y)
            whole.insert(whole.end(), picture.RowFromTop(y), picture.RowFromTop(y) + size_t(picture.Width()) * 3);
        EXPECT_EQ(streamed, whole);
    }
    // A TGA file of 32 bits, eight of them alpha, top row first.
    std::vector<uint8_t> tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, uint8_t(kW), 0, uint8_t(kH), 0, 32, 0x28};
    for (size_t i = 0; i < rgba.size(); i += 4) tga.insert(tga.end(), {rgba[i + 2], rgba[i + 1], rgba[i], rgba[i + 3]});
    // A bitmap of 32 bits without masks, bottom row first, as Pillow
    // writes RGBA: its fourth bytes are alpha, or, all zero, were never
    // written and the picture is opaque (as ImageMagick reads both).
    auto bitmap32 = [&](bool alpha) {
        std::vector<uint8_t> b = {'B', 'M'};
        auto le = [&](uint32_t v, int bytes) {
            for (int i = 0; i < bytes; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
        };
        for (uint32_t v : {54 + kW * kH * 4, 0u, 54u, 40u, kW, kH}) le(v, 4);
        le(1, 2);
        le(32, 2);
        for (uint32_t v : {0u, kW * kH * 4, 2835u, 2835u, 0u, 0u}) le(v, 4);
        for (uint32_t y = kH; y-- > 0;)
            for (uint32_t x = 0; x < kW; ++x) {
                const uint8_t* p = &rgba[(size_t(y) * kW + x) * 4];
                b.insert(b.end(), {p[2], p[1], p[0], alpha ? p[3] : uint8_t(0)});
            }
        return b;
    };
    RunTool("opj_compress", {"-i", folder + "unassociated.tif", "-o", folder + "rgba.jp2"});
    for (const std::vector<uint8_t>& bytes : {tga, ReadFileBytes(folder + "rgba.jp2"), bitmap32(true)}) {
        Picture picture;
        std::string error;
        ASSERT_TRUE(picture.Decode(bytes, &error)) << error;
        EXPECT_LE(LargestDifference(picture, pngReference), 1) << int(picture.SourceType());
    }
    Picture opaque;
    std::string error;
    ASSERT_TRUE(opaque.Decode(bitmap32(false), &error)) << error;
    for (uint32_t y = 0; y < kH; ++y)
        for (uint32_t x = 0; x < kW; ++x) {
            const uint8_t* p = &rgba[(size_t(y) * kW + x) * 4];
            ASSERT_EQ(opaque.GetPixel(x, y), uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]) << x << ", " << y;
        }
    fs::remove_all(folder);
}

// A frame of a GIF written for the tests below: where it lies on the
// screen, how it is disposed of, its transparent index (-1 for none), and
// whether it brings a colour table of its own.
struct GifFrameLayout {
    int x, y, w, h;
    int disposal;
    int transparent;
    bool localTable = false;
};

int WriteToVector(GifFileType* gif, const GifByteType* bytes, int n) {
    auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
    out->insert(out->end(), bytes, bytes + n);
    return n;
}

// A GIF of a 24 x 16 screen whose colour 0 and background colour are lit:
// each frame's pixels run through all eight colours, so each frame has
// transparent pixels wherever it names one.
std::vector<uint8_t> WriteGif(int background, const std::vector<GifFrameLayout>& frames) {
    std::vector<uint8_t> out;
    int err = 0;
    GifFileType* gif = EGifOpen(&out, WriteToVector, &err);
    EXPECT_NE(gif, nullptr);
    if (!gif) return {};
    EGifSetGifVersion(gif, true);
    GifColorType screenColours[8] = {{9, 8, 200},   {255, 255, 255}, {250, 20, 30}, {40, 230, 60},
                                     {255, 200, 0}, {0, 160, 170},   {120, 0, 140}, {70, 70, 70}};
    GifColorType localColours[8];
    for (int i = 0; i < 8; ++i)
        localColours[i] = {GifByteType(255 - screenColours[i].Red), GifByteType(screenColours[i].Blue),
                           GifByteType(200 - i * 20)};
    ColorMapObject* screenMap = GifMakeMapObject(8, screenColours);
    ColorMapObject* localMap = GifMakeMapObject(8, localColours);
    bool ok = EGifPutScreenDesc(gif, 24, 16, 3, background, screenMap) == GIF_OK;
    std::vector<GifPixelType> line;
    for (size_t f = 0; f < frames.size() && ok; ++f) {
        const GifFrameLayout& s = frames[f];
        const GraphicsControlBlock gcb{s.disposal, false, 10, s.transparent < 0 ? NO_TRANSPARENT_COLOR : s.transparent};
        GifByteType ext[4];
        EGifGCBToExtension(&gcb, ext);
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext) == GIF_OK &&
             EGifPutImageDesc(gif, s.x, s.y, s.w, s.h, false, s.localTable ? localMap : nullptr) == GIF_OK;
        line.resize(size_t(s.w));
        for (int y = 0; y < s.h && ok; ++y) {
            for (int x = 0; x < s.w; ++x) line[size_t(x)] = GifPixelType((x * 3 + y * 5 + int(f)) % 8);
            ok = EGifPutLine(gif, line.data(), s.w) == GIF_OK;
        }
        // The writer keeps its own copy of a frame's local table and does
        // not free it when the next frame or the close comes.
        if (gif->Image.ColorMap) {
            GifFreeMapObject(gif->Image.ColorMap);
            gif->Image.ColorMap = nullptr;
        }
    }
    GifFreeMapObject(screenMap);
    GifFreeMapObject(localMap);
    ok = EGifCloseFile(gif, &err) == GIF_OK && ok;
    EXPECT_TRUE(ok) << GifErrorString(err);
    return out;
}

// What no frame of a GIF has drawn and what a frame disposed to the
// background leaves show black, as transparent pixels of every format do,
// never the screen's background colour: every frame, decoded whole or
// streamed, is ImageMagick's composition of the frames laid over black.
// (ImageMagick lays frames without an alpha channel on a canvas of the
// background colour, so they are given an opaque one first.)
TEST(TransparencyReferenceTest, GifFramesShowTheirCompositionOverBlack) {
    std::string why;
    const std::string folder = CreatePrivateFolder("gif-alpha", &why);
    ASSERT_FALSE(folder.empty()) << why;
    constexpr int N = DISPOSAL_UNSPECIFIED, Keep = DISPOSE_DO_NOT, Clear = DISPOSE_BACKGROUND,
                  Back = DISPOSE_PREVIOUS;
    struct Case {
        const char* name;
        int background;
        std::vector<GifFrameLayout> frames;
    };
    const Case cases[] = {
        {"still, whole screen, transparent colour 0", 0, {{0, 0, 24, 16, N, 0}}},
        {"still, whole screen, transparent colour 5", 5, {{0, 0, 24, 16, N, 5}}},
        {"still, part of the screen", 0, {{5, 4, 8, 6, N, -1}}},
        {"still, part of the screen, transparent", 3, {{5, 4, 8, 6, Keep, 2}}},
        {"unspecified disposal", 0, {{2, 2, 10, 8, N, 1}, {8, 5, 12, 9, N, 4}, {0, 10, 24, 6, N, -1}}},
        {"kept", 1, {{2, 2, 10, 8, Keep, 1}, {8, 5, 12, 9, Keep, 4}, {0, 10, 24, 6, Keep, 0}}},
        {"disposed to the background", 0,
         {{0, 0, 24, 16, Clear, -1}, {8, 5, 12, 9, Clear, 4}, {3, 3, 6, 6, Clear, 0}}},
        {"disposed to the previous picture", 2,
         {{0, 0, 24, 16, Keep, 3}, {8, 5, 12, 9, Back, 4}, {3, 3, 10, 10, Back, -1}, {6, 6, 4, 4, Keep, 0}}},
        {"first frame disposed to the previous picture", 0, {{4, 4, 12, 8, Back, 6}, {10, 2, 8, 8, Keep, 1}}},
        {"every disposal, local colour tables", 4,
         {{1, 1, 20, 12, Keep, 0, true},
          {6, 4, 10, 10, Clear, 3},
          {0, 0, 24, 16, Back, 7, true},
          {12, 8, 12, 8, N, 2},
          {4, 6, 9, 5, Clear, -1, true},
          {0, 0, 8, 8, Keep, 5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> bytes = WriteGif(c.background, c.frames);
        const std::string file = folder + "case.gif";
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    std::streamsize(bytes.size()));
        for (size_t f = 0; f < c.frames.size(); ++f) fs::remove(folder + "frame-" + std::to_string(f) + ".ppm");
        RunTool("convert", {file, "-alpha", "set", "-coalesce", "-background", "black", "-alpha", "remove", "-depth",
                            "8", "+adjoin", folder + "frame-%d.ppm"});
        Picture picture;
        std::string error;
        ASSERT_TRUE(picture.Decode(bytes, &error)) << error;
        ASSERT_EQ(picture.FrameCount(), c.frames.size());
        std::vector<uint8_t> whole;
        for (size_t f = 0; f < c.frames.size(); ++f) {
            SCOPED_TRACE("frame " + std::to_string(f));
            Pnm reference;
            ASSERT_TRUE(ReadPnm(folder + "frame-" + std::to_string(f) + ".ppm", reference));
            const Picture& frame = picture.Frame(f);
            ASSERT_EQ(frame.Width(), reference.width);
            ASSERT_EQ(frame.Height(), reference.height);
            EXPECT_EQ(LargestDifference(frame, reference), 0);
            for (uint32_t y = 0; y < frame.Height(); ++y)
                whole.insert(whole.end(), frame.RowFromTop(y), frame.RowFromTop(y) + size_t(frame.Width()) * 3);
        }
        // The frames handed on one at a time are the same pixels.
        std::vector<uint8_t> streamed;
        uint32_t width = 0;
        PictureRows rows;
        rows.begin = [&](uint32_t w, uint32_t, uint64_t, uint32_t) {
            width = w;
            return true;
        };
        rows.row = [&](const uint8_t* row) {
            streamed.insert(streamed.end(), row, row + size_t(width) * 3);
            return true;
        };
        ASSERT_TRUE(StreamPicture(bytes, rows, error)) << error;
        EXPECT_EQ(streamed, whole);
    }
    fs::remove_all(folder);
}

// A JPEG of four components, of random samples, stored as CMYK or YCCK,
// with or without Adobe's marker.
std::vector<uint8_t> FourComponentJpeg(J_COLOR_SPACE space, bool adobeMarker) {
    jpeg_compress_struct c {};
    jpeg_error_mgr err {};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = 40;
    c.image_height = 24;
    c.input_components = 4;
    c.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&c);
    jpeg_set_colorspace(&c, space);
    c.write_Adobe_marker = adobeMarker;
    jpeg_set_quality(&c, 95, TRUE);
    jpeg_start_compress(&c, TRUE);
    std::vector<unsigned char> row(c.image_width * 4);
    uint32_t seed = 12345;
    while (c.next_scanline < c.image_height) {
        for (auto& v : row) v = static_cast<unsigned char>((seed = seed * 1103515245u + 12345u) >> 24);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    std::vector<uint8_t> bytes(buffer, buffer + size);
    jpeg_destroy_compress(&c);
    std::free(buffer);
    return bytes;
}

TEST(JpegReferenceTest, CmykAndYcckPicturesReadAsDjpegReadsThem) {
    struct Case { const char* name; J_COLOR_SPACE space; bool adobeMarker; };
    const Case cases[] = {
        {"CMYK, Adobe", JCS_CMYK, true},
        {"YCCK, Adobe", JCS_YCCK, true},
        {"CMYK, no marker", JCS_CMYK, false},
    };
    std::string why;
    const std::string folder = CreatePrivateFolder("jpeg-reference", &why);
    ASSERT_FALSE(folder.empty()) << why;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> bytes = FourComponentJpeg(c.space, c.adobeMarker);
        const std::string file = folder + "picture.jpg";
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        const Pnm reference = Reference("djpeg", {"-pnm", file}, folder + "reference.ppm", true);
        ASSERT_EQ(reference.channels, 3u);
        Picture picture;
        std::string error;
        ASSERT_TRUE(picture.Decode(bytes, &error)) << error;
        ASSERT_EQ(picture.Width(), reference.width);
        ASSERT_EQ(picture.Height(), reference.height);
        EXPECT_EQ(LargestDifference(picture, reference), 0);
    }
    fs::remove_all(folder);
}

}  // namespace
}  // namespace orvix
