// The digit glyph sets the build draws: every digit of every size and weight
// must be readable on a board, which a rendering fault at small sizes breaks
// (a 7 drawn as a bare slash, a 0 open at the top that reads as U).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/picture.h"

namespace orvix {
namespace {

const std::string kFontDir = std::string(ORVIX_BINARY_DIR) + "/bin/font/";

struct Digit {
    int width = 0, height = 0;
    std::vector<bool> lit;
    int left = 0, right = -1, top = 0, bottom = -1;  // the lit pixels' box

    bool At(int x, int y) const { return lit[size_t(y) * size_t(width) + size_t(x)]; }
    int InkWidth() const { return right - left + 1; }
    int InkHeight() const { return bottom - top + 1; }
    // A stroke crosses the box's middle column (either of the two middle
    // columns when the box is an even number wide) between rows y0 and y1.
    bool MiddleLit(int y0, int y1) const {
        for (int x : {(left + right) / 2, (left + right + 1) / 2})
            for (int y = y0; y <= y1; ++y)
                if (At(x, y)) return true;
        return false;
    }
    // The widest horizontal span of lit pixels on one row between y0 and y1.
    int WidestRow(int y0, int y1) const {
        int widest = 0;
        for (int y = y0; y <= y1; ++y) {
            int first = -1, last = -1;
            for (int x = 0; x < width; ++x)
                if (At(x, y)) {
                    if (first < 0) first = x;
                    last = x;
                }
            if (first >= 0) widest = std::max(widest, last - first + 1);
        }
        return widest;
    }
};

bool LoadDigit(const std::string& path, Digit& d) {
    Picture p;
    if (!p.Load(path) || p.BitsPerPixel() > 8) return false;
    d.width = int(p.Width());
    d.height = int(p.Height());
    d.lit.assign(size_t(d.width) * size_t(d.height), false);
    d.left = d.width;
    d.top = d.height;
    for (int y = 0; y < d.height; ++y)
        for (int x = 0; x < d.width; ++x)
            if (p.IndexRow(uint32_t(y))[x] != 0) {
                d.lit[size_t(y) * size_t(d.width) + size_t(x)] = true;
                d.left = std::min(d.left, x);
                d.right = std::max(d.right, x);
                d.top = std::min(d.top, y);
                d.bottom = std::max(d.bottom, y);
            }
    return true;
}

TEST(DigitGlyphs, EveryDigitOfEverySetIsDistinctAndHasTheStrokesAReaderNeeds) {
    struct Set {
        const char* folder;
        int size, width;
    };
    const Set sets[] = {{"16x16", 16, 8},  {"bold/16x16", 16, 16}, {"32x32", 32, 16}, {"bold/32x32", 32, 32},
                        {"48x48", 48, 24}, {"bold/48x48", 48, 48}, {"64x64", 64, 32}, {"bold/64x64", 64, 64}};
    for (const Set& set : sets) {
        SCOPED_TRACE(set.folder);
        Digit digits[10];
        for (int n = 0; n < 10; ++n) {
            SCOPED_TRACE(n);
            Digit& d = digits[n];
            ASSERT_TRUE(LoadDigit(kFontDir + set.folder + "/" + std::to_string(30 + n) + ".bmp", d))
                << "digit glyphs not built";
            ASSERT_EQ(d.height, set.size);
            ASSERT_EQ(d.width, set.width);
            ASSERT_GE(d.right, d.left) << "no lit pixel";
            // A quarter of the lit box's height from its top and from its bottom.
            const int band = std::max(1, d.InkHeight() / 4);
            const int topEnd = d.top + band - 1, bottomStart = d.bottom - band + 1;
            if (n == 5 || n == 7)
                EXPECT_GE(2 * d.WidestRow(d.top, topEnd), d.InkWidth()) << "no bar across the top";
            if (n == 0 || n == 2 || n == 3 || n == 5 || n == 6 || n == 7 || n == 8 || n == 9)
                EXPECT_TRUE(d.MiddleLit(d.top, topEnd)) << "open at the top";
            if (n == 0 || n == 2 || n == 3 || n == 5 || n == 6 || n == 8 || n == 9)
                EXPECT_TRUE(d.MiddleLit(bottomStart, d.bottom)) << "open at the bottom";
        }
        for (int a = 0; a < 10; ++a)
            for (int b = a + 1; b < 10; ++b) EXPECT_NE(digits[a].lit, digits[b].lit) << a << " and " << b << " alike";
    }
}

}  // namespace
}  // namespace orvix
