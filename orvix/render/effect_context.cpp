/*
 * Sets up and frees the buffers an effect is drawn with, and moves pixels between them.
 * InitEffectCanvas makes the canvas, FitEffectRegion clips a region to it, and InitEffectWorkArea
 * allocates the scratch buffers for that region and saves the canvas pixels under it. That copy
 * has to be made before BlitRegionToCanvas overwrites the same pixels. A step such as
 * TileSourceStep reads the source and draws into regionFrame, which the blit then copies to the
 * canvas. EffectContextReady checks that the buffers are large enough for a step to run.
 */
#include "orvix/render/effect_context.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace orvix {

EffectContext g_simEffectContext;

namespace {

// The trailing () zeroes the block, and nothrow turns a failed allocation into a null pointer, so
// callers must test the result.
std::unique_ptr<uint8_t[]> AllocZeroed(uint64_t bytes) {
    return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[bytes]());
}

bool SideOk(int side) { return side >= 1 && side <= kEffectMaxSide; }

}  // namespace

// The old pixels are freed and the sizes zeroed before the arguments are checked, so a failed call
// leaves an empty canvas with valid 0, not the previous one.
bool InitEffectCanvas(EffectContext& context, int width, int height, uint16_t format) {
    EffectCanvas& c = context.canvas;
    FreeEffectCanvas(c);
    c.valid = 0;
    c.width = c.height = c.rowBytes = c.widthBlocks = c.heightBlocks = 0;
    c.size = c.words = 0;
    c.delay = 30;
    if (!SideOk(width) || !SideOk(height)) return false;
    const uint64_t rowBytes = uint64_t(width) * CanvasBytesPerPixel(format);
    const uint64_t size = rowBytes * uint64_t(height);
    if (size > kEffectMaxBytes) return false;
    // The spare row and 16 bytes lie past the picture and are not counted in size.
    c.pixels = AllocZeroed(size + rowBytes + 16);
    if (!c.pixels) return false;
    c.width = width;
    c.height = height;
    c.rowBytes = int32_t(rowBytes);
    // Only whole 16-pixel blocks count: a width of 100 gives 6, leaving 4 columns outside the
    // blocks.
    c.widthBlocks = width >> 4;
    c.heightBlocks = height >> 4;
    c.size = uint32_t(size);
    c.words = c.size / 4;
    c.valid = 1;
    return true;
}

// Releases the pixels only; the sizes and valid keep their values until InitEffectCanvas resets
// them, so test pixels before drawing.
void FreeEffectCanvas(EffectCanvas& canvas) { canvas.pixels.reset(); }

void SetEffectRegion(EffectRegion& region, int x, int y, int width, int height) {
    region.valid = 1;
    region.x = x;
    region.y = y;
    region.width = width;
    region.height = height;
    region.reserved[0] = region.reserved[1] = 0;
}

// Clips the region in place. With a canvas 30 wide, x = -10 and width = 50 become x = 0 and width
// = 30. The sums are 64-bit so that a large x plus width cannot overflow.
bool FitEffectRegion(const EffectCanvas& canvas, EffectRegion& region) {
    const int64_t x0 = std::max<int64_t>(region.x, 0);
    const int64_t y0 = std::max<int64_t>(region.y, 0);
    const int64_t x1 = std::min<int64_t>(int64_t(region.x) + region.width, canvas.width);
    const int64_t y1 = std::min<int64_t>(int64_t(region.y) + region.height, canvas.height);
    if (x1 <= x0 || y1 <= y0) {
        // An empty overlap still gets valid = 1 from SetEffectRegion, so callers must go by the
        // return value or the zero size.
        SetEffectRegion(region, 0, 0, 0, 0);
        return false;
    }
    SetEffectRegion(region, int(x0), int(y0), int(x1 - x0), int(y1 - y0));
    return true;
}

void FillEffectSineTable(int8_t (&sine)[128]) {
    // The angle step uses the single-precision constants 360 * 3.14 and
    // 180 * 128; the product is formed in extended precision.
    const long double a = static_cast<float>(1130.4);
    const long double b = static_cast<float>(23040.0);
    for (int i = 0; i < 128; ++i) {
        const long double v = 128.0L * std::sin(static_cast<long double>(i) * a / b);
        // Truncation keeps the peak inside int8_t: entry 32 is 128 * sin(1.57), just under 128,
        // and is stored as 127.
        sine[i] = static_cast<int8_t>(static_cast<int>(std::trunc(v)));
    }
}

void FreeEffectWorkArea(EffectWork& work) {
    work.previous.reset();
    work.target.reset();
    work.aux.reset();
    work.map.reset();
    work.columnMap.reset();
    work.shade.reset();
    work.heat.reset();
    work.bufferBytes = work.mapBytes = work.heatBytes = 0;
    work.auxBytes = work.columnMapCount = work.shadeBytes = 0;
}

