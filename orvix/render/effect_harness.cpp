/*
 * Plays one effect pass in memory, with no display and no real waiting, and hands each finished
 * frame to a callback. RunEffectHarness builds the context in a fixed order (board, region, region
 * frame, source, settings, work area, pan path), then gives it to the preview or simulation driver
 * with hooks that supply time and item pictures and count frames. The hash function is a thin
 * layer over that run and checksums the board after each frame. The golden spec builders return
 * fixed pass descriptions, so any change to their numbers changes the frames and the hashes taken
 * from them. During a run the display format is a shared global, set for the run and put back
 * afterwards.
 */
#include "orvix/render/effect_harness.h"

#include <array>
#include <cstring>

#include "orvix/render/effect_driver.h"

namespace orvix {

namespace {

// A clock on which every frame delay has already passed.
class InstantClock final : public EffectClock {
public:
    // Time moves only when it is read, by 100000 ms per reading, so a shorter wait measured
    // between two readings is over at the second. This is why SleepSlice has nothing to do.
    int64_t NowMs() override { return m_now += 100000; }
    void SleepSlice() override {}

private:
    int64_t m_now = 0;
};

// Each xor-shift and each multiplication by an odd constant can be undone modulo 2^32, so
// different inputs give different outputs. An input of 0 gives 0.
uint32_t Mix(uint32_t v) {
    v ^= v >> 16;
    v *= 0x7FEB352Du;
    v ^= v >> 15;
    v *= 0x846CA68Bu;
    v ^= v >> 16;
    return v;
}

// The board scoped to one run: the work area reads the display format.
class DisplayFormatScope {
public:
    // The old format comes back in the destructor, so each early return of a run restores it too.
    explicit DisplayFormatScope(uint16_t format) : m_saved(g_displayImageFormat) {
        g_displayImageFormat = format;
    }
    ~DisplayFormatScope() { g_displayImageFormat = m_saved; }

private:
    uint16_t m_saved;
};

}  // namespace

// The buffer must hold width * height * bytes per pixel, with rows packed without padding. The
// pattern depends only on position, format and seed, so it is the same in every run.
void FillEffectTestPattern(uint8_t* pixels, int width, int height, uint16_t format, uint32_t seed) {
    const int bpp = CanvasBytesPerPixel(format);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = pixels + (size_t(y) * width + x) * bpp;
            if (seed == 0) {
                for (int k = 0; k < bpp; ++k) p[k] = 0;
                continue;
            }
            // Smooth bands with a little noise, so moves are visible.
            const uint32_t h = Mix(seed * 0x9E3779B9u + uint32_t(x) * 131u + uint32_t(y) * 7919u);
            // A diagonal ramp that gains 5 per column and 9 per row. With seed 3, pixel (2, 1) has
            // base 19 + 111 = 130; in format 32 its first byte is then 2 to 9 depending on the
            // noise, and its second is 401 & 63 = 17.
            const uint32_t base = uint32_t(x * 5 + y * 9) + seed * 37u;
            switch (format) {
            case 32:
                p[0] = uint8_t((base + (h & 7)) & 63);
                p[1] = uint8_t((base * 3 + 11) & 63);
                p[2] = uint8_t(((base >> 1) + 20 + ((h >> 8) & 3)) & 63);
                p[3] = 0;
                break;
            case 16: {
                // 0x0841 has bits 0, 6 and 11 set, which adds the ramp into blue, green and red of
                // a 5-6-5 pixel. The noise mask 0x0821 can flip just the lowest bit of each
                // channel.
                const uint16_t v = uint16_t((base * 0x0841u) ^ (h & 0x0821u));
                p[0] = uint8_t(v);
                p[1] = uint8_t(v >> 8);
                break;
            }
            // Each small format is masked to the bits CanvasToRgb reads for it: one, two, three,
            // four and six bits in these five cases.
            case 1: p[0] = uint8_t((base + h) & 1); break;
            case 2: p[0] = uint8_t((base + (h & 1)) & 3); break;
            case 4: p[0] = uint8_t((base + (h & 1)) & 7); break;
            case 10: p[0] = uint8_t((base + (h & 1)) & 15); break;
            case 11: p[0] = uint8_t((base + (h & 3)) & 63); break;
            default:
                for (int k = 0; k < bpp; ++k) p[k] = uint8_t(base + (h & 3) + k * 17);
                break;
            }
        }
    }
}

