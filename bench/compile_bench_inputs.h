// What the compile benchmarks compile: generated pictures, a 100-frame GIF
// made by Pillow, and a text renderer that draws a box as wide as the text
// is long (so the benchmarks measure the compile, not the fonts).
#pragma once

#include "orvix/model/compile_services.h"
#include "platform/picture.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace orvix::bench {

// A w x h BMP of a pattern of `seed` in `folder` (ending in a separator).
inline std::string MakePicture(const std::string& folder, uint32_t w, uint32_t h, int seed) {
    Picture p;
    p.Create(w, h);
    for (uint32_t y = 0; y < h; ++y) {
        uint8_t* row = p.RowFromTop(y);
        for (uint32_t x = 0; x < w; ++x) {
            row[3 * x] = uint8_t(x + seed);
            row[3 * x + 1] = uint8_t(y * 3);
            row[3 * x + 2] = uint8_t((x ^ y) + seed * 7);
        }
    }
    const std::string path = folder + "p" + std::to_string(w) + "x" + std::to_string(h) + "-" +
                             std::to_string(seed) + ".bmp";
    p.SaveBmp(path);
    return path;
}

// A 128 x 32 GIF of 100 frames; empty when Pillow could not make it.
inline std::string MakeGif(const std::string& folder) {
    const std::string path = folder + "anim100.gif";
    const std::string cmd =
        "/usr/bin/python3 -c \"from PIL import Image\n"
        "fs=[Image.new('RGB',(128,32),((i*5)%256,(i*9)%256,(i*13)%256)) for i in range(100)]\n"
        "fs[0].save('" + path + "',save_all=True,append_images=fs[1:],duration=50)\"";
    return std::system(cmd.c_str()) == 0 ? path : std::string();
}

class BoxText final : public ICompileTextRenderer {
public:
    bool RenderText(const TextRenderJob& job, Picture& out) override {
        if (!out.Create(static_cast<uint32_t>(64 + job.rtf.size()), 32)) return false;
        for (uint32_t x = 0; x < out.Width(); x += 3) out.SetPixel(x, 5, 0xFFFFFF);
        return true;
    }
    bool RenderCharLine(const CharLineJob&, Picture&) override { return false; }
};

} // namespace orvix::bench