// Returns false with every buffer released when a side or the byte size is out of range or an
// allocation fails. For a 4 x 3 region at 2 bytes per pixel, size is 24, bufferBytes 28, mapBytes
// 24 and heatBytes 16. EffectContextReady repeats these formulas, so change both together.
bool InitEffectWorkArea(const EffectCanvas& canvas, const EffectRegion& region, EffectWork& work) {
    FreeEffectWorkArea(work);
    // The pixel size comes from the display format, not from the canvas, which is why the two are
    // compared before the old picture is copied.
    const int bpp = CanvasBytesPerPixel(g_displayImageFormat);
    work.bytesPerPixel = uint8_t(bpp);
    work.width = work.height = work.rowBytes = 0;
    work.size = work.words = 0;
    work.s0 = work.s1 = work.s2 = work.s3 = 0;
    FillEffectSineTable(work.sine);
    if (!SideOk(region.width) || !SideOk(region.height)) return false;
    const uint64_t rowBytes = uint64_t(region.width) * bpp;
    const uint64_t size = rowBytes * uint64_t(region.height);
    if (size > kEffectMaxBytes) return false;
    const uint64_t bufferBytes = size + uint64_t(region.width);
    const uint64_t mapBytes = uint64_t(region.width) * (uint64_t(region.height) + 1) + 8;
    const uint64_t heatBytes = uint64_t(region.width) * (uint64_t(region.height) + 1);
    work.previous = AllocZeroed(bufferBytes);
    work.target = AllocZeroed(bufferBytes);
    work.aux = AllocZeroed(bufferBytes);
    work.map = AllocZeroed(mapBytes);
    work.heat = AllocZeroed(heatBytes);
    if (!work.previous || !work.target || !work.aux || !work.map || !work.heat) {
        FreeEffectWorkArea(work);
        return false;
    }
    work.bufferBytes = uint32_t(bufferBytes);
    work.auxBytes = uint32_t(bufferBytes);
    work.mapBytes = uint32_t(mapBytes);
    work.heatBytes = uint32_t(heatBytes);
    work.width = region.width;
    work.height = region.height;
    work.rowBytes = int32_t(rowBytes);
    work.size = uint32_t(size);
    work.words = work.size / 4;

    // The old picture: what the canvas shows under the region. Only the
    // part of the region that lies on the canvas is taken.
    if (canvas.pixels && canvas.width > 0 && canvas.rowBytes / canvas.width == bpp) {
        const int x0 = std::max(region.x, 0);
        const int x1 = std::min(region.x + region.width, canvas.width);
        for (int i = 0; i < region.height && x1 > x0; ++i) {
            const int y = region.y + i;
            if (y < 0 || y >= canvas.height) continue;
            // The copy keeps its place within the region: with region.x = -3 it starts 3 pixels
            // into the row, and the uncovered pixels stay zero.
            std::memcpy(work.previous.get() + size_t(i) * rowBytes + size_t(x0 - region.x) * bpp,
                        canvas.pixels.get() + size_t(y) * canvas.rowBytes + size_t(x0) * bpp,
                        size_t(x1 - x0) * bpp);
        }
    }
    return true;
}

void FreeEffectContext(EffectContext& context) {
    FreeEffectCanvas(context.canvas);
    FreePixelBuffer(context.regionFrame);
    FreePixelBuffer(context.source);
    FreeEffectWorkArea(context.work);
}

void SetEffect(EffectSettings& settings, uint16_t number, uint16_t delay, uint16_t frames) {
    settings.number = number;
    settings.delay = delay;
    settings.frames = frames;
}

namespace {
// Start and end get the same size, so the path does not zoom until one of them is changed; the
// remaining fields return to their defaults.
void SetPanZoom(PanZoomPath& p, int width, int height, uint16_t duration, uint16_t steps) {
    p = PanZoomPath{};
    p.startWidth = p.endWidth = uint16_t(width);
    p.startHeight = p.endHeight = uint16_t(height);
    p.duration = duration;
    p.steps = steps;
}
}  // namespace

void InitPanZoomFromRegion(PanZoomPath& path, const EffectRegion& region) {
    SetPanZoom(path, region.width, region.height, 30, 10);
}

// Takes the size from regionFrame, which must therefore be set up first.
void ResetPanZoom(EffectContext& context) {
    SetPanZoom(context.panZoom, context.regionFrame.width, context.regionFrame.height, 1000, 30);
}

bool EffectContextReady(const EffectContext& context) {
    const PixelBuffer& f = context.regionFrame;
    const EffectWork& w = context.work;
    if (!f.pixels || f.width <= 0 || f.height <= 0) return false;
    if (!w.previous || !w.target || !w.aux || !w.map || !w.heat) return false;
    // The steps may overwrite the work sizes, so the check is made against
    // the blocks as allocated.
    const uint64_t fw = uint64_t(f.width), fh = uint64_t(f.height);
    if (f.size < 0 || w.bufferBytes < uint64_t(f.size) + fw || w.mapBytes < fw * (fh + 1) + 8 ||
        w.heatBytes < fw * (fh + 1))
        return false;
    if (f.rowBytes != f.width * int32_t(w.bytesPerPixel)) return false;
    // The steps keep positions in 16-bit scratch words.
    if (context.source.width > kEffectMaxSide || context.source.height > kEffectMaxSide)
        return false;
    // A missing source is accepted, but one with pixels must have unpadded rows in the work area's
    // pixel size.
    if (context.source.pixels && context.source.width > 0 &&
        context.source.rowBytes != context.source.width * int32_t(w.bytesPerPixel))
        return false;
    return true;
}