bool RunEffectHarness(const EffectHarnessSpec& spec,
                      const std::function<void(const EffectContext&, uint32_t frame)>& onFrame,
                      std::string* error,
                      const std::function<void(const EffectContext&)>& onStart) {
    auto fail = [&](const char* message) {
        if (error) *error = message;
        return false;
    };
    // Stands before the context and lives to the end of the function, because the effect steps
    // also read the global format while the driver runs.
    DisplayFormatScope scope(spec.format);
    EffectContext ctx;
    if (!InitEffectCanvas(ctx, spec.boardWidth, spec.boardHeight, spec.format))
        return fail("board size refused");
    FillEffectTestPattern(ctx.canvas.pixels.get(), ctx.canvas.width, ctx.canvas.height, spec.format,
                          spec.boardSeed);
    SetEffectRegion(ctx.region, spec.regionX, spec.regionY, spec.regionWidth, spec.regionHeight);
    if (!FitEffectRegion(ctx.canvas, ctx.region)) return fail("region lies outside the board");
    // Sized from the region as it stands after fitting, not from the spec.
    if (!InitRegionFrame(ctx.regionFrame, ctx.region.width, ctx.region.height, spec.format))
        return fail("region size refused");
    // The list counts for these two effect numbers only. Otherwise, or when it is empty, the
    // source falls back to the single picture and then to the generated pattern.
    const bool animated = !spec.animation.empty() &&
                          (spec.number == EFFECT_ANIMATED_PICTURE || spec.number == EFFECT_REPEATED_ITEM);
    if (animated) {
        if (!ConvertBoardImage(ctx.source, spec.animation.front().header, spec.animation.front().pixels,
                               spec.format))
            return fail("picture cannot be converted");
    } else if (spec.picture) {
        if (!ConvertBoardImage(ctx.source, spec.picture->header, spec.picture->pixels, spec.format))
            return fail("picture cannot be converted");
    } else if (spec.sourceWidth > 0 && spec.sourceHeight > 0) {
        if (!InitSourceImage(ctx.source, spec.sourceWidth, spec.sourceHeight, 1, spec.format))
            return fail("source size refused");
        FillEffectTestPattern(ctx.source.pixels.get(), ctx.source.width, ctx.source.height,
                              spec.format, spec.sourceSeed);
    }
    SetEffect(ctx.settings, spec.number, spec.delay, spec.frames);
    if (!InitEffectWorkArea(ctx.canvas, ctx.region, ctx.work)) return fail("work area refused");
    // The default path comes first, and a path in the spec then replaces it whole.
    InitPanZoomFromRegion(ctx.panZoom, ctx.region);
    if (spec.panZoom) ctx.panZoom = *spec.panZoom;
    ctx.clockStyle = spec.clockStyle;
    ctx.clockSeconds = spec.clockSeconds;
    if (spec.preview) {
        // A preview's old picture is black.
        std::memset(ctx.regionFrame.pixels.get(), 0, ctx.regionFrame.size);
        std::memset(ctx.work.previous.get(), 0, ctx.work.bufferBytes);
    }
    // This block is skipped when no callback is given, so it must not alter the frames that
    // follow, or hashes would depend on whether someone watched the start.
    if (onStart) {
        // What the driver will start from, made the way it makes it.
        const uint16_t n = spec.number;
        if (n != EFFECT_PLAIN_WAIT && n != EFFECT_CLOCK) CentreSourceInTarget(ctx);
        // A simulation starts from the old picture. A preview stays black except for numbers 1001
        // to 1049, which start from the new picture: 1017 does, 601 does not.
        if (!spec.preview)
            std::memcpy(ctx.regionFrame.pixels.get(), ctx.work.previous.get(), ctx.regionFrame.size);
        else if (n > 1000 && n < 1050)
            std::memcpy(ctx.regionFrame.pixels.get(), ctx.work.target.get(), ctx.regionFrame.size);
        onStart(ctx);
    }

    InstantClock clock;
    std::atomic<bool> playing{true};
    uint32_t frame = 0;
    EffectDriverHooks hooks;
    hooks.clock = &clock;
    hooks.drawClock = spec.drawClock;
    // A renderer in the spec wins over the animation list, and is ignored for other effect
    // numbers.
    const bool itemFrames =
        spec.renderItem && (spec.number == EFFECT_ANIMATED_PICTURE || spec.number == EFFECT_REPEATED_ITEM);
    if (itemFrames)
        hooks.renderItem = spec.renderItem;
    else if (animated)
        hooks.renderItem = [&](EffectContext& c, uint32_t index) {
            // The index wraps round the list: with three pictures, frame 7 shows picture 1. The
            // list cannot be empty here, because animated requires at least one entry.
            const BoardImage& b = spec.animation[index % spec.animation.size()];
            EffectItemFrame item;
            item.ok = ConvertBoardImage(c.source, b.header, b.pixels, spec.format);
            item.settings = c.settings;
            item.frameCount = uint32_t(spec.animation.size());
            return item;
        };
    hooks.frameReady = [&](const EffectCanvas&) {
        if (onFrame) onFrame(ctx, frame);
        // The check follows the callback, so a maxFrames of 0 still delivers one frame, just as 1
        // does. Clearing the flag asks the driver to stop.
        if (++frame >= spec.maxFrames) playing = false;
    };
    EffectRunFlags flags;
    flags.playing = &playing;
    const EffectPassStats stats = spec.preview
                                      ? RunPreviewDriver(ctx, playing, hooks)
                                      : RunSimulationDriver(ctx, flags, hooks, spec.repeatLowByte);
    if (stats.refused) return fail("context incomplete");
    FreeEffectContext(ctx);
    return true;
}

