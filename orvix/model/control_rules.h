// The arithmetic of the program's own controls, without windows: the
// progress caption, the colour bar's bands and text, the report list's
// heading string, the coloured log's lines and its drop rule. The wx
// controls in orvix/controls draw what these compute.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace orvix {

// Colours are 0x00BBGGRR, red in the low byte.
using ColorRef = uint32_t;
inline constexpr uint8_t RedOf(ColorRef c) { return static_cast<uint8_t>(c & 0xFF); }
inline constexpr uint8_t GreenOf(ColorRef c) { return static_cast<uint8_t>((c >> 8) & 0xFF); }
inline constexpr uint8_t BlueOf(ColorRef c) { return static_cast<uint8_t>((c >> 16) & 0xFF); }
inline constexpr ColorRef MakeColorRef(uint8_t r, uint8_t g, uint8_t b) {
    return static_cast<ColorRef>(r) | (static_cast<ColorRef>(g) << 8) | (static_cast<ColorRef>(b) << 16);
}

// ---------------------------------------------------------------- progress

// The rounded percentage of `pos` in lower..upper; 0 for an empty or
// reversed range. Not clamped: beyond the upper bound gives more than 100.
int ProgressPercent(int pos, int lower, int upper);
// "title [n%]".
std::string ProgressCaption(const std::string& title, int percent);
// At most `maxChars` characters of UTF-8 `text`, never cutting a character.
std::string ClipUtf8(const std::string& text, size_t maxChars);
inline constexpr size_t kProgressTextMax = 511;

// ------------------------------------------------------------- colour bar

struct ColorBand {
    int left = 0;   // from, inclusive
    int right = 0;  // to, exclusive
    ColorRef color = 0;
    bool operator==(const ColorBand&) const = default;
};

struct ColorBarPaint {
    bool plain = false;              // nothing done: the whole bar in button face
    std::vector<ColorBand> bands;    // the gradient, left to right
    int backLeft = -1;               // the unfilled rest from here, -1 when none
    std::string text;                // the percentage, empty when not shown
};

// The colour bar of `width` pixels at `pos` in lower..upper with the
// gradient start..end. Equal colours fill the done part plainly in `start`
// (one band); an upper bound of 0 or less paints plain.
ColorBarPaint LayoutColorBar(int width, int pos, int lower, int upper, ColorRef start, ColorRef end,
                             bool showText);
// "100.0%" above the upper bound, else the rounded percentage "n%".
std::string ColorBarText(int pos, int upper);

// ------------------------------------------------------------ report list

struct ColumnHeading {
    std::string label;
    int align = 0;  // 0 left, 1 centre, 2 right
    int width = 1;
    bool operator==(const ColumnHeading&) const = default;
};
// Parts separated by ";", each "label, width" or "label, align, width".
// Parsing stops at the first part without a comma; the columns before it
// are returned. A width below 1 is 1; numbers beyond int are clamped.
std::vector<ColumnHeading> ParseHeadings(const std::string& headings);

// ---------------------------------------------------------------- log box

// The 16 colours of the log's palette; an index outside 0-15 gives white.
ColorRef LogPaletteColor(int index);

struct LogLine {
    uint8_t textColor = 0;  // palette index
    uint8_t backColor = 1;
    std::string text;       // CR and LF already blanks
};

// The line the log stores for AddLine: with colours off black on white; a
// text index of 16 or more black; a background index outside 0-15 white.
LogLine MakeLogLine(int textIndex, int backIndex, std::string text, bool colorOn);

// The log's lines with a fixed capacity standing in for a full list box:
// a full store drops its oldest 20 lines (all but one when it holds fewer
// than 21) before it takes the new one.
class LogLineStore {
public:
    explicit LogLineStore(size_t capacity = 5000) : m_capacity(capacity) {}
    // The new line's index, or -1 when the store cannot hold 2 lines.
    int Add(LogLine line);
    void Clear() { m_lines.clear(); }
    size_t Size() const { return m_lines.size(); }
    size_t Capacity() const { return m_capacity; }
    const LogLine& At(size_t i) const { return m_lines[i]; }
    // Lines dropped since the store was made (so owners can move their
    // views).
    size_t Dropped() const { return m_dropped; }

private:
    size_t m_capacity;
    size_t m_dropped = 0;
    std::deque<LogLine> m_lines;
};

// The x of the next tab stop after `x`: stops every `tabWidth` pixels.
int NextTabStop(int x, int tabWidth);

// A piece of a log line as it is drawn: the characters [begin, end) of the
// line, `x` pixels from the text's left edge, on row `row` (0 the first).
struct LogPiece {
    size_t begin = 0, end = 0;
    int x = 0, row = 0;
    bool operator==(const LogPiece&) const = default;
};
// Lays a log line out in rows `width` pixels wide, so that it reads whole
// with no sideways scrolling: a tab moves on to the next stop (every
// `tabWidth` pixels, on a new row when the stop lies past the row's end);
// a row breaks after the last blank that fits, or, in a word wider than
// the row (a path, a run of kanji), between its characters; the blanks at
// a break are not drawn. `extent(begin, end)` is the width of the
// characters [begin, end) drawn together, growing with `end`. With a width
// below 1 the line stays one row.
std::vector<LogPiece> WrapLogLine(const std::u32string& text, int width, int tabWidth,
                                  const std::function<int(size_t, size_t)>& extent);

} // namespace orvix
