/*
 * Computes how large a simulated LED board is shown and turns its canvas into magnified RGB bytes.
 * ComputeSimulationLayout comes first: it clamps the geometry, and the later functions divide by
 * the module sides and size their buffers from its result. BuildLedPicture makes one colour per
 * LED and grid pixel, optionally shakes them, then magnifies; UpdateLedPictureRows redoes a range
 * of rows inside a buffer built that way. Both use LedRowConverter for the colours and MagnifyRow
 * for the zoom, so a rewritten row matches a freshly built one.
 */
#include "orvix/render/simulation_picture.h"

#include <algorithm>
#include <cstdio>

#include "orvix/render/effect_context.h"
#include "orvix/render/image_format.h"

namespace orvix {

namespace {

// A COLORREF holds red in its low byte, so 0x0000FF becomes {255, 0, 0}; the top byte is dropped.
LedRgb FromColorRef(uint32_t cr) { return {uint8_t(cr), uint8_t(cr >> 8), uint8_t(cr >> 16)}; }

int Clamp(int v, int lo, int hi) { return std::max(lo, std::min(v, hi)); }

// Picture size along one side: the LEDs plus one grid line between modules.
int PictureSide(int board, int module, bool grid) { return grid ? board + board / module - 1 : board; }

}  // namespace

SimulationLayout ComputeSimulationLayout(SimulationGeometry g, int screenWidth) {
    SimulationLayout layout;
    // The board sides are clamped before the module sides, whose upper bound they are. From here
    // on no module side is 0, which the divisions below and in the row and column functions need.
    g.boardWidth = Clamp(g.boardWidth, 1, kEffectMaxSide);
    g.boardHeight = Clamp(g.boardHeight, 1, kEffectMaxSide);
    g.moduleWidth = Clamp(g.moduleWidth, 1, g.boardWidth);
    g.moduleHeight = Clamp(g.moduleHeight, 1, g.boardHeight);
    g.zoomX = Clamp(g.zoomX, 1, kSimulationMaxZoom);
    g.zoomY = Clamp(g.zoomY, 1, kSimulationMaxZoom);

    // These sizes count LEDs and grid lines before zooming: 192 LEDs in modules of 16 with a grid
    // give 192 + 12 - 1 = 203.
    const int w = PictureSide(g.boardWidth, g.moduleWidth, g.grid);
    const int h = PictureSide(g.boardHeight, g.moduleHeight, g.grid);
    while (g.zoomX > 1 && int64_t(g.zoomX) * w > kSimulationMaxPictureSide) --g.zoomX;
    while (g.zoomY > 1 && int64_t(g.zoomY) * h > kSimulationMaxPictureSide) --g.zoomY;
    // Both zooms drop together, which keeps their proportion roughly, until the area fits or both
    // are 1. A board too large even at zoom 1 leaves the loop as it is and is refused later by
    // PictureFits.
    while ((g.zoomX > 1 || g.zoomY > 1) &&
           int64_t(g.zoomX) * w * g.zoomY * h > kSimulationMaxPicturePixels) {
        if (g.zoomX > 1) --g.zoomX;
        if (g.zoomY > 1) --g.zoomY;
    }

    // The unzoomed board width is compared, and a screen width of 0 or less skips this case. The
    // picture size stays that of the whole board; just the default window is halved.
    if (screenWidth > 0 && screenWidth < g.boardWidth) {
        g.zoomX = g.zoomY = 1;
        layout.defaultWidth = g.boardWidth / 2 + 10;
        layout.defaultHeight = g.boardHeight / 2 + 10;
    } else {
        layout.defaultWidth = g.zoomX * g.boardWidth + 10;
        layout.defaultHeight = g.zoomY * g.boardHeight + 10;
        // Grid lines are magnified like LEDs. With 192 LEDs, modules of 16 and zoom 3 the width is
        // 576 + 10 + 3 x 11 = 619, which is 3 x 203 + 10.
        if (g.grid) {
            layout.defaultWidth += g.zoomX * (g.boardWidth / g.moduleWidth - 1);
            layout.defaultHeight += g.zoomY * (g.boardHeight / g.moduleHeight - 1);
        }
    }
    layout.pictureWidth = w;
    layout.pictureHeight = h;

    char title[96];
    // The title is made after the zoom has been lowered, so it tells the zoom in use; the
    // percentage comes from the horizontal zoom.
    std::snprintf(title, sizeof title, "%d x %d(%d, %d)-%d%%", g.boardWidth, g.boardHeight,
                  g.boardWidth / g.moduleWidth, g.boardHeight / g.moduleHeight, g.zoomX * 100);
    layout.title = title;
    layout.geometry = g;
    return layout;
}

namespace {
// The two formats whose pixels are too wide for a table: each colour is its
// own bits, and a row of them is converted in one tight loop.
inline LedRgb HighFullColour(uint32_t p) {
    // The 5, 6 and 5 bits move to the top of their bytes and the low bits stay 0, so full white is
    // 248, 252, 248.
    return {uint8_t(((p >> 11) & 0x1F) << 3), uint8_t(((p >> 5) & 0x3F) << 2), uint8_t((p & 0x1F) << 3)};
}
// Each channel has the low six bits of its own byte, red in bits 16 to 21. A red of 0x20 becomes
// 0x80, and the largest value, 0x3F, becomes 0xFC.
inline LedRgb FullColour24(uint32_t p) {
    return {uint8_t(((p >> 16) & 0x3F) << 2), uint8_t(((p >> 8) & 0x3F) << 2), uint8_t((p & 0x3F) << 2)};
}
}  // namespace

LedRgb LedColour(uint16_t format, uint32_t p, uint32_t firstLed, uint32_t secondLed) {
    switch (format) {
    case IMAGE_FORMAT_MONO:
        return (p & 1) ? FromColorRef(firstLed) : LedRgb{};
    case IMAGE_FORMAT_RGY: {
        // Both LEDs must be lit for this case. The masks ignore the COLORREF's top byte, and a
        // first LED of some other colour falls through to the ordinary mix below.
        if ((p & 3) == 3 && (secondLed & 0xFFFFFF) == 0xFFFFFF) {
            // A white second LED would wash yellow out to white: the old
            // boards' fixed mixes stand for it.
            switch (firstLed & 0xFFFFFF) {
            case 0x0000FF: return {0xFF, 0x20, 0xE0};
            case 0x00FF00: return {0x20, 0xFF, 0xE0};
            case 0xFF0000: return {0x20, 0x20, 0xE0};
            default: break;
            }
        }
        // The colours of the lit LEDs are joined channel by channel with OR, which cannot overflow
        // as a sum could: red with green gives 255, 255, 0.
        LedRgb c;
        if (p & 1) c = FromColorRef(firstLed);
        if (p & 2) {
            const LedRgb s = FromColorRef(secondLed);
            c.r |= s.r;
            c.g |= s.g;
            c.b |= s.b;
        }
        return c;
    }
    case IMAGE_FORMAT_RGB8:
        // Bits 0, 1 and 2 switch red, green and blue fully on, so 5 is magenta.
        return {uint8_t((p & 1) ? 0xFF : 0), uint8_t((p & 2) ? 0xFF : 0), uint8_t((p & 4) ? 0xFF : 0)};
    case IMAGE_FORMAT_FULL_COLOR:
        // Three bits of red, three of green and two of blue are moved to the top of their
        // channels: 0xFF gives 0xE0, 0xE0, 0xC0.
        return {uint8_t(p & 0xE0), uint8_t((p & 0x1C) << 3), uint8_t((p & 0x03) << 6)};
    case IMAGE_FORMAT_RG256:
        // The high nibble is red and the low one green; 0x88 gives 0x80, 0x80, 0.
        return {uint8_t(p & 0xF0), uint8_t((p & 0x0F) << 4), 0};
    case IMAGE_FORMAT_GRAY: {
        // Sixteen levels in steps of 16, so the brightest, 15, shows as 240.
        const uint8_t v = uint8_t((p & 0x0F) << 4);
        return {v, v, v};
    }
    case IMAGE_FORMAT_GRAY6: {
        const uint8_t v = uint8_t((p & 0x3F) << 2);
        return {v, v, v};
    }
    case IMAGE_FORMAT_HIGH_FULL_COLOR:
        return HighFullColour(p);
    case IMAGE_FORMAT_FULL_COLOR24:
        return FullColour24(p);
    default:
        return {};
    }
}

// Formats whose LEDs are just on or off get dark grey lines, the other known formats white ones,
// and an unknown format black.
LedRgb GridColour(uint16_t format) {
    switch (format) {
    case IMAGE_FORMAT_MONO:
    case IMAGE_FORMAT_RGY:
    case IMAGE_FORMAT_RGB8:
        return {0x20, 0x20, 0x20};
    default:
        return IsKnownImageFormat(format) ? LedRgb{0xFF, 0xFF, 0xFF} : LedRgb{};
    }
}

int LedPictureColumn(const SimulationLayout& layout, int x) {
    const SimulationGeometry& g = layout.geometry;
    if (x < 0 || x >= g.boardWidth) return -1;
    // One grid column is added for each full module to the left. With modules of 16, column 15
    // stays at 15 and column 16 goes to 17, leaving 16 for the line.
    const int px = g.grid ? x + x / g.moduleWidth : x;
    // A board that is not a whole number of modules can lose its last column: 20 LEDs in modules
    // of 16 make a picture 20 wide, and column 19 would land at 20.
    return px < layout.pictureWidth ? px : -1;
}

int LedPictureRow(const SimulationLayout& layout, int y) {
    const SimulationGeometry& g = layout.geometry;
    if (y < 0 || y >= g.boardHeight) return -1;
    if (!g.grid) return y;
    // Counting from the bottom puts an incomplete module at the top. On a board 64 high with
    // modules of 16 the picture is 67 high: row 48 goes to 51 and row 47 to 49, leaving 50 for the
    // line.
    const int fromBottom = g.boardHeight - 1 - y;
    const int py = layout.pictureHeight - 1 - (fromBottom + fromBottom / g.moduleHeight);
    return py >= 0 ? py : -1;
}

namespace {

// The product is taken in 64 bits because four int factors could overflow. Passing this check also
// means that sides and zooms are positive, which the buffer sizes and MagnifyRow rely on.
bool PictureFits(const SimulationLayout& layout) {
    const SimulationGeometry& g = layout.geometry;
    const int pw = layout.pictureWidth, ph = layout.pictureHeight;
    return pw > 0 && ph > 0 && g.zoomX > 0 && g.zoomY > 0 &&
           int64_t(pw) * g.zoomX * ph * g.zoomY <= kSimulationMaxPicturePixels;
}

// Turns canvas rows into rows of LED colours (grid columns untouched).
class LedRowConverter {
public:
    // Everything that is the same for each row is worked out once here. The object keeps
    // references to the layout and the input, so both must outlive it. A missing canvas or an
    // unknown format leaves m_haveCanvas false, and then Row writes dark LEDs.
    LedRowConverter(const SimulationLayout& layout, const LedPictureInput& in) : m_layout(layout), m_in(in) {
        const SimulationGeometry& g = layout.geometry;
        m_bpp = CanvasBytesPerPixel(in.format);
        const bool known = IsKnownImageFormat(in.format) && (m_bpp == 1 || m_bpp == 2 || m_bpp == 4);
        m_haveCanvas = known && in.canvas && in.canvasWidth > 0 && in.canvasHeight > 0;
        // A one-byte canvas has 256 possible values, so the colour rule runs once per value
        // instead of once per LED.
        if (m_haveCanvas && m_bpp == 1)
            for (uint32_t v = 0; v < 256; ++v) m_lut[v] = LedColour(in.format, v, in.firstLed, in.secondLed);
        m_column.resize(size_t(g.boardWidth));
        for (int x = 0; x < g.boardWidth; ++x) m_column[size_t(x)] = LedPictureColumn(layout, x);
        // A negative width is taken as 0, since converting it to size_t would give a huge row
        // size.
        m_rowBytes = size_t(std::max(in.canvasWidth, 0)) * m_bpp;
    }