// The result is narrowed to 16 bits, so it is right only for widths up to 32767.
int16_t EffectMaxWidth(const EffectContext& context) {
    return int16_t(std::max(context.region.width, context.source.width));
}

int16_t EffectMaxHeight(const EffectContext& context) {
    return int16_t(std::max(context.region.height, context.source.height));
}

// Clears the target, then copies the source in. A source 40 wide in a frame 100 wide starts at
// column 30; one 120 wide starts at 0 and loses its right 20 columns, so a larger source is
// cropped, not centred.
void CentreSourceInTarget(EffectContext& context) {
    const PixelBuffer& f = context.regionFrame;
    const PixelBuffer& s = context.source;
    EffectWork& w = context.work;
    if (!w.target || f.width <= 0 || f.size < 0 || uint32_t(f.size) > w.bufferBytes) return;
    std::memset(w.target.get(), 0, f.size);
    if (!s.pixels || s.width <= 0 || s.height <= 0) return;
    const int b = f.rowBytes / f.width;
    const int rw = f.width, rh = f.height, sw = s.width, sh = s.height;
    const int dy = rh >= sh ? (rh - sh) >> 1 : 0;
    const int dx = rw >= sw ? (rw - sw) >> 1 : 0;
    const size_t bytes = std::min<size_t>(size_t(b) * std::min(rw, sw), size_t(s.rowBytes));
    for (int i = 0; i < std::min(rh, sh); ++i)
        std::memcpy(w.target.get() + size_t(dy + i) * f.rowBytes + size_t(dx) * b,
                    s.pixels.get() + size_t(i) * s.rowBytes, bytes);
}

void BlitRegionToCanvas(EffectContext& context) {
    EffectCanvas& c = context.canvas;
    const EffectRegion& r = context.region;
    const PixelBuffer& f = context.regionFrame;
    if (c.width <= 0 || r.height <= 0 || !c.pixels || !f.pixels) return;
    // An origin off the canvas draws nothing at all; it is not clipped here, so run
    // FitEffectRegion first.
    if (r.x < 0 || r.y < 0 || r.x >= c.width || r.y >= c.height) return;
    const int b = c.rowBytes / c.width;
    const int rows = std::min({r.height, f.height, c.height - r.y});
    // Limits the row to the region, the frame and the canvas space right of r.x. At 2 bytes per
    // pixel on a canvas 100 wide, a region 20 wide at x = 90 copies 20 bytes, not 40.
    const size_t bytes = std::min<size_t>({size_t(b) * r.width, size_t(f.rowBytes),
                                           size_t(c.rowBytes) - size_t(b) * r.x});
    for (int i = 0; i < rows; ++i)
        std::memcpy(c.pixels.get() + size_t(r.y + i) * c.rowBytes + size_t(b) * r.x,
                    f.pixels.get() + size_t(i) * f.rowBytes, bytes);
}

// Repeats the source over the whole frame from the top left corner. It does not test regionFrame's
// pixels, so EffectContextReady must hold first.
void TileSourceStep(EffectContext& context) {
    PixelBuffer& f = context.regionFrame;
    const PixelBuffer& s = context.source;
    EffectWork& w = context.work;
    const bool haveSource = s.pixels && s.width > 0 && s.height > 0 && s.rowBytes > 0;
    // Frame 0 sets the scratch words and shrinks the work sizes to the part source and frame
    // share, so later code cannot take them as the allocated sizes.
    if (w.frameIndex == 0) {
        w.s2 = w.s3 = 0;
        w.s0 = int16_t(f.width >= s.width ? (f.width - s.width) / 2 : 0);
        w.s1 = int16_t(f.height >= s.height ? (f.height - s.height) / 2 : 0);
        w.width = std::min(s.width, f.width);
        w.rowBytes = int32_t(w.bytesPerPixel) * w.width;
        w.height = std::min(s.height, f.height);
        std::memset(f.pixels.get(), 0, f.size);
    }
    // Comes after the frame 0 setup, so without a source the frame is still cleared. It also keeps
    // a zero height out of the modulo and a zero rowBytes out of the copy loop, which would never
    // advance.
    if (!haveSource) return;
    for (int i = 0; i < f.height; ++i) {
        uint8_t* dst = f.pixels.get() + size_t(i) * f.rowBytes;
        const uint8_t* src = s.pixels.get() + size_t(i % s.height) * s.rowBytes;
        for (int j = 0; j < f.rowBytes;) {
            // The last tile in a row is cut to fit: 10 pixels filled from a source 4 wide are
            // copied as 4, 4 and 2.
            const int n = std::min(f.rowBytes - j, s.rowBytes);
            std::memcpy(dst + j, src, size_t(n));
            j += n;
        }
    }
}

}  // namespace orvix
