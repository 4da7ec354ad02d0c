/*
 * Works out what the controls draw, as plain numbers and strings that a caller can paint or check
 * without a window. Positions become percentages and gradient bands, a heading string becomes
 * columns, and log text becomes stored lines and then positioned pieces. The functions keep no
 * state between calls; only LogLineStore does, and its line indexes shift whenever it drops old
 * lines. Text widths come from the caller's extent callback, so wrapping depends on no font here.
 */
#include "control_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace orvix {

namespace {

// A double as int, clamped to a range every caller can add to.
int ClampToInt(double v) {
    // Casting a NaN or an out-of-range double to int is undefined behaviour, so these tests must
    // come before the cast.
    if (std::isnan(v)) return 0;
    if (v > 1e9) return 1000000000;
    if (v < -1e9) return -1000000000;
    return static_cast<int>(v);
}

} // namespace

int ProgressPercent(int pos, int lower, int upper) {
    if (upper <= lower) return 0;
    // Widened before subtracting, because upper - lower can overflow int when the bounds have
    // opposite signs.
    const double span = static_cast<double>(upper) - static_cast<double>(lower);
    // Adding 0.5 before the truncating cast rounds to nearest: 2 in 0..3 gives 66.67 + 0.5 =
    // 67.17, so 67.
    return ClampToInt((static_cast<double>(pos) - static_cast<double>(lower)) * 100.0 / span + 0.5);
}

std::string ProgressCaption(const std::string& title, int percent) {
    return title + " [" + std::to_string(percent) + "%]";
}

std::string ClipUtf8(const std::string& text, size_t maxChars) {
    size_t chars = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // A character starts at every byte that is not a continuation byte.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            // Cutting at the start of the first character too many keeps the last one whole: for
            // bytes C3 A9 61 and a limit of 1, the cut falls at byte 2.
            if (chars == maxChars) return text.substr(0, i);
            ++chars;
        }
    }
    return text;
}

std::string ColorBarText(int pos, int upper) {
    if (upper <= 0) return {};
    const double ratio = static_cast<double>(pos) / upper;
    // Only a position past the bound gets the decimal; pos equal to upper goes on to the format
    // below and reads "100%".
    if (ratio > 1.0) return "100.0%";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.0f%%", static_cast<double>(pos) * 100.0 / upper);
    return buf;
}

ColorBarPaint LayoutColorBar(int width, int pos, int lower, int upper, ColorRef start, ColorRef end,
                             bool showText) {
    ColorBarPaint paint;
    // Nothing done, no width or no range to measure against: button face.
    if (pos <= lower || width <= 0 || upper <= 0) {
        paint.plain = true;
        return paint;
    }
    // The fill is measured from zero against upper; lower only decided the plain case above. With
    // pos 30, upper 120 and width 200 it is 50 pixels.
    const int filled = ClampToInt(static_cast<double>(pos) / upper * width);
    const int dr = int(RedOf(end)) - int(RedOf(start));
    const int dg = int(GreenOf(end)) - int(GreenOf(start));
    const int db = int(BlueOf(end)) - int(BlueOf(start));
    // One band for each step of the channel that changes most, so neighbouring bands differ by at
    // most about one level per channel.
    const int n = std::max({std::abs(dr), std::abs(dg), std::abs(db)});
    if (n == 0) {
        // One colour: the done part plainly, the rest in the background.
        const int right = std::min(filled, width);
        paint.bands.push_back({0, right, start});
        if (right < width) paint.backLeft = right;
    } else {
        const double w = static_cast<double>(width) / n;
        for (int t = 0; t < n; ++t) {
            ColorBand band;
            // Each left edge uses the same expression as the previous right edge, so rounding
            // leaves neither gap nor overlap between bands.
            band.left = static_cast<int>(t * w);
            band.right = static_cast<int>((t + 1) * w);
            const double f = static_cast<double>(t) / n;
            // The fraction f stays below 1, so each channel lies between its start and end values
            // and fits a byte.
            band.color = MakeColorRef(static_cast<uint8_t>(RedOf(start) + static_cast<int>(f * dr)),
                                      static_cast<uint8_t>(GreenOf(start) + static_cast<int>(f * dg)),
                                      static_cast<uint8_t>(BlueOf(start) + static_cast<int>(f * db)));
            // With more steps than pixels many bands round to no width; these are left out.
            if (band.right > band.left) paint.bands.push_back(band);
            // The band that crosses the fill edge is kept whole and the background starts after
            // it: with bands 2 pixels wide and filled 10, the background begins at 12.
            if (band.right > filled) {
                if (band.right < width) paint.backLeft = band.right;
                break;
            }
        }
    }
    if (showText) paint.text = ColorBarText(pos, upper);
    return paint;
}

