// The rules of the item dialogs with lists and samples, kept apart from the
// windows so they can be checked headless: the clock formats per language,
// the external-information formats and names, the counter tables and their
// sample texts, and the effect chooser's selection rules.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orvix {

// A byte read from an item that indexes a table: outside 0..count-1 it
// reads as 0, so a damaged item never reads past a table.
int TableIndex(int value, int count);

// ---- clock (time display) ---------------------------------------------------

constexpr int kTimeFormatCount = 33;
// The sample text of each format code, which is also its list entry (UTF-8).
extern const char* const kTimeFormatSamples[kTimeFormatCount];
// How many entries the format list has in the language (33 Korean, 14 else).
int TimeFormatEntryCount(bool korean);
// The format code at a list position; -1 past the end.
int FormatOfEntry(int position, bool korean);
// The list position of a code; 0 when the language does not list it.
int EntryOfFormat(int code, bool korean);
// Display seconds as typed: forced into 0..999.
int ClampDisplaySeconds(long long seconds);

// ---- external information ---------------------------------------------------

constexpr int kExternalFormatCount = 8;
constexpr int kExternalSizeCount = 4;
// The list entries (samples of the shown value), the same for every size.
extern const char* const kExternalFormatEntries[kExternalFormatCount];
// The display name of format n (n mod 8), Korean or English.
std::string ExternalFormatName(int format, bool korean);

// The format chosen last for each size during one run of the dialog.
struct ExternalSizeFormats {
    std::array<int, kExternalSizeCount> formats{};
    // The given format for the given size, 0 for the others.
    void Start(int size, int format);
    void Remember(int size, int format);
    int FormatOf(int size) const;
};

// ---- counters ---------------------------------------------------------------

constexpr int kDigitSizeCount = 8;
extern const char* const kDigitSizeNames[kDigitSizeCount];
// Glyph width and height of a size index (out of table: index 0).
int DigitGlyphWidth(int size);
int DigitGlyphHeight(int size);
bool DigitSizeBold(int size);

constexpr int kDDayFormCount = 4;
std::vector<std::string> DDayFormEntries(bool korean);
// The sample text of a form (UTF-8), the same in every language.
std::string DDaySampleText(int form);
// Width of the D-DAY sample canvas for a text of `bytes` CP949 bytes: bold
// sizes with a form ending in one double-byte character are one glyph
// narrower.
int DDaySampleWidth(int bytes, int size, int form);

constexpr int kNoAccidentKindCount = 6;
std::vector<std::string> NoAccidentKindEntries(bool korean);
struct DateFormatEntry {
    int code;
    std::string text;
};
std::vector<DateFormatEntry> NoAccidentDateFormats(bool korean);
// Which controls the kind enables: grouping radios for the counts (0, 1),
// the date format list for the dates (3..5).
bool NoAccidentGroupingEnabled(int kind);
bool NoAccidentDateFormatEnabled(int kind);
// The date format when the dialog opens: 0 for kinds below 3, else the flags.
int NoAccidentInitialDateFormat(int kind, int flags);
// The list position of a date format code; 0 when not listed.
int NoAccidentDateFormatEntry(int code, bool korean);
// The sample text; nullopt when nothing is drawn.
std::optional<std::string> NoAccidentSampleText(int kind, int flags, int size, bool korean);

// ---- effect chooser ---------------------------------------------------------

// What the chooser asks of the effect catalogue.
struct EffectLookup {
    std::function<int(int number)> findGroup;   // 0 when none
    std::function<int(int number)> findIndex;   // 1 when none
    std::function<bool(int number)> known;      // whether the catalogue holds it
    std::function<int(int group, int index)> number, frames, delay;
};

constexpr int kEffectFramesMin = 1, kEffectFramesMax = 256;
constexpr int kEffectDelayMin = 4, kEffectDelayMax = 300;

// The effect dialog's selection rules. Frames and delay, once the dialog
// has them, stay when another effect is picked; only Defaults applies an
// effect's own values. An effect number the catalogue lacks is shown on
// group 0 but kept until the user picks an effect.
class EffectChoice {
public:
    explicit EffectChoice(EffectLookup lookup) : m_lookup(std::move(lookup)) {}

    // Opening with the opener's members (-1: a new effect, frames and delay
    // from the catalogue). Returns the group to show.
    int Open(int effect, int frames, int delay);
    // The group list chose `group` and the effect list was refilled: the
    // row to select in it.
    int GroupShown(int group);
    // A row of the effect list became selected (the user's pick unless
    // `opening`): sets effect, frames and delay.
    void EffectSelected(int row, bool opening);
    // The default button with the effect list's selected row.
    void Defaults(int row);
    // Slider positions (clamped to their ranges) become the members.
    void SetTiming(int frames, int delay);

    std::string FramesLabel() const;
    std::string DelayLabel() const;
    std::string TotalLabel() const;

    int m_nEffect = -1, m_nFrames = -1, m_nDelay = -1;
    int m_nGroup = 0, m_nIndex = 0;
    std::vector<int> m_groupSelection = std::vector<int>(1024, 0);

private:
    EffectLookup m_lookup;
};

} // namespace orvix
