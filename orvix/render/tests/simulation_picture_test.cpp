/*
 * Checks how a simulated LED board is drawn, from window size down to single pixels, and how
 * scenario items become board images. The picture tests share one path: ComputeSimulationLayout
 * turns a geometry into a layout, BuildLedPicture paints a packed canvas through it, and the RGB
 * bytes are compared with what LedColour and the column and row mappings predict. Those helpers
 * serve as the reference there, so they are pinned to literal values in tests of their own.
 * UpdateLedPictureRows is in turn held to the result of a full build. The item tests need no
 * layout and call the counting, region fitting and rendering functions directly.
 */
#include "orvix/render/item_rendering.h"
#include "orvix/render/simulation_items.h"
#include "orvix/render/simulation_picture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <unistd.h>

#include "orvix/model/rich_text.h"
#include "orvix/render/image_format.h"
#include "platform/picture.h"

namespace orvix {
namespace {

// One zoom value serves both axes here, although the layout may later lower them separately.
SimulationGeometry Geometry(int w, int h, int mw, int mh, int zoom, bool grid) {
    SimulationGeometry g;
    g.boardWidth = w;
    g.boardHeight = h;
    g.moduleWidth = mw;
    g.moduleHeight = mh;
    g.zoomX = g.zoomY = zoom;
    g.grid = grid;
    return g;
}

// With the grid on, a side grows by one line between neighbouring modules: 192 / 32 = 6 modules
// give 192 + 6 - 1 = 197 columns. The default window is the picture times the zoom plus 10, so 197
// * 3 + 10 = 601. The title keeps the board size without grid lines, followed by the module counts
// and the zoom actually used.
TEST(SimulationLayout, SizesAndTitleOfTheBoardsTheWindowShows) {
    struct Case {
        SimulationGeometry g;
        int screen;
        int pictureW, pictureH, defaultW, defaultH, zoom;
        const char* title;
    } cases[] = {
        {Geometry(192, 64, 32, 16, 3, true), 1920, 197, 67, 601, 211, 3, "192 x 64(6, 4)-300%"},
        {Geometry(192, 64, 32, 16, 3, false), 1920, 192, 64, 586, 202, 3, "192 x 64(6, 4)-300%"},
        {Geometry(256, 64, 16, 16, 1, false), 1920, 256, 64, 266, 74, 1, "256 x 64(16, 4)-100%"},
        // Wider than the screen: zoom 1 in a window of half the board.
        {Geometry(2000, 64, 32, 16, 3, true), 1920, 2061, 67, 1010, 42, 1, "2000 x 64(62, 4)-100%"},
        // Zero sizes and modules are brought into range before anything is made.
        {Geometry(0, 0, 0, 0, 0, true), 1920, 1, 1, 11, 11, 1, "1 x 1(1, 1)-100%"},
        {Geometry(64, 32, 0, 100, 2, true), 1920, 127, 32, 264, 74, 2, "64 x 32(64, 1)-200%"},
        // Beyond the 16-bit fields.
        {Geometry(70000, 20, 16, 16, 1, false), 100000, 32767, 20, 32777, 30, 1, "32767 x 20(2047, 1)-100%"},
        // Too many pixels at zoom 4: zoom 2.
        {Geometry(4096, 1024, 16, 16, 4, false), 100000, 4096, 1024, 2 * 4096 + 10, 2 * 1024 + 10, 2,
         "4096 x 1024(256, 64)-200%"},
        // A zoom that would make the picture too large is lowered.
        {Geometry(4096, 16, 16, 16, 32, false), 100000, 4096, 16, 7 * 4096 + 10, 32 * 16 + 10, 7,
         "4096 x 16(256, 1)-700%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const SimulationLayout l = ComputeSimulationLayout(c.g, c.screen);
        EXPECT_EQ(l.pictureWidth, c.pictureW);
        EXPECT_EQ(l.pictureHeight, c.pictureH);
        EXPECT_EQ(l.defaultWidth, c.defaultW);
        EXPECT_EQ(l.defaultHeight, c.defaultH);
        // Only the horizontal zoom is compared directly; the vertical one shows through
        // defaultHeight. In the last case the width drops to zoom 7 while the height still comes
        // from 32 * 16 + 10, so the two may differ.
        EXPECT_EQ(l.geometry.zoomX, c.zoom);
        EXPECT_EQ(l.title, c.title);
    }
}

TEST(SimulationLayout, GridLinesFollowModulesFromTheLeftAndFromTheBottom) {
    const SimulationLayout l = ComputeSimulationLayout(Geometry(192, 64, 32, 16, 3, true), 1920);
    EXPECT_EQ(LedPictureColumn(l, 0), 0);
    EXPECT_EQ(LedPictureColumn(l, 31), 31);
    EXPECT_EQ(LedPictureColumn(l, 32), 33);  // picture column 32 is a grid line
    // Five grid lines lie to the left of the last LED, 191 / 32 = 5, hence 191 + 5 = 196, the last
    // of the 197 picture columns.
    EXPECT_EQ(LedPictureColumn(l, 191), 196);
    EXPECT_EQ(LedPictureRow(l, 0), 0);
    EXPECT_EQ(LedPictureRow(l, 15), 15);
    EXPECT_EQ(LedPictureRow(l, 16), 17);
    EXPECT_EQ(LedPictureRow(l, 63), 66);
    // Valid columns run from 0 to 191; one past the end gives -1, so callers must test the result
    // before using it as an index.
    EXPECT_EQ(LedPictureColumn(l, 192), -1);

    // A height that is not a multiple of the module height: the modules are
    // counted from the bottom, so the partial module is at the top.
    const SimulationLayout odd = ComputeSimulationLayout(Geometry(32, 20, 16, 16, 1, true), 1920);
    EXPECT_EQ(odd.pictureHeight, 20);  // 20 + 20 / 16 - 1
    EXPECT_EQ(LedPictureRow(odd, 19), 19);
    EXPECT_EQ(LedPictureRow(odd, 4), 4);
    // Row 3 is 16 rows above the bottom row, a full module, so one grid line lies below it: 19 -
    // 16 - 1 = 2. Picture row 3 is that line.
    EXPECT_EQ(LedPictureRow(odd, 3), 2);  // row 3 of the canvas sits above the grid line
    // The height formula leaves no extra row for the line above a partial module, so the top LED
    // row is pushed out: 19 - 19 - 1 = -1.
    EXPECT_EQ(LedPictureRow(odd, 0), -1);
}

// A Mono board shows one picture everywhere: the text entry's preview
// lights a dot in the LED colour exactly where the board data's packer sets
// its bit and the simulation paints that bit.
TEST(SimulationColours, MonoPreviewLightsWhatTheBoardDataPackAndTheSimulationPaints) {
    // 0x7F and 0x80 sit on either side of a channel's top bit, the bit that decides whether a Mono
    // dot is lit.
    const uint8_t levels[] = {0x00, 0x7F, 0x80, 0xFF};
    for (uint32_t first : {0x0000FFu, 0x00FF00u, 0xFFFFFFu})
        for (uint8_t r : levels)
            for (uint8_t g : levels)
                for (uint8_t b : levels) {
                    const LedRgb led = LedColour(IMAGE_FORMAT_MONO, PackColour(IMAGE_FORMAT_MONO, r, g, b), first, 0x00FF00);
                    const Rgb shown = PreviewPixel({r, g, b}, IMAGE_FORMAT_MONO, first, 0x00FF00);
                    EXPECT_EQ((Rgb{led.r, led.g, led.b}), shown) << int(r) << "," << int(g) << "," << int(b);
                }
}

TEST(SimulationColours, EachFormatPaintsItsLedColour) {
    // Packed LED colours hold red in the lowest byte, while the LedRgb values in the table list
    // red first.
    const uint32_t red = 0x0000FF, green = 0x00FF00, blue = 0xFF0000, white = 0xFFFFFF;
    struct Case {
        uint16_t format;
        uint32_t p, first, second;
        LedRgb colour;
    } cases[] = {
        {IMAGE_FORMAT_MONO, 1, red, green, {0xFF, 0, 0}},
        {IMAGE_FORMAT_MONO, 2, red, green, {0, 0, 0}},
        {IMAGE_FORMAT_RGY, 1, red, green, {0xFF, 0, 0}},
        {IMAGE_FORMAT_RGY, 2, red, green, {0, 0xFF, 0}},
        {IMAGE_FORMAT_RGY, 3, red, green, {0xFF, 0xFF, 0}},  // yellow
        {IMAGE_FORMAT_RGY, 3, red, white, {0xFF, 0x20, 0xE0}},
        {IMAGE_FORMAT_RGY, 3, green, white, {0x20, 0xFF, 0xE0}},
        {IMAGE_FORMAT_RGY, 3, blue, white, {0x20, 0x20, 0xE0}},
        {IMAGE_FORMAT_RGY, 3, 0x00FFFF, white, {0xFF, 0xFF, 0xFF}},  // the OR rule
        {IMAGE_FORMAT_RGY, 2, red, white, {0xFF, 0xFF, 0xFF}},
        {IMAGE_FORMAT_RGB8, 5, red, green, {0xFF, 0, 0xFF}},
        {IMAGE_FORMAT_FULL_COLOR, 0xE0, red, green, {0xE0, 0, 0}},
        {IMAGE_FORMAT_FULL_COLOR, 0x1C, red, green, {0, 0xE0, 0}},
        {IMAGE_FORMAT_FULL_COLOR, 0x03, red, green, {0, 0, 0xC0}},
        {IMAGE_FORMAT_RG256, 0xF0, red, green, {0xF0, 0, 0}},
        {IMAGE_FORMAT_RG256, 0x0F, red, green, {0, 0xF0, 0}},
        {IMAGE_FORMAT_GRAY, 0x0A, red, green, {0xA0, 0xA0, 0xA0}},
        {IMAGE_FORMAT_GRAY6, 0x3F, red, green, {0xFC, 0xFC, 0xFC}},
        {IMAGE_FORMAT_HIGH_FULL_COLOR, 0xF800, red, green, {0xF8, 0, 0}},
        {IMAGE_FORMAT_HIGH_FULL_COLOR, 0x07E0, red, green, {0, 0xFC, 0}},
        {IMAGE_FORMAT_HIGH_FULL_COLOR, 0x001F, red, green, {0, 0, 0xF8}},
        {IMAGE_FORMAT_FULL_COLOR24, 0x3F0000, red, green, {0xFC, 0, 0}},
        {IMAGE_FORMAT_FULL_COLOR24, 0x003F00, red, green, {0, 0xFC, 0}},
        {IMAGE_FORMAT_FULL_COLOR24, 0x00003F, red, green, {0, 0, 0xFC}},
        {3, 0xFF, red, green, {0, 0, 0}},  // unknown format: black
    };
    // Narrow channels are shifted up with zeros below, not stretched to the full range: grey 0x0A
    // becomes 0xA0, and a full six-bit channel 0x3F becomes 0xFC rather than 0xFF. In RGY, bit 0
    // is the first LED and bit 1 the second. Value 3 lights both, and a white second LED beside
    // pure red, green or blue gives a fixed mixture instead of the plain OR.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format << " value " << c.p);
        EXPECT_EQ(LedColour(c.format, c.p, c.first, c.second), c.colour);
    }
    // The colour of the grid lines depends on the pixel format. The white of FULL_COLOR24 is what
    // the magnified board test looks for.
    EXPECT_EQ(GridColour(IMAGE_FORMAT_RGY), (LedRgb{0x20, 0x20, 0x20}));
    EXPECT_EQ(GridColour(IMAGE_FORMAT_FULL_COLOR24), (LedRgb{0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(GridColour(12), (LedRgb{0, 0, 0}));
}

TEST(SimulationPicture, LedBlocksAndGridLinesOfAMagnifiedBoard) {
    // 8 x 4 board of 4 x 2 modules at zoom 3 with the grid, FullColor24Bit:
    // the pixel at (x, y) has red = x, green = y.
    const SimulationLayout l = ComputeSimulationLayout(Geometry(8, 4, 4, 2, 3, true), 1920);
    // Two modules each way add one line each: 8 + 2 - 1 = 9 columns and 4 + 2 - 1 = 5 rows, which
    // zoom 3 turns into 27 x 15 pixels.
    ASSERT_EQ(l.pictureWidth, 9);
    ASSERT_EQ(l.pictureHeight, 5);
    std::vector<uint8_t> canvas(8 * 4 * 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
            // The steps of 32 and 64 survive the cut to six bits a channel, so each LED has a
            // colour of its own and a shifted or swapped block fails the comparison. The largest
            // values, 7 * 32 = 224 and 3 * 64 = 192, still fit a byte.
            const uint32_t v = PackColour(IMAGE_FORMAT_FULL_COLOR24, uint8_t(x * 32), uint8_t(y * 64), 0x80);
            // A canvas pixel is stored lowest byte first, and rows follow each other without
            // padding.
            for (int b = 0; b < 4; ++b) canvas[size_t((y * 8 + x) * 4 + b)] = uint8_t(v >> (8 * b));
        }
    LedPictureInput in;
    in.canvas = canvas.data();
    in.canvasWidth = 8;
    in.canvasHeight = 4;
    in.format = IMAGE_FORMAT_FULL_COLOR24;
    std::vector<uint8_t> out;
    ASSERT_TRUE(BuildLedPicture(l, in, out));
    const int W = 27, H = 15;
    ASSERT_EQ(out.size(), size_t(W * H * 3));
    // Captures the output by reference, so it reads whichever picture was built last. It assumes
    // 27 x 15 pixels of three bytes with unpadded rows, and must not be called while the output is
    // empty.
    auto at = [&](int x, int y) {
        const uint8_t* p = &out[size_t((y * W + x) * 3)];
        return LedRgb{p[0], p[1], p[2]};
    };
    const LedRgb white{0xFF, 0xFF, 0xFF};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
            const uint32_t v = PackColour(IMAGE_FORMAT_FULL_COLOR24, uint8_t(x * 32), uint8_t(y * 64), 0x80);
            const LedRgb want = LedColour(IMAGE_FORMAT_FULL_COLOR24, v, 0, 0);
            // Each full module before an LED adds one grid line, and the zoom is applied after
            // that: LED column 5 is picture column 5 + 1 = 6 and starts at pixel 18. Counting rows
            // from the top is valid here only because the height is a whole number of modules.
            const int px = (x + x / 4) * 3, py = (y + y / 2) * 3;
            for (int dy = 0; dy < 3; ++dy)
                for (int dx = 0; dx < 3; ++dx) ASSERT_EQ(at(px + dx, py + dy), want) << x << "," << y;
        }
    // Grid lines are magnified like LEDs: picture column 4 covers pixels 12 to 14 over the full
    // height, crossing the horizontal line as well.
    for (int y = 0; y < H; ++y)
        for (int dx = 0; dx < 3; ++dx) EXPECT_EQ(at(12 + dx, y), white);  // column 4 of the picture
    for (int x = 0; x < W; ++x)
        for (int dy = 0; dy < 3; ++dy) EXPECT_EQ(at(x, 6 + dy), white);   // row 2 of the picture

    // A canvas smaller than the board leaves the missing LEDs black.
    in.canvasWidth = 2;
    in.canvasHeight = 1;
    std::vector<uint8_t> small(2 * 4, 0xFF);
    in.canvas = small.data();
    ASSERT_TRUE(BuildLedPicture(l, in, out));
    // Pixel (21, 12) is picture column 7 and row 4, which is LED (6, 3), well outside the 2 x 1
    // canvas.
    EXPECT_EQ(at(3 * 7, 3 * 4), (LedRgb{0, 0, 0}));
    EXPECT_EQ(at(0, 0), (LedRgb{0xFC, 0xFC, 0xFC}));
    // A board too large to paint even at zoom 1 is refused, not allocated.
    const SimulationLayout huge = ComputeSimulationLayout(Geometry(32767, 32767, 16, 16, 1, false), 100000);
    // The previous picture must not survive a refusal: the output still held 27 x 15 pixels and
    // has to come back empty.
    EXPECT_FALSE(BuildLedPicture(huge, in, out));
    EXPECT_TRUE(out.empty());
    // No canvas at all: black LEDs, the grid still drawn.
    in.canvas = nullptr;
    // The canvas size still says 2 x 1, so the null pointer alone must keep the pixels from being
    // read.
    ASSERT_TRUE(BuildLedPicture(l, in, out));
    EXPECT_EQ(at(0, 0), (LedRgb{0, 0, 0}));
    EXPECT_EQ(at(12, 0), white);
}

// The picture converts a row at a time, by table or by the format's own
// bits: every format gives each LED the colour LedColour gives its pixel.
TEST(SimulationPicture, EveryFormatGivesEachLedItsPixelsColour) {
    const uint16_t formats[] = {IMAGE_FORMAT_MONO,  IMAGE_FORMAT_RGY,   IMAGE_FORMAT_RGB8,
                                IMAGE_FORMAT_FULL_COLOR, IMAGE_FORMAT_RG256, IMAGE_FORMAT_GRAY,
                                IMAGE_FORMAT_GRAY6, IMAGE_FORMAT_HIGH_FULL_COLOR, IMAGE_FORMAT_FULL_COLOR24};
    const int w = 37, h = 4;
    // The width is deliberately not a multiple of the module: 37 + 37 / 8 - 1 = 40 picture
    // columns, while LED column 36 would land on 36 + 4 = 40, just outside.
    const SimulationLayout l = ComputeSimulationLayout(Geometry(w, h, 8, 2, 1, true), 1920);
    for (const uint16_t format : formats) {
        SCOPED_TRACE(testing::Message() << "format " << format);
        const int bpp = CanvasBytesPerPixel(format);
        std::vector<uint8_t> canvas(size_t(w * h * bpp));
        uint32_t state = 12345;
        // The generator restarts from the same state for each format, so a failure repeats
        // exactly. Bits 16 to 23 are taken because the low bits of such a generator have short
        // cycles. Random bytes also set bits that a format does not use, and the row conversion
        // must treat those as LedColour does.
        for (uint8_t& b : canvas) b = uint8_t((state = state * 1103515245u + 12345u) >> 16);
        LedPictureInput in;
        in.canvas = canvas.data();
        in.canvasWidth = w;
        in.canvasHeight = h;
        in.format = format;
        // Red with white reaches the special RGY mixture, which a plain OR of the two LEDs would
        // get wrong.
        in.firstLed = 0x0000FF;
        in.secondLed = 0xFFFFFF;
        std::vector<uint8_t> out;
        ASSERT_TRUE(BuildLedPicture(l, in, out));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint32_t v = 0;
                // Rebuilds the pixel value from its bytes, lowest first, independently of how the
                // picture code reads a row.
                for (int b = 0; b < bpp; ++b) v |= uint32_t(canvas[size_t((y * w + x) * bpp + b)]) << (8 * b);
                const int px = LedPictureColumn(l, x), py = LedPictureRow(l, y);
                if (px < 0 || py < 0) continue;  // cut off by the grid
                const uint8_t* p = &out[size_t((py * l.pictureWidth + px) * 3)];
                ASSERT_EQ((LedRgb{p[0], p[1], p[2]}), LedColour(format, v, in.firstLed, in.secondLed)) << x << "," << y;
            }
    }
}

TEST(SimulationPicture, JitterOnlyMovesColoursAroundAndIsReproducible) {
    const SimulationLayout l = ComputeSimulationLayout(Geometry(16, 8, 16, 8, 1, false), 1920);
    std::vector<uint8_t> canvas(16 * 8);
    // The board is 16 wide, so i % 16 is the column: the left half is red and the right half
    // green, with the edge between columns 7 and 8.
    for (size_t i = 0; i < canvas.size(); ++i) canvas[i] = (i % 16) < 8 ? 0xE0 : 0x1C;
    // The initialiser is positional, so it depends on the field order of LedPictureInput; the true
    // near the end switches the jitter on.
    LedPictureInput in{canvas.data(), 16, 8, IMAGE_FORMAT_FULL_COLOR, 0, 0, true, 7};
    std::vector<uint8_t> a, b;
    ASSERT_TRUE(BuildLedPicture(l, in, a));
    ASSERT_TRUE(BuildLedPicture(l, in, b));
    EXPECT_EQ(a, b);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            const uint8_t* p = &a[size_t((y * 16 + x) * 3)];
            // A pixel may take its colour from at most two columns away: column 5 reaches column
            // 7, still red, and column 10 reaches column 8, already green. Columns 6 to 9 may show
            // either.
            if (x <= 5) EXPECT_EQ(p[0], 0xE0);     // more than 2 away from the edge
            if (x >= 10) EXPECT_EQ(p[1], 0xE0);
            // Exactly one of the two colours must appear, so a blended, black or invented pixel
            // fails, even close to the edge.
            EXPECT_TRUE((p[0] == 0xE0) != (p[1] == 0xE0));
        }
}

// Converting only the rows a frame changed gives the picture a whole
// conversion gives, with and without the grid, in one- to four-byte formats;
// it reports the picture rows it wrote and refuses what it cannot update.
TEST(SimulationPicture, ChangedRowsGiveTheWholeConversion) {
    struct Case {
        int w, h, mw, mh, zoom;
        bool grid;
        uint16_t format;
        int first, last;
    };
    // The cases cover a range that crosses a grid line, a single row at the bottom, the whole
    // board without a grid, and a board with a partial module on top. Both ends of the range are
    // inclusive.
    const Case cases[] = {
        {8, 4, 4, 2, 3, true, IMAGE_FORMAT_FULL_COLOR24, 1, 2},
        {8, 4, 4, 2, 3, true, IMAGE_FORMAT_FULL_COLOR24, 3, 3},
        {12, 6, 4, 4, 2, false, IMAGE_FORMAT_HIGH_FULL_COLOR, 0, 5},
        {10, 5, 5, 2, 1, true, IMAGE_FORMAT_RGY, 2, 4},
    };
    for (const Case& c : cases) {
        const SimulationLayout l = ComputeSimulationLayout(Geometry(c.w, c.h, c.mw, c.mh, c.zoom, c.grid), 1920);
        const int bpp = CanvasBytesPerPixel(c.format);
        std::vector<uint8_t> before(size_t(c.w * c.h * bpp)), after;
        for (size_t i = 0; i < before.size(); ++i) before[i] = uint8_t(i * 7);
        after = before;
        // XOR with a nonzero constant changes each byte of these rows, while the rows outside the
        // range stay identical in both canvases.
        for (int y = c.first; y <= c.last; ++y)
            for (int b = 0; b < c.w * bpp; ++b) after[size_t(y * c.w * bpp + b)] ^= 0x5A;
        LedPictureInput in;
        in.canvas = before.data();
        in.canvasWidth = c.w;
        in.canvasHeight = c.h;
        in.format = c.format;
        std::vector<uint8_t> updated, whole;
        ASSERT_TRUE(BuildLedPicture(l, in, updated));
        in.canvas = after.data();
        int top = -1, height = -1;
        // Updates the picture of the old canvas in place, while the input already points at the
        // new one.
        ASSERT_TRUE(UpdateLedPictureRows(l, in, c.first, c.last, updated, top, height));
        ASSERT_TRUE(BuildLedPicture(l, in, whole));
        EXPECT_EQ(updated, whole) << c.w << "x" << c.h << " rows " << c.first << "-" << c.last;
        // The reported span is in magnified pixel rows and includes any grid line inside it. In
        // the first case, canvas rows 1 and 2 are picture rows 1 and 3, so top is 3 and height is
        // 9, three of those rows being the line.
        EXPECT_EQ(top, LedPictureRow(l, c.first) * c.zoom);
        EXPECT_EQ(top + height, (LedPictureRow(l, c.last) + 1) * c.zoom);
        // A picture of another size, or a shaking one, is made whole instead.
        std::vector<uint8_t> other(3);
        // A buffer of the wrong size is refused and left at its size, so the caller can fall back
        // to a full build.
        EXPECT_FALSE(UpdateLedPictureRows(l, in, c.first, c.last, other, top, height));
        EXPECT_EQ(other.size(), 3u);
        // The buffer has the right size this time, which leaves the jitter as the only reason to
        // refuse.
        in.jitter = true;
        EXPECT_FALSE(UpdateLedPictureRows(l, in, c.first, c.last, updated, top, height));
    }
}

ScenarioItem Item(uint16_t type) {
    ScenarioItem item;
    item.type = type;
    return item;
}

TEST(SimulationItems, CountTimedItemsAroundTheScenario) {
    EXPECT_EQ(CountTimedItems({}, 0), 0);
    const std::vector<ScenarioItem> pictures{Item(ITEM_COLOR), Item(ITEM_IMAGE), Item(ITEM_TAB)};
    EXPECT_EQ(CountTimedItems(pictures, 1), 0);
    std::vector<ScenarioItem> mixed{Item(ITEM_COLOR), Item(ITEM_EFFECT), Item(ITEM_WAIT), Item(ITEM_DDAY),
                                    Item(ITEM_TIME_SCHEDULE), Item(ITEM_ANNUAL_SCHEDULE), Item(ITEM_MOVIE)};
    // The starting index does not change the count, and one past the end of the list, such as 99,
    // is accepted.
    EXPECT_EQ(CountTimedItems(mixed, 0), 4);
    EXPECT_EQ(CountTimedItems(mixed, 5), 4);
    EXPECT_EQ(CountTimedItems(mixed, 99), 4);
    mixed.push_back(Item(0x1234));
    // One unknown type makes the whole count -1 rather than being skipped, so callers must tell -1
    // from a count of 0.
    EXPECT_EQ(CountTimedItems(mixed, 3), -1);
}

TEST(SimulationItems, RegionsAreFittedToTheBoard) {
    struct Case {
        ItemRegion in, out;
    } cases[] = {
        {{0, 0, 200, 80}, {0, 0, 192, 64}},
        {{300, 0, 32, 16}, {0, 0, 32, 16}},
        {{180, 60, 32, 16}, {180, 60, 12, 4}},
        {{10, 10, 0, 0}, {10, 10, 182, 54}},
        {{191, 63, 1, 1}, {191, 63, 1, 1}},
    };
    // A region sticking out is cut at the board's edge: from x = 180, width 32 becomes 192 - 180 =
    // 12. An origin beyond the board moves to 0 and keeps its size, and a zero size means the rest
    // of the board, 192 - 10 = 182.
    for (const Case& c : cases) {
        const ItemRegion r = FitRegionToBoard(c.in, 192, 64);
        EXPECT_EQ(r, c.out) << c.in.x << "," << c.in.y << " " << c.in.width << "x" << c.in.height;
    }
}

TEST(SimulationItems, ColourAndPictureItemsBecomeBoardPictures) {
    ScenarioItem colour = Item(ITEM_COLOR);
    colour.color = ItemColor::FromRgb(0xFF, 0, 0);
    BoardImage image;
    ItemRenderEnvironment env;
    env.regionWidth = 16;
    env.regionHeight = 8;
    ItemRenderResult made = RenderItem(colour, IMAGE_FORMAT_FULL_COLOR, 0, env, image);
    ASSERT_TRUE(made.made);
    EXPECT_EQ(image.header.width, 16);
    EXPECT_EQ(image.header.height, 8);
    // One byte a pixel: 16 * 8 = 128. Pure red keeps its top three bits, giving 0xE0.
    ASSERT_EQ(image.pixels.size(), 128u);
    for (uint8_t p : image.pixels) ASSERT_EQ(p, 0xE0);

    // Mono packs one bit a dot, as the board data do: red lights every dot,
    // a colour below every channel's top bit none.
    ASSERT_TRUE(RenderItem(colour, IMAGE_FORMAT_MONO, 0, env, image).made);
    EXPECT_EQ(image.header.format, IMAGE_FORMAT_MONO);
    // 16 dots at one bit each take 2 bytes a row, so 8 rows take 16 bytes.
    EXPECT_EQ(image.header.bytesPerRow, 2);
    ASSERT_EQ(image.pixels.size(), 16u);
    for (uint8_t p : image.pixels) ASSERT_EQ(p, 0xFF);
    ScenarioItem dim = colour;
    dim.color = ItemColor::FromRgb(0x7F, 0x7F, 0x7F);
    ASSERT_TRUE(RenderItem(dim, IMAGE_FORMAT_MONO, 0, env, image).made);
    for (uint8_t p : image.pixels) ASSERT_EQ(p, 0);
    // A format without a packing gives a zeroed block, never stale memory.
    ASSERT_TRUE(RenderItem(colour, 3, 0, env, image).made);
    EXPECT_EQ(image.header.format, 3);
    for (uint8_t p : image.pixels) ASSERT_EQ(p, 0);
    ScenarioItem text = Item(ITEM_TEXT);
    // RenderItem does not make text items; it reports this through made.
    EXPECT_FALSE(RenderItem(text, IMAGE_FORMAT_FULL_COLOR, 0, env, image).made);
    env.regionWidth = 0;
    EXPECT_FALSE(RenderItem(colour, IMAGE_FORMAT_FULL_COLOR, 0, env, image).made);
    env.regionWidth = 16;

    // A picture file, by a path written with backslashes.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("orvix_sim_items_" + std::to_string(::getpid()));
    // The process id in the folder name keeps test runs at the same time from sharing files.
    std::filesystem::create_directories(dir);
    Picture picture;
    ASSERT_TRUE(picture.Create(10, 4));
    // Green is the middle byte, so this colour reads the same whichever end red is stored at.
    picture.SetPixel(0, 0, 0x00FF00);
    ASSERT_TRUE(picture.SaveBmp((dir / "p.bmp").string()));
    ScenarioItem file = Item(ITEM_IMAGE);
    ImageFileEntry entry;
    entry.path = dir.string() + "\\p.bmp";
    entry.name = "p.bmp";
    file.images.push_back(entry);
    made = RenderItem(file, IMAGE_FORMAT_FULL_COLOR, 0, env, image);
    ASSERT_TRUE(made.made);
    // A picture item keeps the size of its file, 10 x 4, and is not stretched to the 16 x 8
    // region.
    EXPECT_EQ(image.header.width, 10);
    EXPECT_EQ(image.header.height, 4);
    EXPECT_EQ(image.pixels[0], 0x1C);
    EXPECT_EQ(image.pixels[1], 0);

    // The path still leads to the readable bitmap, so the refusal comes from the extension in the
    // name.
    file.images[0].name = "p.KIF";
    EXPECT_FALSE(RenderItem(file, IMAGE_FORMAT_FULL_COLOR, 0, env, image).made);
    // The name is put back first, so that the missing file is the only cause of the next failure.
    file.images[0].name = "p.bmp";
    file.images[0].path = dir.string() + "/missing.bmp";
    EXPECT_FALSE(RenderItem(file, IMAGE_FORMAT_FULL_COLOR, 0, env, image).made);
    // An image item with no entries must fail cleanly instead of reaching for a first entry.
    file.images.clear();
    EXPECT_FALSE(RenderItem(file, IMAGE_FORMAT_FULL_COLOR, 0, env, image).made);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace orvix
