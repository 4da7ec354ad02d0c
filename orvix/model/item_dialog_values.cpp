/*
 * Turns the stored numbers of an item into list positions, names, sample texts and glyph sizes,
 * and runs the state of the effect chooser. The table lookups are stateless; most pass their index
 * through TableIndex first, so a damaged number lands on entry 0. ExternalSizeFormats and
 * EffectChoice hold state for one dialog run and must be started with Start or Open. For effects
 * the order is Open, GroupShown with the group it returned, then EffectSelected with opening set;
 * later picks repeat the last two as needed.
 */
#include "orvix/model/item_dialog_values.h"

#include <algorithm>
#include <cstdio>

namespace orvix {

// The result indexes arrays directly, so count must be at least 1 and no larger than the table.
int TableIndex(int value, int count) { return value >= 0 && value < count ? value : 0; }

// ---- clock ------------------------------------------------------------------

const char* const kTimeFormatSamples[kTimeFormatCount] = {
    "11:30PM",        "23:30",           "23:30:55",     "11:30:55PM",   "11시30분",      "23시30분",
    "12월31일",       "12월 31일",       "11시 30분",    "23시 30분",    "2000/01/31",    "01/31/2000",
    "1/31/2000",      "20070131",        "2007년 1월31일", "2007년  1월 31일", "23시30분30초", "23시 30분 30초",
    "1130",           "2330",            "31-01-2000",   "11:30",        "월",            "월요일",
    "2000.01.31",     "Feb.1,2000",      "2000. 01. 31", " 4月 19日",    "[월]",          "오전 2시30분",
    "01-12-13",       "11:30:55.9",      "23:30:55.9",
};

namespace {
// The codes the list offers outside Korean, in list order.
constexpr int kOtherTimeFormats[] = {0, 1, 2, 3, 10, 11, 12, 20, 21, 25, 26, 30, 31, 32};
constexpr int kOtherTimeFormatCount = int(std::size(kOtherTimeFormats));
} // namespace

int TimeFormatEntryCount(bool korean) { return korean ? kTimeFormatCount : kOtherTimeFormatCount; }

// Korean positions are the codes themselves; otherwise the short list translates, so position 4
// gives code 10. The range check must come first because it also guards that array.
int FormatOfEntry(int position, bool korean) {
    if (position < 0 || position >= TimeFormatEntryCount(korean)) return -1;
    return korean ? position : kOtherTimeFormats[position];
}

// Searches through FormatOfEntry, so the two stay inverse for listed codes: outside Korean, code
// 10 gives 4, while the unlisted code 4 gives 0.
int EntryOfFormat(int code, bool korean) {
    for (int i = 0; i < TimeFormatEntryCount(korean); ++i)
        if (FormatOfEntry(i, korean) == code) return i;
    return 0;
}

// Clamps before narrowing to int, so 5000000000 becomes 999 instead of wrapping.
int ClampDisplaySeconds(long long seconds) { return int(std::clamp<long long>(seconds, 0, 999)); }

// ---- external information ---------------------------------------------------

const char* const kExternalFormatEntries[kExternalFormatCount] = {"25.0 C", "77.0 F", "80.0%", "25 C",
                                                                   "77 F",   "80%",    "80.0%B", "80%B"};

// Wraps around instead of falling back to 0: -1 % 8 is -1 in C++, adding 8 gives 7, the last name;
// 9 gives 1.
std::string ExternalFormatName(int format, bool korean) {
    static const char* const kKorean[kExternalFormatCount] = {"섭씨온도표시",  "화씨온도표시",  "습도표시",
                                                              "섭씨온도표시1", "화씨온도표시1", "습도표시1",
                                                              "습도표시2",     "습도표시3"};
    static const char* const kEnglish[kExternalFormatCount] = {
        "Centigrade Display",   "Fahrenheit Display",   "Humidity Display",   "Centigrade Display 1",
        "Fahrenheit Display 1", "Humidity Display 1",   "Humidity Display 2", "Humidity Display 3"};
    // A negative number from a damaged item still names a format.
    const int n = ((format % kExternalFormatCount) + kExternalFormatCount) % kExternalFormatCount;
    return korean ? kKorean[n] : kEnglish[n];
}

// Clears what an earlier run remembered. Start(2, 5) leaves {0, 0, 5, 0}; a size outside the table
// writes slot 0.
void ExternalSizeFormats::Start(int size, int format) {
    formats.fill(0);
    formats[size_t(TableIndex(size, kExternalSizeCount))] = TableIndex(format, kExternalFormatCount);
}

void ExternalSizeFormats::Remember(int size, int format) {
    formats[size_t(TableIndex(size, kExternalSizeCount))] = TableIndex(format, kExternalFormatCount);
}

int ExternalSizeFormats::FormatOf(int size) const { return formats[size_t(TableIndex(size, kExternalSizeCount))]; }

// ---- counters ---------------------------------------------------------------

const char* const kDigitSizeNames[kDigitSizeCount] = {"8x16",  "16x16", "16x32", "32x32",
                                                      "24x48", "48x48", "32x64", "64x64"};

int DigitGlyphHeight(int size) {
    static const int kHeights[kDigitSizeCount] = {16, 16, 32, 32, 48, 48, 64, 64};
    return kHeights[TableIndex(size, kDigitSizeCount)];
}

// Relies on the table order: odd indexes are the square, bold sizes, and even ones are half as
// wide as high.
bool DigitSizeBold(int size) { return TableIndex(size, kDigitSizeCount) % 2 == 1; }

int DigitGlyphWidth(int size) { return DigitSizeBold(size) ? DigitGlyphHeight(size) : DigitGlyphHeight(size) / 2; }

std::vector<std::string> DDayFormEntries(bool korean) {
    if (korean) return {"999", "D-999", "999일", "D-999일"};
    return {"999", "D-999", "999D", "D-999D"};
}

std::string DDaySampleText(int form) {
    static const char* const kSamples[kDDayFormCount] = {"123", "D-123", "123일", "D-123일"};
    return kSamples[TableIndex(form, kDDayFormCount)];
}

// A double-byte character counts as two bytes but fills one square bold glyph. "123일" is 5 bytes:
// at size 3 that is 5 * 32 - 32 = 128 pixels, at size 2 it is 5 * 16 = 80. Without the lower
// bound, empty text would give a negative width.
int DDaySampleWidth(int bytes, int size, int form) {
    const int w = DigitGlyphWidth(size);
    int width = bytes * w;
    const int f = TableIndex(form, kDDayFormCount);
    if (DigitSizeBold(size) && (f == 2 || f == 3)) width -= w;
    return std::max(width, 0);
}

std::vector<std::string> NoAccidentKindEntries(bool korean) {
    if (korean) return {"목표일", "달성일", "달성률", "달성예정일", "시작일", "현재일"};
    return {"Target", "Achieve", "Achieve Rate", "Arrange", "Begin", "Current"};
}

std::vector<DateFormatEntry> NoAccidentDateFormats(bool korean) {
    if (korean) return {{0, "20001231"}, {1, "2000년12월31일"}};
    return {{0, "20001231"}};
}

bool NoAccidentGroupingEnabled(int kind) { return kind == 0 || kind == 1; }
bool NoAccidentDateFormatEnabled(int kind) { return kind >= 3 && kind <= 5; }
int NoAccidentInitialDateFormat(int kind, int flags) { return kind < 3 ? 0 : flags; }

int NoAccidentDateFormatEntry(int code, bool korean) {
    const auto formats = NoAccidentDateFormats(korean);
    for (size_t i = 0; i < formats.size(); ++i)
        if (formats[i].code == code) return int(i);
    return 0;
}

// The kind decides how flags is read: bit 0 picks the date format, the low two bits pick the
// grouping. Outside Korean only one date format exists, so an odd flags value gives nullopt.
std::optional<std::string> NoAccidentSampleText(int kind, int flags, int size, bool korean) {
    if (NoAccidentDateFormatEnabled(kind)) {
        const auto formats = NoAccidentDateFormats(korean);
        const size_t at = size_t(flags & 1);
        if (at >= formats.size()) return std::nullopt;
        return formats[at].text;
    }
    static const char* const kCounts[3][3] = {
        {"1234567890", "1,234,567,890", "12,3456,7890"},
        {"123450", "123,450", "12,3450"},
        {"12340", "12,340", "1,2340"},
    };
    // The widest glyphs get fewer digits: ungrouped, 6 * 48 = 288 and 5 * 64 = 320 pixels, against
    // 10 * 32 = 320 at size 3.
    const int table = size == 5 ? 1 : size == 7 ? 2 : 0;
    if (!NoAccidentGroupingEnabled(kind)) return std::string(kCounts[table][0]);
    // 1 groups by thousands, 2 by ten thousands; 0 and 3 show plain digits.
    const int grouping = flags & 3;
    return std::string(kCounts[table][grouping == 1 ? 1 : grouping == 2 ? 2 : 0]);
}

// ---- effect chooser ---------------------------------------------------------

int EffectChoice::Open(int effect, int frames, int delay) {
    m_nEffect = effect, m_nFrames = frames, m_nDelay = delay;
    // A new effect starts as number 1 and takes the catalogue's timing, replacing the frames and
    // delay passed in.
    if (m_nEffect < 0) {
        m_nEffect = 1;
        m_nGroup = m_lookup.findGroup(1);
        m_nIndex = m_lookup.findIndex(1);
        m_nFrames = m_lookup.frames(m_nGroup, m_nIndex);
        m_nDelay = m_lookup.delay(m_nGroup, m_nIndex);
    } else {
        m_nGroup = m_lookup.findGroup(m_nEffect);
        m_nIndex = m_lookup.findIndex(m_nEffect);
    }
    // Stores the row for its group so that the GroupShown call that follows hands it back.
    m_groupSelection[size_t(TableIndex(m_nGroup, int(m_groupSelection.size())))] = m_nIndex;
    return m_nGroup;
}

int EffectChoice::GroupShown(int group) {
    m_nGroup = group;
    return m_groupSelection[size_t(TableIndex(group, int(m_groupSelection.size())))];
}

// While opening, the row argument is ignored in favour of the index Open found. The row is
// remembered per group, so returning to a group selects it again.
void EffectChoice::EffectSelected(int row, bool opening) {
    if (opening) row = m_nIndex;
    m_groupSelection[size_t(TableIndex(m_nGroup, int(m_groupSelection.size())))] = row;
    m_nIndex = row;
    // Opening on a number the catalogue lacks shows the first effect but
    // keeps the stored number: only the user's pick replaces it.
    if (!(opening && !m_lookup.known(m_nEffect))) m_nEffect = m_lookup.number(m_nGroup, row);
    // Only a negative value takes the catalogue's timing. SetTiming leaves both at 1 or more, so
    // later picks keep them; a stored 0 becomes the minimum, not the catalogue value.
    const int frames = m_nFrames < 0 ? m_lookup.frames(m_nGroup, row) : m_nFrames;
    const int delay = m_nDelay < 0 ? m_lookup.delay(m_nGroup, row) : m_nDelay;
    SetTiming(frames, delay);
}

// A negative row means no selection and changes nothing. Otherwise only the timing changes; the
// effect number and remembered row stay.
void EffectChoice::Defaults(int row) {
    if (row < 0) return;
    SetTiming(m_lookup.frames(m_nGroup, row), m_lookup.delay(m_nGroup, row));
}

void EffectChoice::SetTiming(int frames, int delay) {
    m_nFrames = std::clamp(frames, kEffectFramesMin, kEffectFramesMax);
    m_nDelay = std::clamp(delay, kEffectDelayMin, kEffectDelayMax);
}

std::string EffectChoice::FramesLabel() const { return std::to_string(m_nFrames); }
std::string EffectChoice::DelayLabel() const { return std::to_string(m_nDelay) + " ms"; }
// After SetTiming the product is at most 256 * 300 = 76800, well within int.
std::string EffectChoice::TotalLabel() const { return std::to_string(m_nFrames * m_nDelay) + " ms"; }

} // namespace orvix
