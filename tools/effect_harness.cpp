// Runs any effect number headless and writes what the board would show:
// one PNG per frame, or one CRC-32 per frame.
//
//   orvix-effect-harness --effect N [--format F] [--board WxH]
//       [--region X,Y,W,H] [--source WxH | --picture FILE] [--source-seed S]
//       [--board-seed S]
//       [--frames N] [--delay MS] [--repeat N] [--max-frames N]
//       [--pan-start X,Y,W,H --pan-end X,Y,W,H --duration MS]
//       [--clock-style N --clock-seconds S [--clock-time T]] [--movie FILE]
//       [--preview]
//       (--crc | --png DIR | --dump FILE)
// An animated picture (GIF) as --picture, or a movie file as --movie, gives
// effects 10001 and 10002 a freshly rendered frame for every frame of the
// pass.
//   orvix-effect-harness --golden-table [move | picture] | --golden-table-transitions
//   orvix-effect-harness --golden-dump N GEOMETRY FILE
//   orvix-effect-harness --golden-dump-all DIR
//
// --pan-start, --pan-end and --duration give effect 8001 its path (the
// frame count is the item's step count, --frames). --clock-style and
// --clock-seconds give a clock item's words (7001 plays seconds x 10
// frames of 100 ms); its text is drawn at --clock-time (seconds since the
// epoch, local time), or at the time of the run when that is not given. --preview plays the pass as the effect preview does:
// from a black board, the wait actions from the new picture.
// --dump writes what an independent model needs to recompute every frame:
// a header, the starting region frame, the target, the source, then per
// frame the canvas delay and the region frame (see WriteDump).
//
// The source is a picture file (any format the picture layer reads,
// converted into the board format as an item's picture is) or a generated
// pattern; the picture already on the board is a pattern too (a board seed
// of 0 starts from black). --golden-table prints the per-frame hashes of
// the move and scroll effects (move, the default) or of the wave, mask,
// enlarge, rotation and burst effects (picture) at the regression
// geometries, in the form the tests keep.
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "orvix/render/effect_harness.h"
#include "orvix/render/image_format.h"
#include "orvix/render/item_rendering.h"
#include "platform/file_io.h"
#include "platform/picture.h"
#include "tools/tool_args.h"

using namespace orvix;

namespace {

void PutBe32(std::vector<uint8_t>& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}

void PutChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    PutBe32(out, uint32_t(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    PutBe32(out, uint32_t(crc32(0, out.data() + start, uInt(out.size() - start))));
}

bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb) {
    std::vector<uint8_t> raw;
    raw.reserve(size_t(height) * (size_t(width) * 3 + 1));
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);
        raw.insert(raw.end(), rgb.begin() + ptrdiff_t(y) * width * 3,
                   rgb.begin() + ptrdiff_t(y + 1) * width * 3);
    }
    uLongf packedSize = compressBound(uLong(raw.size()));
    std::vector<uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), 6) != Z_OK) return false;
    packed.resize(packedSize);

    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<uint8_t> header;
    PutBe32(header, uint32_t(width));
    PutBe32(header, uint32_t(height));
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB
    PutChunk(png, "IHDR", header);
    PutChunk(png, "IDAT", packed);
    PutChunk(png, "IEND", {});

    // Written beside the target and renamed over it, so a reader never sees
    // half a file.
    return WriteFileAtomic(path, png);
}

// COUNT whole numbers from -1000000 to 1000000 separated by SEP.
bool ParseInts(const std::string& text, char sep, int* out, int count) {
    size_t start = 0;
    for (int i = 0; i < count; ++i) {
        const size_t end = i + 1 < count ? text.find(sep, start) : text.size();
        if (end == std::string::npos) return false;
        if (!tool_args::ParseDecimal(text.substr(start, end - start), -1000000, 1000000, out[i])) return false;
        start = end + 1;
    }
    return true;
}

bool ParseUnsigned(const std::string& text, unsigned long max, unsigned long* out) {
    return tool_args::ParseDecimal(text, 0UL, max, *out);
}

// A path that is there and is no regular file (a pipe, a device, a
// folder): a dump written there could block or go nowhere.
bool IsThereButNotAFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

