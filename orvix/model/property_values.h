// The rules of the small item and settings dialogs, kept apart from the
// windows so they can be checked headless: value ranges, the corrections a
// dialog makes while the user types, the screen-size totals and grid
// preview layout, the colour picker's eight colours and yymmdd dates.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvix {

// The interface language of the name tables (module types, image format
// names): Korean while the program's own resources are in use. The
// application sets it with its language choice.
bool KoreanInterface();
void SetKoreanInterface(bool korean);

// One range check for every dialog: nullopt when `value` lies in lo..hi,
// else the message to show (the focus then goes back to the control and the
// dialog stays open).
std::optional<std::string> CheckRange(long long value, long long lo, long long hi, bool korean);

// Wait value shown when the dialog opens: at least 10 for milliseconds
// (unit 1), at least 1 for seconds (0) and minutes (2).
unsigned NormaliseWaitValue(unsigned value, int unit);

// Brightness as typed: anything above 100 becomes 100.
unsigned ClampBrightness(unsigned percent);

// The serial output port: index 0 ("COM0") is refused and replaced by 1.
struct PortChoice {
    int port = 1;
    bool refused = false;
};
PortChoice ChooseOutputPort(int selection);
// The text shown when COM0 is refused (eleven blanks at the end).
extern const char* const kUseCom1Message;

// Screen size: the pixel totals as shown ("%d" of count × size) and the
// check on OK (every count and size in 1..1000).
std::string PixelTotal(int modules, int moduleSize);
bool ScreenSizeAcceptable(int across, int down, int moduleWidth, int moduleHeight);

// Screen-size grid preview layout inside the group box (coordinates relative
// to the dialog); the preview always lies within the box's usable area.
struct ModuleGridLayout {
    int cell = 0;              // pixels per module
    int x = 0, y = 0, w = 0, h = 0;  // where the preview static goes
    bool drawCells = false;    // cells below 3 pixels are not drawn
};
ModuleGridLayout LayoutModuleGrid(int boxX, int boxY, int boxW, int boxH, int across, int down);

// Tab positions: always 256 entries; a tab number outside 1..256 and a
// negative position fall back to the previous value.
constexpr int kTabPositionCount = 256;
void NormaliseTabPositions(std::vector<uint32_t>& positions);
unsigned NextTab(long long typed, unsigned previous);
int NextTabPosition(long long typed, int previous);

// The colour picker's table, in COLOR_INDEX order (bit 0 red, bit 1 green,
// bit 2 blue), as COLORREF 0x00BBGGRR, with its names.
constexpr int kPickerColourCount = 8;
extern const uint32_t kPickerColours[kPickerColourCount];
extern const char* const kPickerColourNames[kPickerColourCount];
// Index of `colorref` in the table; 0 when it is not there.
int PickerColourIndex(uint32_t colorref);

// Dates as yymmdd for the years 2000..2099.
int ToYymmdd(int year, int month, int day);
void FromYymmdd(int yymmdd, int& year, int& month, int& day);
// A date range is accepted when the last day is not before the first.
bool DateRangeAcceptable(int fromYymmdd, int toYymmdd);

} // namespace orvix