// The run's result is not returned: a refused setup shows as an empty list and a message in error.
// Hashing the canvas rather than the region frame also catches pixels changed outside the region.
std::vector<uint32_t> EffectFrameHashes(const EffectHarnessSpec& spec, std::string* error) {
    std::vector<uint32_t> hashes;
    RunEffectHarness(
        spec,
        [&](const EffectContext& ctx, uint32_t) {
            hashes.push_back(EffectCrc32(ctx.canvas.pixels.get(), ctx.canvas.size));
        },
        error);
    return hashes;
}

// The complement on entry and exit lets a result be passed back as crc to continue over the next
// block. A size of 0 returns crc unchanged.
uint32_t EffectCrc32(const uint8_t* data, size_t size, uint32_t crc) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            // Eight steps, one per bit, lowest bit first. For n = 128 seven shifts bring c to 1,
            // and the eighth step yields 0xEDB88320.
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// The bound is repeated in the header's extern declaration, so both must change together.
const uint16_t kMoveGoldenEffects[20] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  11,
                                          12, 13, 14, 15, 16, 17, 18, 19, 22, 6001};

std::vector<uint16_t> PictureGoldenEffects() {
    std::vector<uint16_t> numbers = {9, 10, 20, 21, 23};
    // Both ends are included: 401 to 404 adds four numbers.
    auto range = [&](int first, int last) {
        for (int n = first; n <= last; ++n) numbers.push_back(uint16_t(n));
    };
    range(101, 127);
    range(201, 220);
    range(301, 320);
    range(401, 404);
    range(411, 420);
    range(501, 506);
    range(1017, 1026);
    return numbers;
}

// Any geometry other than 0 or 1 gives the smallest board. Each region must lie inside its board
// or the run is refused; in case 0 it ends at column 2 + 17 = 19 of 24.
EffectHarnessSpec MoveGoldenSpec(int geometry, uint16_t number) {
    EffectHarnessSpec s;
    switch (geometry) {
    case 0:
        s.format = 8;
        s.boardWidth = 24, s.boardHeight = 10;
        s.regionX = 2, s.regionY = 1, s.regionWidth = 17, s.regionHeight = 7;
        s.sourceWidth = 10, s.sourceHeight = 4;
        break;
    case 1:
        s.format = 16;
        s.boardWidth = 14, s.boardHeight = 9;
        s.regionX = 1, s.regionY = 2, s.regionWidth = 12, s.regionHeight = 5;
        s.sourceWidth = 20, s.sourceHeight = 9;
        break;
    default:
        s.format = 32;
        s.boardWidth = 5, s.boardHeight = 4;
        s.regionX = 1, s.regionY = 1, s.regionWidth = 3, s.regionHeight = 2;
        s.sourceWidth = 1, s.sourceHeight = 5;
        s.delay = 100;
        break;
    }
    s.number = number;
    s.frames = number >= 16 && number <= 19 ? 3 : number == EFFECT_PAN_WIDE_SOURCE ? 4 : 30;
    // The seeds differ so that the old and new pictures can be told apart.
    s.sourceSeed = 3;
    s.boardSeed = 5;
    return s;
}

const uint16_t kTransitionGoldenEffects[38] = {
    601, 602, 603, 604, 605, 606, 607, 608, 609, 610, 611, 612, 613, 614, 615,
    616, 621, 622, 701, 702, 703, 1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009,
    1010, 1011, 1012, 1013, 1014, 1015, 1016, 8001};

