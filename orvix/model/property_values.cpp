/*
 * Checks and normalises values typed into property fields, and lays out the module preview. Apart
 * from the interface flag and the tab list resized in place, the functions work only on their
 * arguments. Out-of-range input is handled in one of three ways: a message, the nearest limit, or
 * the previous value.
 */
#include "orvix/model/property_values.h"

#include <algorithm>
#include <cstdio>

namespace orvix {

namespace {
bool g_korean = true;
}

bool KoreanInterface() { return g_korean; }
void SetKoreanInterface(bool korean) { g_korean = korean; }

// Both limits are allowed. An empty result means the value is good; otherwise it holds the
// message. The language comes from the argument, not from the stored flag.
std::optional<std::string> CheckRange(long long value, long long lo, long long hi, bool korean) {
    if (value >= lo && value <= hi) return std::nullopt;
    char text[160];
    if (korean)
        std::snprintf(text, sizeof text, "%lld에서 %lld 사이의 정수를 입력하십시오.", lo, hi);
    else
        std::snprintf(text, sizeof text, "Please enter an integer between %lld and %lld.", lo, hi);
    return std::string(text);
}

unsigned NormaliseWaitValue(unsigned value, int unit) {
    // Unit 1 has a minimum of 10, so 3 becomes 10; with other units only 0 is raised, to 1.
    const unsigned least = unit == 1 ? 10u : 1u;
    return std::max(value, least);
}

unsigned ClampBrightness(unsigned percent) { return std::min(percent, 100u); }

const char* const kUseCom1Message = "Com1 을 사용하세요.           ";

PortChoice ChooseOutputPort(int selection) {
    if (selection == 1) return {1, false};
    return {1, true};
}

std::string PixelTotal(int modules, int moduleSize) {
    // Widened before multiplying, so 100000 times 50000 does not overflow int.
    return std::to_string(static_cast<long long>(modules) * moduleSize);
}

bool ScreenSizeAcceptable(int across, int down, int moduleWidth, int moduleHeight) {
    for (int v : {across, down, moduleWidth, moduleHeight})
        if (v < 1 || v > 1000) return false;
    return true;
}

// Sizes square cells by the larger count and centres the grid. A 215 by 130 box at 0,0 leaves 200
// by 100 usable; 3 across and 2 down give cells of 66, width 198, height 132 cut to 100, and
// origin 6,5.
ModuleGridLayout LayoutModuleGrid(int boxX, int boxY, int boxW, int boxH, int across, int down) {
    ModuleGridLayout g;
    const int ux = boxX + 5, uy = boxY + 5, uw = boxW - 15, uh = boxH - 30;
    if (across <= 0 || down <= 0) {
        g.x = ux, g.y = uy;
        return g;
    }
    if (down < across)
        g.cell = uw < across ? 1 : uw / across;
    else
        g.cell = uh < down ? 1 : uh / down;
    // More modules than pixels: the preview fills the usable area and no
    // more (it was as wide as the module count, over the fields beside).
    g.w = std::min(g.cell * across, std::max(uw, 0));
    g.h = std::min(g.cell * down, std::max(uh, 0));
    g.x = ux + (uw - g.w) / 2;
    g.y = uy + (uh - g.h) / 2;
    g.drawCells = g.cell >= 3;
    return g;
}

// Extra positions are dropped and absent ones become 0.
void NormaliseTabPositions(std::vector<uint32_t>& positions) { positions.resize(kTabPositionCount, 0); }

unsigned NextTab(long long typed, unsigned previous) {
    // Tabs count from 1; the test precedes the cast, so a huge number cannot wrap into range.
    return typed < 1 || typed > kTabPositionCount ? previous : static_cast<unsigned>(typed);
}

int NextTabPosition(long long typed, int previous) {
    return typed < 0 || typed > 0x7FFFFFFF ? previous : static_cast<int>(typed);
}

const uint32_t kPickerColours[kPickerColourCount] = {0x000000, 0x0000FF, 0x00FF00, 0x00FFFF,
                                                     0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
const char* const kPickerColourNames[kPickerColourCount] = {"Black", "Red",      "Green", "Yellow",
                                                            "Blue",  "Magenta ", "Cyan",  "White"};

int PickerColourIndex(uint32_t colorref) {
    // The top byte is masked off before comparing; a colour not in the table selects index 0,
    // black.
    for (int i = 0; i < kPickerColourCount; ++i)
        if (kPickerColours[i] == (colorref & 0xFFFFFF)) return i;
    return 0;
}

int ToYymmdd(int year, int month, int day) { return (year % 100) * 10000 + month * 100 + day; }

void FromYymmdd(int yymmdd, int& year, int& month, int& day) {
    // The century is fixed: 261217 gives 2026, and a 1999 date comes back as 2099.
    year = 2000 + yymmdd / 10000 % 100;
    month = yymmdd / 100 % 100;
    day = yymmdd % 100;
}

// Plain comparison works because the year holds the highest digits; equal dates pass.
bool DateRangeAcceptable(int fromYymmdd, int toYymmdd) { return toYymmdd >= fromYymmdd; }

} // namespace orvix