const char* const kUsage =
    "usage: orvix-effect-harness --effect N [--format F] [--board WxH]\n"
    "         [--region X,Y,W,H] [--source WxH | --picture FILE] [--source-seed S]\n"
    "         [--board-seed S]\n"
    "         [--frames N] [--delay MS] [--repeat N] [--max-frames N]\n"
    "         [--pan-start X,Y,W,H --pan-end X,Y,W,H --duration MS]\n"
    "         [--clock-style N --clock-seconds S [--clock-time T]] [--movie FILE]\n"
    "         [--preview]\n"
    "         (--crc | --png DIR | --dump FILE)\n"
    "       orvix-effect-harness --golden-table [move | picture] | --golden-table-transitions\n"
    "       orvix-effect-harness --golden-dump N GEOMETRY FILE\n"
    "       orvix-effect-harness --golden-dump-all DIR\n";

int Usage(const std::string& why) { return tool_args::UsageError("orvix-effect-harness", why, kUsage); }

template <typename Numbers, typename SpecOf>
int GoldenTable(const Numbers& numbers, int geometries, SpecOf specOf) {
    for (uint16_t number : numbers) {
        for (int g = 0; g < geometries; ++g) {
            std::string error;
            const std::vector<uint32_t> hashes = EffectFrameHashes(specOf(g, number), &error);
            if (!error.empty()) {
                std::fprintf(stderr, "effect %u: %s\n", number, error.c_str());
                return 1;
            }
            std::printf("{%u, %d, {", number, g);
            for (size_t i = 0; i < hashes.size(); ++i)
                std::printf("%s0x%08X", i ? (i % 6 ? ", " : ",\n    ") : "", hashes[i]);
            std::printf("}},\n");
        }
    }
    return 0;
}

void PutLe(std::vector<uint8_t>& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

void PutBuffer(std::vector<uint8_t>& out, const uint8_t* p, size_t n) {
    if (p) out.insert(out.end(), p, p + n);
    else out.insert(out.end(), n, 0);
}

// The dump: "OVXD", u16 format, number, frames, delay, u32 W, H, SW, SH,
// bytes per pixel, u16 pan start x, y, w, h, end x, y, w, h, duration,
// u8 preview; the starting region frame, the target (W x H pixels each),
// the source (SW x SH); then per frame u32 canvas delay and the region
// frame. All little-endian.
bool RunDump(const EffectHarnessSpec& spec, const std::string& path, std::string* error) {
    std::vector<uint8_t> out;
    const bool ok = RunEffectHarness(
        spec,
        [&](const EffectContext& ctx, uint32_t) {
            PutLe(out, uint32_t(ctx.canvas.delay), 4);
            PutBuffer(out, ctx.regionFrame.pixels.get(), size_t(ctx.regionFrame.size));
        },
        error,
        [&](const EffectContext& ctx) {
            out.insert(out.end(), {'O', 'V', 'X', 'D'});
            for (uint16_t v : {spec.format, spec.number, spec.frames, spec.delay}) PutLe(out, v, 2);
            const int P = ctx.work.bytesPerPixel;
            for (int v : {ctx.regionFrame.width, ctx.regionFrame.height, ctx.source.width,
                          ctx.source.height, P})
                PutLe(out, uint32_t(v), 4);
            const PanZoomPath& z = ctx.panZoom;
            for (uint16_t v : {z.startX, z.startY, z.startWidth, z.startHeight, z.endX, z.endY,
                               z.endWidth, z.endHeight, z.duration})
                PutLe(out, v, 2);
            out.push_back(spec.preview ? 1 : 0);
            const size_t region = size_t(ctx.regionFrame.size);
            PutBuffer(out, ctx.regionFrame.pixels.get(), region);
            PutBuffer(out, ctx.work.target.get(), region);
            for (int y = 0; y < ctx.source.height; ++y)
                PutBuffer(out, ctx.source.pixels ? ctx.source.pixels.get() + size_t(y) * ctx.source.rowBytes
                                                 : nullptr,
                          size_t(ctx.source.width) * P);
        });
    if (!ok) return false;
    FILE* f = std::fopen(path.c_str(), "wb");
    const bool written = f && std::fwrite(out.data(), 1, out.size(), f) == out.size();
    if (f && std::fclose(f) != 0) return false;
    if (!written && error) *error = "cannot write " + path;
    return written;
}

}  // namespace