std::vector<ColumnHeading> ParseHeadings(const std::string& headings) {
    // Reads a leading integer: blanks, a sign, then digits up to the first other character. Text
    // without digits gives 0.
    auto number = [](const std::string& s) {
        size_t i = 0;
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
        bool negative = false;
        if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
        long long v = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            v = v * 10 + (s[i++] - '0');
            // Capping after each digit keeps v from overflowing, however long the number is.
            if (v > 1000000000) v = 1000000000;
        }
        return static_cast<int>(negative ? -v : v);
    };
    std::vector<ColumnHeading> columns;
    size_t from = 0;
    // The test admits from equal to the size, so a trailing ";" yields one empty part, which ends
    // the parse at the field count below.
    while (from <= headings.size()) {
        size_t semi = headings.find(';', from);
        std::string part = headings.substr(from, semi == std::string::npos ? std::string::npos : semi - from);
        std::vector<std::string> fields;
        size_t f = 0;
        for (;;) {
            size_t comma = part.find(',', f);
            fields.push_back(part.substr(f, comma == std::string::npos ? std::string::npos : comma - f));
            if (comma == std::string::npos) break;
            f = comma + 1;
        }
        if (fields.size() < 2) break;
        ColumnHeading c;
        // The label is taken as it stands, blanks included. "Name,120;Size,2,80" gives Name with
        // align 0 and width 120, then Size with align 2 and width 80.
        c.label = fields[0];
        if (fields.size() >= 3) {
            int a = number(fields[1]);
            c.align = a == 1 ? 1 : a == 2 ? 2 : 0;
            c.width = number(fields[2]);
        } else {
            c.width = number(fields[1]);
        }
        if (c.width < 1) c.width = 1;
        columns.push_back(std::move(c));
        if (semi == std::string::npos) break;
        from = semi + 1;
    }
    return columns;
}

ColorRef LogPaletteColor(int index) {
    static constexpr ColorRef kPalette[16] = {0x000000, 0xFFFFFF, 0x000080, 0x008000, 0x008080, 0x800000,
                                              0x800080, 0x808000, 0xC0C0C0, 0x808080, 0x0000FF, 0x00FF00,
                                              0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00};
    if (index < 0 || index > 15) return 0xFFFFFF;
    return kPalette[index];
}

LogLine MakeLogLine(int textIndex, int backIndex, std::string text, bool colorOn) {
    LogLine line;
    if (colorOn) {
        // Ranges are checked before narrowing, since an index of 257 would otherwise wrap to 1. A
        // negative text index also becomes 0.
        line.textColor = static_cast<uint8_t>(textIndex >= 0 && textIndex < 16 ? textIndex : 0);
        line.backColor = static_cast<uint8_t>(backIndex >= 0 && backIndex < 16 ? backIndex : 1);
    } else {
        line.textColor = 0;
        line.backColor = 1;
    }
    for (char& c : text)
        if (c == '\r' || c == '\n') c = ' ';
    line.text = std::move(text);
    return line;
}

int LogLineStore::Add(LogLine line) {
    if (m_lines.size() >= m_capacity) {
        // A full store with fewer than 2 lines refuses the new one, so a capacity of 1 accepts a
        // single line until Clear.
        if (m_lines.size() < 2) return -1;
        // At capacity 5000 this leaves 4980 lines and the new one gets index 4980; a full store of
        // 10 keeps just its newest line.
        const size_t drop = m_lines.size() < 21 ? m_lines.size() - 1 : 20;
        m_lines.erase(m_lines.begin(), m_lines.begin() + static_cast<std::ptrdiff_t>(drop));
        // Clear does not touch this total.
        m_dropped += drop;
    }
    m_lines.push_back(std::move(line));
    return static_cast<int>(m_lines.size() - 1);
}

int NextTabStop(int x, int tabWidth) {
    if (tabWidth <= 0) return x;
    // The stop is strictly past x: with stops every 8 pixels, 5 moves to 8 and 16 moves to 24.
    return (x / tabWidth + 1) * tabWidth;
}

std::vector<LogPiece> WrapLogLine(const std::u32string& text, int width, int tabWidth,
                                  const std::function<int(size_t, size_t)>& extent) {
    std::vector<LogPiece> pieces;
    const bool wraps = width > 0;
    int row = 0, x = 0;
    bool atBreak = false;  // the row began at a break: its leading blanks are not drawn
    auto newRow = [&] {
        ++row;
        x = 0;
        atBreak = true;
    };
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        if (text[i] == U'\t') {
            const int stop = NextTabStop(x, tabWidth);
            // Without the x > 0 test, a stop wider than the row would start new rows without ever
            // placing the tab.
            if (wraps && stop >= width && x > 0) newRow();
            else x = stop;
            ++i;
            continue;
        }
        size_t runEnd = text.find(U'\t', i);
        if (runEnd == std::u32string::npos) runEnd = n;
        while (i < runEnd) {
            if (atBreak && text[i] == U' ') {
                ++i;
                continue;
            }
            atBreak = false;
            // The run up to the next tab is measured as a whole first, so text that fits stays one
            // piece.
            const int whole = extent(i, runEnd);
            if (!wraps || x + whole <= width) {
                pieces.push_back({i, runEnd, x, row});
                x += whole;
                i = runEnd;
                break;
            }
            // The most characters that fit on the row.
            size_t lo = i, hi = runEnd;
            while (lo < hi) {
                // Rounding mid up makes lo = mid always advance; rounding down would loop forever
                // once hi is lo + 1.
                const size_t mid = lo + (hi - lo + 1) / 2;
                if (x + extent(i, mid) <= width) lo = mid;
                else hi = mid - 1;
            }
            // After the last blank that fits (or the one just past them).
            size_t cut = lo;
            while (cut > i && text[cut] != U' ') --cut;
            // With 10-pixel characters and width 50, "hello world" gives lo = 5, the blank itself:
            // [0,5) goes on row 0, and [6,11) on row 1 once the blank is skipped.
            if (cut > i && text[cut] == U' ') {
                size_t end = cut;
                while (end > i && text[end - 1] == U' ') --end;
                if (end > i) pieces.push_back({i, end, x, row});
                i = cut;
            } else if (x > 0) {
                // The word starts the next row instead.
            } else {
                // A word wider than a whole row: between its characters,
                // and one character at least.
                const size_t end = std::max(lo, i + 1);
                pieces.push_back({i, end, x, row});
                i = end;
            }
            newRow();
        }
    }
    return pieces;
}

} // namespace orvix