EffectHarnessSpec TransitionGoldenSpec(int geometry, uint16_t number) {
    EffectHarnessSpec s;
    switch (geometry) {
    case 0:
        s.format = 9;
        s.boardWidth = 38, s.boardHeight = 19;
        s.regionX = 1, s.regionY = 1, s.regionWidth = 34, s.regionHeight = 17;
        s.sourceWidth = 20, s.sourceHeight = 10;
        break;
    case 1:
        // This region touches the board's right and top edges: 2 + 40 = 42 columns, starting at
        // row 0.
        s.format = 16;
        s.boardWidth = 42, s.boardHeight = 21;
        s.regionX = 2, s.regionY = 0, s.regionWidth = 40, s.regionHeight = 20;
        s.sourceWidth = 50, s.sourceHeight = 30;
        break;
    default:
        s.format = 32;
        s.boardWidth = 5, s.boardHeight = 4;
        s.regionX = 1, s.regionY = 1, s.regionWidth = 3, s.regionHeight = 2;
        s.sourceWidth = 1, s.sourceHeight = 5;
        break;
    }
    s.number = number;
    s.sourceSeed = 3;
    s.boardSeed = 5;
    s.frames = number >= 701 && number <= 703 ? 6 : 12;
    s.delay = number > 1000 && number < 1050 ? 100 : 30;
    // Integer division sets the end rectangle. The 20 x 10 source ends at (4, 1) with size 8 x 4,
    // while the one-column source ends with width 0. The ten frames set below replace the 12
    // chosen above and match the path's ten steps.
    if (number == EFFECT_PAN_ZOOM) {
        // A move that zooms into the middle of the source over a second.
        PanZoomPath p;
        p.startWidth = uint16_t(s.sourceWidth), p.startHeight = uint16_t(s.sourceHeight);
        p.endX = uint16_t(s.sourceWidth / 5), p.endY = uint16_t(s.sourceHeight / 6);
        p.endWidth = uint16_t(s.sourceWidth * 2 / 5), p.endHeight = uint16_t(s.sourceHeight * 2 / 5);
        p.duration = 1000;
        p.steps = 10;
        s.panZoom = p;
        s.frames = 10;
    }
    return s;
}

std::vector<uint8_t> CanvasToRgb(const EffectCanvas& canvas, uint16_t format) {
    std::vector<uint8_t> rgb;
    // The width test also guards the division that follows.
    if (!canvas.pixels || canvas.width <= 0) return rgb;
    // The pixel size comes from the canvas, not from format, so the caller must pass the format
    // the canvas was made with.
    const int bpp = canvas.rowBytes / canvas.width;
    rgb.resize(size_t(canvas.width) * canvas.height * 3);
    auto scale = [](uint32_t v, int bits) -> uint8_t {
        // The mask drops the higher channels left over after the caller's shift, and full
        // intensity maps to exactly 255. With 6 bits, 63 gives 255 and 32 gives 129.
        const uint32_t max = (1u << bits) - 1;
        return uint8_t((v & max) * 255 / max);
    };
    for (int y = 0; y < canvas.height; ++y) {
        for (int x = 0; x < canvas.width; ++x) {
            const uint8_t* p = canvas.pixels.get() + size_t(y) * canvas.rowBytes + size_t(x) * bpp;
            uint8_t* o = &rgb[(size_t(y) * canvas.width + x) * 3];
            // Bytes are joined lowest first, whatever the machine's byte order. The fourth is
            // widened before its shift so that it cannot run into the sign bit of an int.
            const uint32_t v = bpp == 4   ? uint32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24)
                               : bpp == 2 ? uint32_t(p[0] | p[1] << 8)
                                          : p[0];
            switch (format) {
            case 32: o[0] = scale(v >> 16, 6); o[1] = scale(v >> 8, 6); o[2] = scale(v, 6); break;
            case 16: o[0] = scale(v >> 11, 5); o[1] = scale(v >> 5, 6); o[2] = scale(v, 5); break;
            // Three bits of red, three of green and two of blue, from the top down: 0xE0 becomes
            // pure red.
            case 8: o[0] = scale(v >> 5, 3); o[1] = scale(v >> 2, 3); o[2] = scale(v, 2); break;
            case 9: o[0] = scale(v >> 4, 4); o[1] = scale(v, 4); o[2] = 0; break;
            case 2: o[0] = (v & 1) ? 255 : 0; o[1] = (v & 2) ? 255 : 0; o[2] = 0; break;
            case 4:
                o[0] = (v & 1) ? 255 : 0; o[1] = (v & 2) ? 255 : 0; o[2] = (v & 4) ? 255 : 0;
                break;
            case 10: o[0] = o[1] = o[2] = scale(v, 4); break;
            case 11: o[0] = o[1] = o[2] = scale(v, 6); break;
            default: o[0] = o[1] = o[2] = (v & 1) ? 255 : 0; break;
            }
        }
    }
    return rgb;
}

}  // namespace orvix
