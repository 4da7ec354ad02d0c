#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "orvix/render/effect_harness.h"

using namespace orvix;

namespace {

struct GoldenRow {
    uint16_t number;
    int geometry;
    std::vector<uint32_t> hashes;
};

const GoldenRow kGolden[] = {
#include "effect_move_golden.inc"
};

const GoldenRow kPictureGolden[] = {
#include "effect_picture_golden.inc"
};

std::string RunCommand(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    if (pclose(pipe) != 0) out = "FAILED:" + out;
    return out;
}

// Plays every row's effect at its geometry and compares each frame's hash.
size_t CheckGoldenRows(const GoldenRow* begin, const GoldenRow* end) {
    size_t rows = 0;
    for (const GoldenRow* row = begin; row != end; ++row) {
        std::string error;
        const std::vector<uint32_t> hashes =
            EffectFrameHashes(MoveGoldenSpec(row->geometry, row->number), &error);
        EXPECT_TRUE(error.empty()) << error;
        EXPECT_EQ(hashes.size(), row->hashes.size())
            << "effect " << row->number << " geometry " << row->geometry;
        for (size_t f = 0; f < std::min(hashes.size(), row->hashes.size()); ++f)
            EXPECT_EQ(hashes[f], row->hashes[f])
                << "effect " << row->number << " geometry " << row->geometry << " frame " << f;
        ++rows;
    }
    return rows;
}

}  // namespace

// Every frame of every move and scroll effect at three geometries, as the
// board shows it, against the recorded hashes.
TEST(EffectGolden, MoveAndScrollFrames) {
    EXPECT_EQ(CheckGoldenRows(std::begin(kGolden), std::end(kGolden)),
              std::size(kMoveGoldenEffects) * kMoveGoldenGeometries);
}

// The same for the wave, bounce, cylinder, mask, enlarge and reduce,
// rotation and burst effects.
TEST(EffectGolden, PictureEffectFrames) {
    EXPECT_EQ(CheckGoldenRows(std::begin(kPictureGolden), std::end(kPictureGolden)),
              PictureGoldenEffects().size() * kMoveGoldenGeometries);
}

TEST(EffectGolden, FrameHashIsTheStandardCrc32) {
    const char* check = "123456789";
    EXPECT_EQ(EffectCrc32(reinterpret_cast<const uint8_t*>(check), 9), 0xCBF43926u);
}

// The harness program as a user runs it: its PNG frames decode with Pillow
// to the colours the board shows, and its hashes are the library's.
TEST(EffectHarnessProgram, WritesFramesAsPngAndHashes) {
    const std::string tool = std::string(ORVIX_BINARY_DIR) + "/bin/orvix-effect-harness";
    if (!std::filesystem::exists(tool)) GTEST_SKIP() << "harness program not built";
    const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / ("effect_png_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string args = " --effect 3 --format 16 --board 9x4 --region 1,0,7,4 --source 5x3";
    ASSERT_EQ(RunCommand(tool + args + " --png " + dir.string()), "");
    EXPECT_TRUE(std::filesystem::exists(dir / "frame00003.png"));
    EXPECT_FALSE(std::filesystem::exists(dir / "frame00004.png"));

    // The last frame as Pillow reads it.
    const std::string script =
        "import sys\nfrom PIL import Image\n"
        "im=Image.open(sys.argv[1]); assert im.mode=='RGB', im.mode\n"
        "print(im.size[0], im.size[1], ''.join('%02x%02x%02x' % p for p in im.getdata()))\n";
    const std::filesystem::path py = dir / "read.py";
    FILE* f = std::fopen(py.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(script.c_str(), f);
    std::fclose(f);
    const std::string decoded =
        RunCommand("/usr/bin/python3 " + py.string() + " " + (dir / "frame00003.png").string());

    EffectHarnessSpec spec;
    spec.format = 16;
    spec.boardWidth = 9;
    spec.boardHeight = 4;
    spec.regionX = 1;
    spec.regionWidth = 7;
    spec.regionHeight = 4;
    spec.sourceWidth = 5;
    spec.sourceHeight = 3;
    spec.number = 3;
    std::string expected, hashes;
    uint32_t frames = 0;
    RunEffectHarness(spec, [&](const EffectContext& ctx, uint32_t frame) {
        char line[32];
        std::snprintf(line, sizeof line, "%u %08x\n", frame,
                      EffectCrc32(ctx.canvas.pixels.get(), ctx.canvas.size));
        hashes += line;
        ++frames;
        expected = "9 4 ";
        for (uint8_t b : CanvasToRgb(ctx.canvas, 16)) {
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02x", b);
            expected += hex;
        }
        expected += "\n";
    });
    EXPECT_EQ(frames, 4u);
    EXPECT_EQ(decoded, expected);
    EXPECT_EQ(RunCommand(tool + args + " --crc"), hashes);

    // Refused geometry: a clear message and a failing exit, no frames.
    EXPECT_EQ(RunCommand(tool + " --effect 1 --board 0x4 --crc 2>/dev/null").rfind("FAILED:", 0), 0u);
    std::filesystem::remove_all(dir);
}

// A picture file as the source: a PNG made by Pillow, played by the harness
// with effect 3 into a region of a black board; the last frame, read back by
// Pillow, shows the picture at the board's colour depth (6 bits a channel).
TEST(EffectHarnessProgram, PlaysAPictureFile) {
    const std::string tool = std::string(ORVIX_BINARY_DIR) + "/bin/orvix-effect-harness";
    if (!std::filesystem::exists(tool)) GTEST_SKIP() << "harness program not built";
    const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / ("effect_pic_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string script =
        "import sys\nfrom PIL import Image\n"
        "colour=lambda x,y: ((x*53+y*17)%256, (x*11+y*97)%256, (x*29+y*71+90)%256)\n"
        "if sys.argv[1]=='make':\n"
        "    im=Image.new('RGB',(6,3))\n"
        "    for y in range(3):\n"
        "        for x in range(6): im.putpixel((x,y),colour(x,y))\n"
        "    im.save(sys.argv[2]); sys.exit(0)\n"
        "im=Image.open(sys.argv[2]).convert('RGB'); assert im.size==(8,5), im.size\n"
        "q=lambda c: (c>>2)*255//63\n"
        "for y in range(5):\n"
        "    for x in range(8):\n"
        "        inside=1<=x<7 and 1<=y<4\n"
        "        want=tuple(q(c) for c in colour(x-1,y-1)) if inside else (0,0,0)\n"
        "        got=im.getpixel((x,y))\n"
        "        if got!=want: print('pixel',x,y,got,want); sys.exit(1)\n"
        "print('same')\n";
    const std::filesystem::path py = dir / "pic.py";
    FILE* f = std::fopen(py.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(script.c_str(), f);
    std::fclose(f);
    const std::string python = "/usr/bin/python3 " + py.string();
    ASSERT_EQ(RunCommand(python + " make " + (dir / "in.png").string()), "");
    ASSERT_EQ(RunCommand(tool + " --effect 3 --format 32 --board 8x5 --region 1,1,6,3 --board-seed 0"
                                " --picture " + (dir / "in.png").string() + " --png " + dir.string()),
              "");
    EXPECT_EQ(RunCommand(python + " check " + (dir / "frame00002.png").string()), "same\n");
    EXPECT_EQ(RunCommand(tool + " --effect 0 --picture " + (dir / "missing.png").string() +
                         " --crc 2>/dev/null").rfind("FAILED:", 0), 0u);
    std::filesystem::remove_all(dir);
}
