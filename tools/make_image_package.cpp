// Writes the built-in image package that ships in the program's "ipack"
// folder: signs drawn here from simple shapes (arrows, a check mark, a
// cross, a warning, no entry, a star, a heart, a circle), each in a board
// version of 32 x 32 pixels and a preview version of 64 x 64.
//
//   orvix-make-image-package OUTDIR
//
// OUTDIR receives "Orvix signs.kep" (package key 1), the package the
// sample "Every item type" names. The drawing is the same on every
// machine: no font or picture file is read.
#include "orvix/render/image_package.h"
#include "platform/file_io.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace orvix;

namespace {

constexpr uint16_t kBlack = 0x0000, kWhite = 0xFFFF, kRed = 0xF800, kGreen = 0x07E0, kYellow = 0xFFE0,
                   kBlue = 0x001F;

struct Pt {
    double x, y;
};

// Even-odd rule.
bool InPolygon(const std::vector<Pt>& poly, Pt p) {
    bool inside = false;
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const Pt a = poly[i], b = poly[j];
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) inside = !inside;
    }
    return inside;
}

double SegmentDistance(Pt p, Pt a, Pt b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    double t = ((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy);
    t = std::fmax(0.0, std::fmin(1.0, t));
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

double Distance(Pt a, Pt b) { return std::hypot(a.x - b.x, a.y - b.y); }

// A sign: the colour of the point (x, y) of the unit square, y down.
using Sign = std::function<uint16_t(Pt)>;

// The arrow pointing right, turned by `quarterTurns` clockwise.
Sign Arrow(int quarterTurns) {
    return [quarterTurns](Pt p) -> uint16_t {
        for (int i = 0; i < quarterTurns; ++i) p = {p.y, 1.0 - p.x};  // back to the right-pointing one
        static const std::vector<Pt> shape = {{0.08, 0.36}, {0.52, 0.36}, {0.52, 0.12}, {0.94, 0.5},
                                              {0.52, 0.88}, {0.52, 0.64}, {0.08, 0.64}};
        return InPolygon(shape, p) ? kGreen : kBlack;
    };
}

std::vector<Sign> Signs() {
    return {
        Arrow(0), Arrow(2), Arrow(3), Arrow(1),
        // A check mark.
        [](Pt p) -> uint16_t {
            const double d = std::fmin(SegmentDistance(p, {0.12, 0.52}, {0.4, 0.8}),
                                       SegmentDistance(p, {0.4, 0.8}, {0.9, 0.18}));
            return d <= 0.09 ? kGreen : kBlack;
        },
        // A cross.
        [](Pt p) -> uint16_t {
            const double d = std::fmin(SegmentDistance(p, {0.15, 0.15}, {0.85, 0.85}),
                                       SegmentDistance(p, {0.85, 0.15}, {0.15, 0.85}));
            return d <= 0.09 ? kRed : kBlack;
        },
        // A warning: a yellow triangle with a black exclamation mark.
        [](Pt p) -> uint16_t {
            if (!InPolygon({{0.5, 0.04}, {0.97, 0.94}, {0.03, 0.94}}, p)) return kBlack;
            if (SegmentDistance(p, {0.5, 0.36}, {0.5, 0.64}) <= 0.055 || Distance(p, {0.5, 0.8}) <= 0.065)
                return kBlack;
            return kYellow;
        },
        // No entry: a red disc with a white bar.
        [](Pt p) -> uint16_t {
            if (Distance(p, {0.5, 0.5}) > 0.46) return kBlack;
            return p.x >= 0.2 && p.x <= 0.8 && p.y >= 0.41 && p.y <= 0.59 ? kWhite : kRed;
        },
        // A five-pointed star.
        [](Pt p) -> uint16_t {
            std::vector<Pt> star;
            for (int i = 0; i < 10; ++i) {
                const double angle = -M_PI / 2 + i * M_PI / 5, r = i % 2 ? 0.2 : 0.48;
                star.push_back({0.5 + r * std::cos(angle), 0.53 + r * std::sin(angle)});
            }
            return InPolygon(star, p) ? kYellow : kBlack;
        },
        // A heart: (x² + y² - 1)³ - x²y³ <= 0, y up.
        [](Pt p) -> uint16_t {
            const double x = (p.x - 0.5) * 2.6, y = (0.55 - p.y) * 2.6;
            const double a = x * x + y * y - 1;
            return a * a * a - x * x * y * y * y <= 0 ? kRed : kBlack;
        },
        // A ring.
        [](Pt p) -> uint16_t {
            const double d = Distance(p, {0.5, 0.5});
            return d <= 0.46 && d >= 0.3 ? kBlue : kBlack;
        },
    };
}

// The sign sampled at the centre of each pixel of a side x side picture.
ImagePackagePicture Draw(const Sign& sign, uint16_t side) {
    ImagePackagePicture picture;
    picture.width = picture.height = side;
    picture.pixels.reserve(size_t(side) * side);
    for (uint16_t row = 0; row < side; ++row)
        for (uint16_t col = 0; col < side; ++col)
            picture.pixels.push_back(sign({(col + 0.5) / side, (row + 0.5) / side}));
    return picture;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: orvix-make-image-package OUTDIR\n");
        return 2;
    }
    std::vector<std::pair<ImagePackagePicture, ImagePackagePicture>> images;
    for (const Sign& sign : Signs()) images.emplace_back(Draw(sign, 32), Draw(sign, 64));
    const std::vector<uint8_t> package = EncodeImagePackage(1, "Orvix signs", images);
    if (package.empty()) {
        std::fprintf(stderr, "orvix-make-image-package: the signs make no package\n");
        return 1;
    }
    const std::filesystem::path dir = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    const std::string path = (dir / "Orvix signs.kep").string();
    std::string why;
    if (!WriteFileAtomic(path, package, &why)) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), why.c_str());
        return 1;
    }
    return 0;
}
