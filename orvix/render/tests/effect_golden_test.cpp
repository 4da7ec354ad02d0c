/*
 * Compares the frames of whole effect passes with CRC-32 hashes recorded in the included tables,
 * with a Python model and with what the harness program writes. In-process tests build a
 * specification, play it and hash the board at each frame. Program tests start the harness through
 * a shell, skip themselves when it is not built, and hold its output against the library's result
 * for the same pass. Files go to a directory named after the process id, so runs at the same time
 * do not mix.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "orvix/render/effect_harness.h"
#include "orvix/render/item_rendering.h"

using namespace orvix;

namespace {

// One recorded pass, with one hash a frame in playing order. The included tables fill the fields
// by position, so reordering them changes what the recorded rows mean.
struct GoldenRow {
    uint16_t number;
    int geometry;
    std::vector<uint32_t> hashes;
};

const GoldenRow kGolden[] = {
#include "effect_move_golden.inc"
};

const GoldenRow kTransitionGolden[] = {
#include "effect_transition_golden.inc"
};

const GoldenRow kPictureGolden[] = {
#include "effect_picture_golden.inc"
};

// Returns what the command printed on standard output, with FAILED: in front when it exits with an
// error. Comparing with an empty string therefore asks for success and silence together, and
// finding FAILED: at position 0 asks for a refusal. Error messages are not captured, which is why
// refusal checks send them to /dev/null.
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

}  // namespace

// Every row's frames, made again, against its recorded hashes; returns
// the rows checked.
template <typename Rows, typename SpecOf>
size_t CheckGoldenRows(const Rows& rows, SpecOf specOf) {
    // The count is returned because the loop passes trivially on a short table: callers compare it
    // with effects x geometries, so a missing row fails.
    size_t checked = 0;
    for (const GoldenRow& row : rows) {
        std::string error;
        const std::vector<uint32_t> hashes = EffectFrameHashes(specOf(row.geometry, row.number), &error);
        EXPECT_TRUE(error.empty()) << error;
        EXPECT_EQ(hashes.size(), row.hashes.size()) << "effect " << row.number << " geometry " << row.geometry;
        // The sizes were compared without stopping the test, so the loop keeps to the shorter list
        // and still reports the first frames that differ.
        for (size_t f = 0; f < std::min(hashes.size(), row.hashes.size()); ++f)
            EXPECT_EQ(hashes[f], row.hashes[f])
                << "effect " << row.number << " geometry " << row.geometry << " frame " << f;
        ++checked;
    }
    return checked;
}

// Every frame of every move and scroll effect at three geometries, as the
// board shows it, against the recorded hashes.
TEST(EffectGolden, MoveAndScrollFrames) {
    EXPECT_EQ(CheckGoldenRows(kGolden, MoveGoldenSpec), std::size(kMoveGoldenEffects) * kMoveGoldenGeometries);
}

// The transitions, fades, wait actions, fire and background actions and
// pan and zoom: every frame at three geometries against the recorded
// hashes.
TEST(EffectGolden, TransitionFrames) {
    EXPECT_EQ(CheckGoldenRows(kTransitionGolden, TransitionGoldenSpec),
              std::size(kTransitionGoldenEffects) * kTransitionGoldenGeometries);
}

// The same passes recomputed by an independent model (Python, written from
// the effects' descriptions): every frame and every delay agree.
TEST(EffectGolden, TransitionFramesAgreeWithTheModel) {
    const std::string tool = std::string(ORVIX_BINARY_DIR) + "/bin/orvix-effect-harness";
    if (!std::filesystem::exists(tool)) GTEST_SKIP() << "harness program not built";
    const std::string model =
        std::string(ORVIX_SOURCE_DIR) + "/orvix/render/tests/effect_transition_model.py";
    const std::filesystem::path dir =
        std::filesystem::path(::testing::TempDir()) / ("effect_model_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    // The program writes one file for each effect and geometry, named like 12-0.bin, and the loop
    // below builds the same names for the model.
    ASSERT_EQ(RunCommand(tool + " --golden-dump-all " + dir.string()), "");
    std::string files;
    size_t count = 0;
    for (uint16_t number : kTransitionGoldenEffects)
        for (int g = 0; g < kTransitionGoldenGeometries; ++g, ++count)
            files += " " + (dir / (std::to_string(number) + "-" + std::to_string(g) + ".bin")).string();
    const std::string verdicts = RunCommand("/usr/bin/python3 " + model + files);
    // With a start position of 0, rfind looks only at the beginning, so npos means that the model
    // ran without an error exit.
    EXPECT_EQ(verdicts.rfind("FAILED:", 0), std::string::npos) << verdicts;
    size_t same = 0;
    // The model's verdicts are counted by their text. A file it skipped or found different leaves
    // the total below the number of files handed over.
    for (size_t at = verdicts.find(": same "); at != std::string::npos; at = verdicts.find(": same ", at + 1)) ++same;
    EXPECT_EQ(same, count) << verdicts;
    std::filesystem::remove_all(dir);
}

// The same for the wave, bounce, cylinder, mask, enlarge and reduce,
// rotation and burst effects.
TEST(EffectGolden, PictureEffectFrames) {
    // The picture effects have their own table and list of numbers but share the geometries and
    // specification of the move effects.
    EXPECT_EQ(CheckGoldenRows(kPictureGolden, MoveGoldenSpec), PictureGoldenEffects().size() * kMoveGoldenGeometries);
}

TEST(EffectGolden, FrameHashIsTheStandardCrc32) {
    const char* check = "123456789";
    // This is the published check value of CRC-32 for these nine digits; another polynomial, bit
    // order or final inversion would give a different number.
    EXPECT_EQ(EffectCrc32(reinterpret_cast<const uint8_t*>(check), 9), 0xCBF43926u);
}

// The harness program as a user runs it: its PNG frames decode with Pillow
// to the colours the board shows, and its hashes are the library's.
TEST(EffectHarnessProgram, WritesFramesAsPngAndHashes) {
    const std::string tool = std::string(ORVIX_BINARY_DIR) + "/bin/orvix-effect-harness";
    if (!std::filesystem::exists(tool)) GTEST_SKIP() << "harness program not built";
    const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / ("effect_png_" + std::to_string(::getpid()));
    // Cleared first, because the test also asserts that a frame file does not exist and a leftover
    // would break that.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string args = " --effect 3 --format 16 --board 9x4 --region 1,0,7,4 --source 5x3";
    ASSERT_EQ(RunCommand(tool + args + " --png " + dir.string()), "");
    // Effect 3 makes one frame for each of the region's 4 rows, numbered from 0, so frame 3 is the
    // last and frame 4 must be missing.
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

    // Repeats the command line above field by field. regionY is not set, so its default has to be
    // the 0 given in --region 1,0,7,4.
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
        // The line has the form --crc prints, the frame number and eight hex digits, so the
        // collected text can be compared with the program's output as a whole.
        char line[32];
        std::snprintf(line, sizeof line, "%u %08x\n", frame,
                      EffectCrc32(ctx.canvas.pixels.get(), ctx.canvas.size));
        hashes += line;
        ++frames;
        // Started afresh at each frame, so after the pass it holds the last one, the frame read
        // back from the PNG. The size, the hex digits and the newline follow the script's print.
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
    // One script both makes and checks the picture, so the two sides share the colour formula. The
    // check drops each channel to 6 bits and spreads it over 0 to 255 again: 200 becomes 50, and
    // 50 x 255 / 63 gives 202.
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
    // The 6 x 3 region sits one pixel in from each edge of the 8 x 5 board, so the check also
    // finds a picture that is shifted or spills over.
    ASSERT_EQ(RunCommand(tool + " --effect 3 --format 32 --board 8x5 --region 1,1,6,3 --board-seed 0"
                                " --picture " + (dir / "in.png").string() + " --png " + dir.string()),
              "");
    // Three rows make frames 0 to 2. The script prints same only after all 40 pixels agree, so an
    // early exit cannot pass.
    EXPECT_EQ(RunCommand(python + " check " + (dir / "frame00002.png").string()), "same\n");
    EXPECT_EQ(RunCommand(tool + " --effect 0 --picture " + (dir / "missing.png").string() +
                         " --crc 2>/dev/null").rfind("FAILED:", 0), 0u);
    std::filesystem::remove_all(dir);
}

// The options that make every number run headless: the program's hashes
// equal the library's for the same pass, and a bad value is refused.
TEST(EffectHarnessProgram, PanZoomClockTilingAndPreviewOptions) {
    const std::string tool = std::string(ORVIX_BINARY_DIR) + "/bin/orvix-effect-harness";
    if (!std::filesystem::exists(tool)) GTEST_SKIP() << "harness program not built";
    // The pass the shared options in the loop below describe. No region is given on the command
    // line, so the program's own default has to be the whole 12 x 6 board set here.
    auto base = [](uint16_t number) {
        EffectHarnessSpec s;
        s.format = 16, s.boardWidth = 12, s.boardHeight = 6;
        s.regionWidth = 12, s.regionHeight = 6, s.sourceWidth = 20, s.sourceHeight = 9;
        s.number = number;
        return s;
    };
    // The options and the specification must describe the same pass; a change to one needs the
    // same change to the other.
    struct Case { std::string args; EffectHarnessSpec spec; };
    std::vector<Case> cases;
    {
        EffectHarnessSpec s = base(EFFECT_PAN_ZOOM);
        PanZoomPath p;
        // The end position is left at its default, which has to match the 0,0 passed to --pan-end.
        p.startX = 2, p.startY = 1, p.startWidth = 4, p.startHeight = 2;
        p.endWidth = 20, p.endHeight = 9, p.duration = 900;
        s.panZoom = p;
        cases.push_back({" --effect 8001 --pan-start 2,1,4,2 --pan-end 0,0,20,9 --duration 900", s});
    }
    {
        EffectHarnessSpec s = base(EFFECT_CLOCK);
        // The command line gives only the seconds, so the program has to arrive at these values
        // itself: 2 seconds at 100 ms a frame are 20 frames.
        s.clockStyle = 3, s.clockSeconds = 2, s.frames = 20, s.delay = 100;
        // Shared ownership keeps the image alive after this block ends, since the hook is copied
        // into the case list and called later.
        auto rendered = std::make_shared<BoardImage>();
        s.drawClock = [rendered](EffectContext& c) {
            // A fixed time takes the place of the machine's clock; without it the two renderings
            // could show different seconds and their hashes would not match.
            RenderClock(c, 16, [] { return WallTime{1700000000, 0}; }, *rendered);
        };
        cases.push_back({" --effect 7001 --clock-style 3 --clock-seconds 2 --clock-time 1700000000", s});
    }
    {
        EffectHarnessSpec s = base(EFFECT_REPEATED_ITEM);
        // The case's own options follow the shared ones, so its --source 5x4 has to override the
        // earlier 20x9.
        s.sourceWidth = 5, s.sourceHeight = 4, s.repeatLowByte = 3, s.frames = 2;
        cases.push_back({" --effect 10002 --source 5x4 --repeat 3 --frames 2", s});
    }
    {
        EffectHarnessSpec s = base(1003);
        s.preview = true, s.frames = 3, s.delay = 100;
        cases.push_back({" --effect 1003 --preview --frames 3 --delay 100", s});
    }
    for (const Case& c : cases) {
        std::string expected;
        uint32_t frames = 0;
        RunEffectHarness(c.spec, [&](const EffectContext& ctx, uint32_t frame) {
            char line[32];
            std::snprintf(line, sizeof line, "%u %08x\n", frame, EffectCrc32(ctx.canvas.pixels.get(), ctx.canvas.size));
            expected += line;
            ++frames;
        });
        // Guards the comparison below, which would prove little if the pass made no frame or just
        // one.
        EXPECT_GT(frames, 1u) << c.args;
        EXPECT_EQ(RunCommand(tool + " --format 16 --board 12x6 --source 20x9" + c.args + " --crc"), expected)
            << c.args;
    }
    // A start rectangle needs four numbers and gets three. The duration on the next line, 70000,
    // is beyond what 16 bits can hold.
    EXPECT_EQ(RunCommand(tool + " --effect 8001 --pan-start 1,2,3 --crc 2>/dev/null").rfind("FAILED:", 0), 0u);
    EXPECT_EQ(RunCommand(tool + " --effect 8001 --duration 70000 --crc 2>/dev/null").rfind("FAILED:", 0), 0u);
}

// A movie file (three frames of their own sizes, written by the Python
// peer) as the item of 10002: every frame is read from the file again, the
// pass lasts the movie's frames, and a damaged movie is refused.
TEST(EffectHarnessProgram, PlaysTheFramesOfAMovie) {
    const std::string tool = std::string(ORVIX_BINARY_DIR) + "/bin/orvix-effect-harness";
    if (!std::filesystem::exists(tool)) GTEST_SKIP() << "harness program not built";
    const std::filesystem::path dir =
        std::filesystem::path(::testing::TempDir()) / ("effect_movie_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string movie = (dir / "m.mov").string();
    // The three movie frames differ in size, and only the second is as large as the 10 x 5 board.
    ASSERT_EQ(RunCommand("/usr/bin/python3 '" + std::string(ORVIX_SOURCE_DIR) +
                         "/orvix/render/tests/item_peer.py' movie '" + movie + "' 10 5 40 8x4,10x5,6x3"),
              "");
    const std::string out = RunCommand(tool + " --effect 10002 --format 16 --board 10x5 --movie " + movie + " --crc");
    std::vector<std::string> hashes;
    for (size_t at = 0; at < out.size();) {
        const size_t end = out.find('\n', at);
        // Each line is a frame number, a space and a hash; the text between the space and the line
        // end is kept, so 0 1a2b3c4d gives 1a2b3c4d.
        hashes.push_back(out.substr(out.find(' ', at) + 1, end - out.find(' ', at) - 1));
        at = end + 1;
    }
    // No --frames option was given, so three lines mean that the pass took its length from the
    // movie. The test stops here on another count, because the lines below index the list.
    ASSERT_EQ(hashes.size(), 3u) << out;
    // Neighbouring frames must differ; a program that showed the first movie frame over and over
    // would pass the count but fail here.
    EXPECT_NE(hashes[0], hashes[1]);
    EXPECT_NE(hashes[1], hashes[2]);
    // Cuts the movie down to its first 40 bytes, after which the program must exit with an error
    // and not play what is left.
    std::filesystem::resize_file(movie, 40);
    EXPECT_EQ(RunCommand(tool + " --effect 10002 --movie " + movie + " --crc 2>/dev/null").rfind("FAILED:", 0), 0u);
    std::filesystem::remove_all(dir);
}

// An animated GIF (three frames, made by Pillow) as the picture of 10002
// with a repeat of 2: two passes of its three frames, tiled over the region.
TEST(EffectHarnessProgram, PlaysTheFramesOfAnAnimatedPicture) {
    const std::string tool = std::string(ORVIX_BINARY_DIR) + "/bin/orvix-effect-harness";
    if (!std::filesystem::exists(tool)) GTEST_SKIP() << "harness program not built";
    const std::filesystem::path dir =
        std::filesystem::path(::testing::TempDir()) / ("effect_gif_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string gif = (dir / "anim.gif").string();
    // The three pictures are plain red, green and blue, so tiling cannot make two of them look
    // alike and a hash identifies its picture.
    ASSERT_EQ(RunCommand("/usr/bin/python3 -c \"from PIL import Image; "
                         "fs=[Image.new('RGB',(4,3),c) for c in ((255,0,0),(0,255,0),(0,0,255))]; "
                         "fs[0].save('" + gif + "', save_all=True, append_images=fs[1:], duration=50)\""),
              "");
    const std::string out = RunCommand(tool + " --effect 10002 --format 32 --board 10x5 --repeat 2 --picture " +
                                       gif + " --crc");
    std::vector<std::string> hashes;
    for (size_t at = 0; at < out.size();) {
        const size_t end = out.find('\n', at);
        hashes.push_back(out.substr(out.find(' ', at) + 1, end - out.find(' ', at) - 1));
        at = end + 1;
    }
    // Three pictures played twice give six lines, and the length again comes from the file.
    ASSERT_EQ(hashes.size(), 6u) << out;
    EXPECT_NE(hashes[0], hashes[1]);
    EXPECT_NE(hashes[1], hashes[2]);
    // The second pass has to start over at the first picture and end on the third, so hash 3
    // equals hash 0 and hash 5 equals hash 2.
    EXPECT_EQ(hashes[0], hashes[3]);
    EXPECT_EQ(hashes[2], hashes[5]);
    std::filesystem::remove_all(dir);
}