    // Writes one canvas row to dst, which must hold pictureWidth colours. Grid columns are
    // skipped, so the caller fills them beforehand. y must not be negative.
    void Row(int y, LedRgb* dst) const {
        const int boardWidth = m_layout.geometry.boardWidth;
        // LEDs the canvas does not cover stay dark.
        const bool rowInCanvas = m_haveCanvas && y < m_in.canvasHeight;
        const uint8_t* src = rowInCanvas ? m_in.canvas + m_rowBytes * y : nullptr;
        const int covered = src ? std::min(boardWidth, m_in.canvasWidth) : 0;
        for (int x = covered; x < boardWidth; ++x)
            if (const int px = m_column[size_t(x)]; px >= 0) dst[px] = LedRgb{};
        if (covered <= 0) return;
        // The format is chosen once per row, so the pixel loop gets a fixed converter and does not
        // branch on the format.
        if (m_bpp == 1) {
            Convert<1>(src, covered, dst, [this](uint32_t v) { return m_lut[v]; });
        } else if (m_bpp == 2 && m_in.format == IMAGE_FORMAT_HIGH_FULL_COLOR) {
            Convert<2>(src, covered, dst, HighFullColour);
        } else if (m_bpp == 4 && m_in.format == IMAGE_FORMAT_FULL_COLOR24) {
            Convert<4>(src, covered, dst, FullColour24);
        } else {
            auto colour = [this](uint32_t v) { return LedColour(m_in.format, v, m_in.firstLed, m_in.secondLed); };
            if (m_bpp == 2) Convert<2>(src, covered, dst, colour);
            else Convert<4>(src, covered, dst, colour);
        }
    }

private:
    // The first `count` canvas pixels of a row, little-endian, to their LEDs.
    template <int Bpp, class Colour>
    void Convert(const uint8_t* src, int count, LedRgb* dst, Colour colour) const {
        const int* column = m_column.data();
        for (int x = 0; x < count; ++x, src += Bpp) {
            const int px = column[x];
            if (px < 0) continue;
            // The value is put together byte by byte, so neither the host's byte order nor the
            // alignment of the canvas matters.
            uint32_t v = src[0];
            if constexpr (Bpp >= 2) v |= uint32_t(src[1]) << 8;
            if constexpr (Bpp == 4) v |= uint32_t(src[2]) << 16 | uint32_t(src[3]) << 24;
            dst[px] = colour(v);
        }
    }

