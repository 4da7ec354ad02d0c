// Runs any effect number headless and writes what the board would show:
// one PNG per frame, or one CRC-32 per frame.
//
//   orvix-effect-harness --effect N [--format F] [--board WxH]
//       [--region X,Y,W,H] [--source WxH | --picture FILE] [--source-seed S]
//       [--board-seed S]
//       [--frames N] [--delay MS] [--repeat N] [--max-frames N]
//       (--crc | --png DIR)
//   orvix-effect-harness --golden-table [move | picture]
//
// The source is a picture file (any format the picture layer reads,
// converted into the board format as an item's picture is) or a generated
// pattern; the picture already on the board is a pattern too (a board seed
// of 0 starts from black). --golden-table prints the per-frame hashes of
// the move and scroll effects (move, the default) or of the wave, mask,
// enlarge, rotation and burst effects (picture) at the regression
// geometries, in the form the tests keep.
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "orvix/render/effect_harness.h"
#include "platform/picture.h"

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
    const std::string temp = path + ".part";
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) return false;
    const bool written = std::fwrite(png.data(), 1, png.size(), f) == png.size();
    if (std::fclose(f) != 0 || !written) {
        std::remove(temp.c_str());
        return false;
    }
    return std::rename(temp.c_str(), path.c_str()) == 0;
}

bool ParseInts(const char* text, char sep, int* out, int count) {
    const char* p = text;
    for (int i = 0; i < count; ++i) {
        char* end = nullptr;
        const long v = std::strtol(p, &end, 10);
        if (end == p || v < -1000000 || v > 1000000) return false;
        out[i] = int(v);
        if (i + 1 < count) {
            if (*end != sep) return false;
            p = end + 1;
        } else if (*end != '\0') {
            return false;
        }
    }
    return true;
}

bool ParseUnsigned(const char* text, unsigned long max, unsigned long* out) {
    char* end = nullptr;
    const unsigned long v = std::strtoul(text, &end, 10);
    if (end == text || *end != '\0' || v > max || text[0] == '-') return false;
    *out = v;
    return true;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: orvix-effect-harness --effect N [--format F] [--board WxH]\n"
                 "         [--region X,Y,W,H] [--source WxH | --picture FILE] [--source-seed S]\n"
                 "         [--board-seed S]\n"
                 "         [--frames N] [--delay MS] [--repeat N] [--max-frames N]\n"
                 "         (--crc | --png DIR)\n"
                 "       orvix-effect-harness --golden-table [move | picture]\n");
    return 2;
}

int GoldenTable(const std::string& table) {
    std::vector<uint16_t> numbers(std::begin(kMoveGoldenEffects), std::end(kMoveGoldenEffects));
    if (table == "picture")
        numbers = PictureGoldenEffects();
    else if (table != "move")
        return Usage();
    for (uint16_t number : numbers) {
        for (int g = 0; g < kMoveGoldenGeometries; ++g) {
            std::string error;
            const std::vector<uint32_t> hashes = EffectFrameHashes(MoveGoldenSpec(g, number), &error);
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

}  // namespace

int main(int argc, char** argv) {
    EffectHarnessSpec spec;
    bool haveEffect = false, crc = false;
    std::string pngDir;
    bool regionGiven = false;
    std::string picturePath;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--golden-table")
            return GoldenTable(i + 1 < argc ? argv[i + 1] : "move");
        if (arg == "--crc") {
            crc = true;
            continue;
        }
        if (i + 1 >= argc) return Usage();
        const char* value = argv[++i];
        unsigned long u = 0;
        int v[4];
        if (arg == "--effect" && ParseUnsigned(value, 65535, &u)) {
            spec.number = uint16_t(u);
            haveEffect = true;
        } else if (arg == "--format" && ParseUnsigned(value, 65535, &u)) {
            spec.format = uint16_t(u);
        } else if (arg == "--board" && ParseInts(value, 'x', v, 2)) {
            spec.boardWidth = v[0];
            spec.boardHeight = v[1];
        } else if (arg == "--region" && ParseInts(value, ',', v, 4)) {
            spec.regionX = v[0];
            spec.regionY = v[1];
            spec.regionWidth = v[2];
            spec.regionHeight = v[3];
            regionGiven = true;
        } else if (arg == "--source" && ParseInts(value, 'x', v, 2)) {
            spec.sourceWidth = v[0];
            spec.sourceHeight = v[1];
        } else if (arg == "--source-seed" && ParseUnsigned(value, 0xFFFFFFFFul, &u)) {
            spec.sourceSeed = uint32_t(u);
        } else if (arg == "--board-seed" && ParseUnsigned(value, 0xFFFFFFFFul, &u)) {
            spec.boardSeed = uint32_t(u);
        } else if (arg == "--frames" && ParseUnsigned(value, 65535, &u)) {
            spec.frames = uint16_t(u);
        } else if (arg == "--delay" && ParseUnsigned(value, 65535, &u)) {
            spec.delay = uint16_t(u);
        } else if (arg == "--repeat" && ParseUnsigned(value, 255, &u)) {
            spec.repeatLowByte = uint8_t(u);
        } else if (arg == "--max-frames" && ParseUnsigned(value, 10000000, &u)) {
            spec.maxFrames = uint32_t(std::max(1ul, u));
        } else if (arg == "--picture") {
            picturePath = value;
        } else if (arg == "--png") {
            pngDir = value;
        } else {
            return Usage();
        }
    }
    if (!haveEffect || crc == !pngDir.empty()) return Usage();
    if (!regionGiven) {
        spec.regionX = spec.regionY = 0;
        spec.regionWidth = spec.boardWidth;
        spec.regionHeight = spec.boardHeight;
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
    }

    bool writeFailed = false;
    std::string error;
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