int main(int argc, char** argv) {
    EffectHarnessSpec spec;
    bool haveEffect = false, crc = false;
    std::string pngDir;
    bool regionGiven = false;
    std::string picturePath, dumpPath;
    PanZoomPath pan;
    std::optional<std::time_t> clockTime;
    std::string moviePath;
    bool panGiven = false, clockGiven = false, startGiven = false, endGiven = false;
    pan.duration = 1000;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--golden-table")
        {
            const std::string table = i + 1 < argc ? argv[i + 1] : "move";
            if (table == "move") return GoldenTable(kMoveGoldenEffects, kMoveGoldenGeometries, MoveGoldenSpec);
            if (table == "picture") return GoldenTable(PictureGoldenEffects(), kMoveGoldenGeometries, MoveGoldenSpec);
            return Usage("--golden-table " + table + ": not move or picture");
        }
        if (arg == "--golden-table-transitions")
            return GoldenTable(kTransitionGoldenEffects, kTransitionGoldenGeometries, TransitionGoldenSpec);
        if (arg == "--golden-dump-all") {
            // Every regression pass of the transitions into DIR/N-G.bin.
            if (i + 1 >= argc) return Usage("--golden-dump-all needs a folder");
            for (uint16_t number : kTransitionGoldenEffects)
                for (int g = 0; g < kTransitionGoldenGeometries; ++g) {
                    std::string error;
                    const std::string path =
                        std::string(argv[i + 1]) + "/" + std::to_string(number) + "-" + std::to_string(g) + ".bin";
                    if (!RunDump(TransitionGoldenSpec(g, number), path, &error)) {
                        std::fprintf(stderr, "orvix-effect-harness: %s\n", error.c_str());
                        return 1;
                    }
                }
            return 0;
        }
        if (arg == "--golden-dump") {
            unsigned long number = 0, geometry = 0;
            if (i + 3 >= argc) return Usage("--golden-dump needs N GEOMETRY FILE");
            if (!ParseUnsigned(argv[i + 1], 65535, &number))
                return Usage(tool_args::BadNumber(arg, argv[i + 1], 0UL, 65535UL));
            const unsigned long lastGeometry = kTransitionGoldenGeometries - 1;
            if (!ParseUnsigned(argv[i + 2], lastGeometry, &geometry))
                return Usage(tool_args::BadNumber(arg + " " + argv[i + 1], argv[i + 2], 0UL, lastGeometry));
            if (IsThereButNotAFile(argv[i + 3]))
                return Usage(arg + " " + argv[i + 1] + " " + argv[i + 2] + " " + argv[i + 3] + ": not a regular file");
            std::string error;
            if (!RunDump(TransitionGoldenSpec(int(geometry), uint16_t(number)), argv[i + 3], &error)) {
                std::fprintf(stderr, "orvix-effect-harness: %s\n", error.c_str());
                return 1;
            }
            return 0;
        }
        if (arg == "--preview") {
            spec.preview = true;
            continue;
        }
        if (arg == "--crc") {
            crc = true;
            continue;
        }
        static const char* const kValued[] = {
            "--effect", "--format", "--board", "--region", "--source", "--source-seed", "--board-seed",
            "--frames", "--delay", "--repeat", "--max-frames", "--pan-start", "--pan-end", "--duration",
            "--clock-style", "--clock-seconds", "--clock-time", "--movie", "--dump", "--picture", "--png"};
        if (std::none_of(std::begin(kValued), std::end(kValued), [&](const char* v) { return arg == v; }))
            return Usage("unknown argument " + arg);
        if (i + 1 >= argc) return Usage(arg + " needs a value");
        const std::string value = argv[++i];
        unsigned long u = 0;
        int v[4];
        // A number from 0 to `max`, or the run ends naming it.
        std::string why;
        auto number = [&](unsigned long max) {
            if (ParseUnsigned(value, max, &u)) return true;
            why = tool_args::BadNumber(arg, value, 0UL, max);
            return false;
        };
        auto ints = [&](char sep, int count, const char* form) {
            if (ParseInts(value, sep, v, count)) return true;
            why = arg + " " + value + ": not " + form + " (whole numbers from -1000000 to 1000000)";
            return false;
        };
        if (arg == "--effect") {
            if (!number(65535)) return Usage(why);
            spec.number = uint16_t(u);
            haveEffect = true;
        } else if (arg == "--format") {
            if (!ParseUnsigned(value, 65535, &u) || !IsKnownImageFormat(uint16_t(u)))
                return Usage("--format " + value + ": not an image format (1, 2, 4, 8, 9, 10, 11, 16 or 32)");
            spec.format = uint16_t(u);
        } else if (arg == "--board") {
            if (!ints('x', 2, "WxH")) return Usage(why);
            spec.boardWidth = v[0];
            spec.boardHeight = v[1];
        } else if (arg == "--region") {
            if (!ints(',', 4, "X,Y,W,H")) return Usage(why);
            spec.regionX = v[0];
            spec.regionY = v[1];
            spec.regionWidth = v[2];
            spec.regionHeight = v[3];
            regionGiven = true;
        } else if (arg == "--source") {
            if (!ints('x', 2, "WxH")) return Usage(why);
            spec.sourceWidth = v[0];
            spec.sourceHeight = v[1];
        } else if (arg == "--source-seed") {
            if (!number(0xFFFFFFFFul)) return Usage(why);
            spec.sourceSeed = uint32_t(u);
        } else if (arg == "--board-seed") {
            if (!number(0xFFFFFFFFul)) return Usage(why);
            spec.boardSeed = uint32_t(u);
        } else if (arg == "--frames") {
            if (!number(65535)) return Usage(why);
            spec.frames = uint16_t(u);
        } else if (arg == "--delay") {
            if (!number(65535)) return Usage(why);
            spec.delay = uint16_t(u);
        } else if (arg == "--repeat") {
            if (!number(255)) return Usage(why);
            spec.repeatLowByte = uint8_t(u);
        } else if (arg == "--max-frames") {
            if (!number(10000000)) return Usage(why);
            spec.maxFrames = uint32_t(std::max(1ul, u));
        } else if (arg == "--pan-start" || arg == "--pan-end") {
            if (!ParseInts(value, ',', v, 4) || !std::all_of(v, v + 4, [](int x) { return x >= 0 && x <= 65535; }))
                return Usage(arg + " " + value + ": not X,Y,W,H (whole numbers from 0 to 65535)");
            PanZoomPath& z = pan;
            if (arg == "--pan-start")
                z.startX = uint16_t(v[0]), z.startY = uint16_t(v[1]), z.startWidth = uint16_t(v[2]),
                z.startHeight = uint16_t(v[3]);
            else
                z.endX = uint16_t(v[0]), z.endY = uint16_t(v[1]), z.endWidth = uint16_t(v[2]),
                z.endHeight = uint16_t(v[3]);
            panGiven = true;
            (arg == "--pan-start" ? startGiven : endGiven) = true;
        } else if (arg == "--duration") {
            if (!number(65535)) return Usage(why);
            pan.duration = uint16_t(u);
            panGiven = true;
        } else if (arg == "--clock-style") {
            if (!number(65535)) return Usage(why);
            spec.clockStyle = uint16_t(u);
        } else if (arg == "--clock-seconds") {
            if (!number(6553)) return Usage(why);
            spec.clockSeconds = uint16_t(u);
            clockGiven = true;
        } else if (arg == "--clock-time") {
            if (!number(0xFFFFFFFFul)) return Usage(why);
            clockTime = std::time_t(u);
        } else if (arg == "--movie") {
            moviePath = value;
        } else if (arg == "--dump") {
            // Checked before any work: a pipe would hold the run until a
            // reader came.
            if (IsThereButNotAFile(value)) return Usage("--dump " + value + ": not a regular file");
            dumpPath = value;
        } else if (arg == "--picture") {
            picturePath = value;
        } else {
            pngDir = value;
        }
    }
    if (!haveEffect) return Usage("--effect is missing");
    if (int(crc) + int(!pngDir.empty()) + int(!dumpPath.empty()) != 1)
        return Usage("give exactly one of --crc, --png, --dump");
    if (clockGiven && spec.number == EFFECT_CLOCK) {
        // As the player plays a clock item: 100 ms a frame for its seconds.
        spec.frames = uint16_t(spec.clockSeconds * 10);
        spec.delay = 100;
    }
    if (!regionGiven) {
        spec.regionX = spec.regionY = 0;
        spec.regionWidth = spec.boardWidth;
        spec.regionHeight = spec.boardHeight;
    }
    if (panGiven) {
        // A rectangle not given is the whole region.
        const uint16_t rw = uint16_t(std::clamp(spec.regionWidth, 0, 65535));
        const uint16_t rh = uint16_t(std::clamp(spec.regionHeight, 0, 65535));
        if (!startGiven) pan.startX = pan.startY = 0, pan.startWidth = rw, pan.startHeight = rh;
        if (!endGiven) pan.endX = pan.endY = 0, pan.endWidth = rw, pan.endHeight = rh;
        spec.panZoom = pan;
    }

    BoardImage picture;
    if (!picturePath.empty()) {
        Picture file;
        std::string why;
        if (!file.Load(picturePath, &why)) {
            std::fprintf(stderr, "orvix-effect-harness: %s: %s\n", picturePath.c_str(), why.c_str());
            return 1;
        }
        if (file.Width() > 65535 || file.Height() > 65535 ||
            !MakeBoardImage(spec.format, file.Bits(), uint16_t(file.Width()), uint16_t(file.Height()),
                            file.Stride(), true, picture)) {
            std::fprintf(stderr, "orvix-effect-harness: %s: no picture in format %u\n",
                         picturePath.c_str(), spec.format);
            return 1;
        }
        spec.picture = &picture;
        // An animated picture gives 10001 and 10002 a frame of its own for
        // every frame of the pass.
        for (size_t k = 0; k < file.FrameCount() && file.FrameCount() > 1; ++k) {
            const Picture& frame = file.Frame(k);
            BoardImage b;
            if (!MakeBoardImage(spec.format, frame.Bits(), uint16_t(frame.Width()), uint16_t(frame.Height()),
                                frame.Stride(), true, b))
                break;
            spec.animation.push_back(std::move(b));
        }
    }

    // Clock frames are drawn as the player draws them, at a fixed moment
    // when one is given so that runs can be compared.
    auto rendered = std::make_shared<BoardImage>();
    if (spec.number == EFFECT_CLOCK) {
        WallClock wallClock = SystemWallTime;
        if (clockTime) wallClock = [t = *clockTime] { return WallTime{t, 0}; };
        spec.drawClock = [format = spec.format, wallClock, rendered](EffectContext& c) {
            RenderClock(c, format, wallClock, *rendered);
        };
    }
    BoardImage firstMovieFrame;
    if (!moviePath.empty()) {
        // The movie's first frame is the starting source; every frame of the
        // pass is read from the file again, as the player's worker does.
        ScenarioItem movie;
        movie.type = ITEM_MOVIE;
        movie.tail.moviePath = moviePath;
        const ItemRenderResult first = RenderItem(movie, spec.format, 0, ItemRenderEnvironment{}, firstMovieFrame);
        if (!first.fileOk || !first.made) {
            std::fprintf(stderr, "orvix-effect-harness: %s: not a readable movie\n", moviePath.c_str());
            return 1;
        }
        spec.picture = &firstMovieFrame;
        spec.renderItem = [movie, format = spec.format, rendered](EffectContext& c, uint32_t index) {
            EffectItemFrame frame;
            ScenarioItem copy = movie;
            const ItemRenderResult r = RenderItem(copy, format, int(index), ItemRenderEnvironment{}, *rendered);
            frame.ok = r.fileOk && r.made && ConvertBoardImage(c.source, *rendered);
            frame.settings = copy.effect.settings;
            frame.frameCount = uint32_t(copy.effect.reserved) << 16 | copy.effect.settings.frames;
            return frame;
        };
    }

    std::string error;
    if (!dumpPath.empty()) {
        if (RunDump(spec, dumpPath, &error)) return 0;
        std::fprintf(stderr, "orvix-effect-harness: %s\n", error.c_str());
        return 1;
    }
    bool writeFailed = false;
    const bool ok = RunEffectHarness(
        spec,
        [&](const EffectContext& ctx, uint32_t frame) {
            if (crc) {
                std::printf("%u %08x\n", frame, EffectCrc32(ctx.canvas.pixels.get(), ctx.canvas.size));
                return;
            }
            if (writeFailed) return;
            char name[32];
            std::snprintf(name, sizeof name, "/frame%05u.png", frame);
            if (!WritePng(pngDir + name, ctx.canvas.width, ctx.canvas.height,
                          CanvasToRgb(ctx.canvas, spec.format)))
                writeFailed = true;
        },
        &error);
    if (!ok) {
        std::fprintf(stderr, "orvix-effect-harness: %s\n", error.c_str());
        return 1;
    }
    if (writeFailed) {
        std::fprintf(stderr, "orvix-effect-harness: cannot write into %s\n", pngDir.c_str());
        return 1;
    }
    return 0;
}