    const SimulationLayout& m_layout;
    const LedPictureInput& m_in;
    int m_bpp = 1;
    bool m_haveCanvas = false;
    LedRgb m_lut[256];
    std::vector<int> m_column;
    size_t m_rowBytes = 0;
};

// One row of LED colours as zoomY rows of zoomX-wide pixels from `o` on.
void MagnifyRow(const LedRgb* row, int pw, const SimulationGeometry& g, uint8_t* o) {
    const size_t outRowBytes = size_t(pw) * g.zoomX * 3;
    uint8_t* first = o;
    for (int x = 0; x < pw; ++x)
        for (int z = 0; z < g.zoomX; ++z) {
            *o++ = row[x].r;
            *o++ = row[x].g;
            *o++ = row[x].b;
        }
    // The first output row is complete here; the other zoomY - 1 are copies of it.
    for (int z = 1; z < g.zoomY; ++z) {
        std::copy(first, first + outRowBytes, o);
        o += outRowBytes;
    }
}

}  // namespace

bool BuildLedPicture(const SimulationLayout& layout, const LedPictureInput& in, std::vector<uint8_t>& out) {
    const SimulationGeometry& g = layout.geometry;
    const int pw = layout.pictureWidth, ph = layout.pictureHeight;
    if (!PictureFits(layout)) {
        out.clear();
        return false;
    }
    // One colour per LED and grid pixel first, then magnified.
    std::vector<LedRgb> pic(size_t(pw) * ph, g.grid ? GridColour(in.format) : LedRgb{});
    const LedRowConverter rows(layout, in);
    // Picture rows that no LED row maps to keep the grid colour they were filled with.
    for (int y = 0; y < g.boardHeight; ++y) {
        const int py = LedPictureRow(layout, y);
        if (py >= 0) rows.Row(y, pic.data() + size_t(py) * pw);
    }

    if (in.jitter) {
        // Every pixel takes the colour of a neighbour at most 2 pixels away.
        std::vector<LedRgb> shaken(pic.size());
        // A seed of 0 is replaced by 1, so both give the same picture; equal seeds repeat the same
        // shake.
        uint32_t state = in.jitterSeed ? in.jitterSeed : 1;
        auto next = [&] {
            // Unsigned arithmetic wraps at 32 bits, as this generator needs. Bits 16 to 30 are
            // returned, because the low bits of such a generator repeat after short periods.
            state = state * 1103515245u + 12345u;
            return int((state >> 16) & 0x7FFF);
        };
        for (int y = 0; y < ph; ++y)
            for (int x = 0; x < pw; ++x) {
                // The remainder 0 to 4 less 2 gives -2 to 2, and the clamp keeps the source inside
                // the picture. Grid pixels are moved like LEDs.
                const int sx = Clamp(x + next() % 5 - 2, 0, pw - 1);
                const int sy = Clamp(y + next() % 5 - 2, 0, ph - 1);
                shaken[size_t(y) * pw + x] = pic[size_t(sy) * pw + sx];
            }
        // The shaken copy is separate so that each pixel reads an unshaken neighbour.
        pic.swap(shaken);
    }

    const size_t outW = size_t(pw) * g.zoomX, outH = size_t(ph) * g.zoomY;
    out.resize(outW * outH * 3);
    for (int y = 0; y < ph; ++y) MagnifyRow(pic.data() + size_t(y) * pw, pw, g, out.data() + size_t(y) * g.zoomY * outW * 3);
    return true;
}

bool UpdateLedPictureRows(const SimulationLayout& layout, const LedPictureInput& in, int firstRow, int lastRow,
                          std::vector<uint8_t>& out, int& top, int& height) {
    const SimulationGeometry& g = layout.geometry;
    const int pw = layout.pictureWidth;
    // Cleared before the checks, so a false return reports no rows.
    top = height = 0;
    if (!PictureFits(layout) || in.jitter) return false;
    const size_t outRowBytes = size_t(pw) * g.zoomX * 3;
    // The buffer is known by its size alone, so the caller must pass the layout the picture was
    // built with.
    if (out.size() != outRowBytes * size_t(layout.pictureHeight) * g.zoomY) return false;
    // Rows outside the board are cut off. If none remain, the loop does nothing and the result is
    // true with a height of 0.
    firstRow = std::max(firstRow, 0);
    lastRow = std::min(lastRow, g.boardHeight - 1);
    const LedRowConverter rows(layout, in);
    std::vector<LedRgb> row(static_cast<size_t>(pw));
    int lowest = -1, highest = -1;
    for (int y = firstRow; y <= lastRow; ++y) {
        const int py = LedPictureRow(layout, y);
        if (py < 0) continue;
        // The grid columns keep their colour; the LEDs are written over it.
        std::fill(row.begin(), row.end(), g.grid ? GridColour(in.format) : LedRgb{});
        rows.Row(y, row.data());
        MagnifyRow(row.data(), pw, g, out.data() + size_t(py) * g.zoomY * outRowBytes);
        if (lowest < 0 || py < lowest) lowest = py;
        highest = std::max(highest, py);
    }
    if (lowest >= 0) {
        // The span runs from the highest written row to the lowest and includes grid rows between
        // them, which are unchanged. Picture rows 49 to 51 at zoom 3 give top 147 and height 9.
        top = lowest * g.zoomY;
        height = (highest - lowest + 1) * g.zoomY;
    }
    return true;
}

}  // namespace orvix
