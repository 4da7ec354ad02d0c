// The effect catalogue: the numbers items carry and boards play, the
// settings an item stores for its effect, and the built-in table of 11
// groups and 158 effects the editor offers, with default frame counts,
// frame delays and Korean and English names.
//
// Names are UTF-8. Korean names are used when the interface language is 1
// (Korean); every other language value, Turkish and Japanese included, gets
// the English names.
#pragma once

#include "orvix/model/effect_settings.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/byte_io.h"

namespace orvix {

// Effect numbers. 16-bit in items and in the engine. The catalogue ranges are
// 0-23, 101-127, 201-220, 301-320, 401-404, 411-420, 501-506, 601-616,
// 621-622, 701-703 and 1001-1026; every number between them is unknown.
enum EffectNumber : uint16_t {
    // Group 0: Move
    EFFECT_NO_ACTION = 0,
    EFFECT_CYLINDER = 23,
    EFFECT_LEFT = 1,
    EFFECT_RIGHT = 2,
    EFFECT_TOP = 3,
    EFFECT_BOTTOM = 4,
    EFFECT_LEFT1 = 8,
    EFFECT_LEFT2 = 9,
    EFFECT_LEFT3 = 10,
    EFFECT_LEFT4 = 12,
    EFFECT_LEFT5 = 22,
    EFFECT_RIGHT1 = 13,
    EFFECT_TOP1 = 14,
    EFFECT_BOTTOM1 = 15,
    EFFECT_LEFT_RIGHT = 16,
    EFFECT_LEFT_RIGHT1 = 17,
    EFFECT_LEFT_RIGHT2 = 18,
    EFFECT_LEFT_RIGHT3 = 19,
    EFFECT_TOP2 = 20,
    EFFECT_TOP3 = 21,

    // Group 1: Scroll
    EFFECT_SCROLL_UP_DOWN = 5,
    EFFECT_SCROLL_UP = 6,
    EFFECT_SCROLL_DOWN = 7,
    EFFECT_SCROLL_LEFT = 11,

    // Group 2: Patterns, first set
    EFFECT_SPRAY = 101,
    EFFECT_WATER_DROP1 = 102,
    EFFECT_WATER_DROP2 = 103,
    EFFECT_CIRCLE1 = 104,
    EFFECT_CIRCLE2 = 105,
    EFFECT_CIRCLE3 = 106,
    EFFECT_FAN1 = 107,
    EFFECT_FAN2 = 108,
    EFFECT_FAN3 = 109,
    EFFECT_DIAMOND1 = 110,
    EFFECT_DIAMOND2 = 111,
    EFFECT_LASER = 112,
    EFFECT_AT1 = 113,  // shown as "Bing1"
    EFFECT_AT2 = 114,
    EFFECT_BLOCK1 = 115,
    EFFECT_CIRCLE_ROTATION = 116,
    EFFECT_CURTAIN1 = 117,
    EFFECT_STAR_ENLARGE = 118,
    EFFECT_BLOCK2 = 119,
    EFFECT_FLOWER1 = 120,
    EFFECT_CURTAIN2 = 121,
    EFFECT_AT3 = 122,
    EFFECT_CHECK1 = 123,
    EFFECT_AT4 = 124,
    EFFECT_BLOCK_MOVE1 = 125,
    EFFECT_BLOCK_LAY1 = 126,
    EFFECT_BLOCK3 = 127,

    // Group 3: Patterns, second set
    EFFECT_WATER_DROP3 = 201,
    EFFECT_CIRCLE4 = 202,
    EFFECT_FAN4 = 203,
    EFFECT_FAN5 = 204,
    EFFECT_FAN6 = 205,
    EFFECT_DIAMOND3 = 206,
    EFFECT_CURTAIN3 = 207,
    EFFECT_AT5 = 208,
    EFFECT_AT6 = 209,
    EFFECT_CURTAIN4 = 210,
    EFFECT_AT7 = 211,
    EFFECT_AT8 = 212,
    EFFECT_FLOWER2 = 213,
    EFFECT_CURTAIN5 = 214,
    EFFECT_AT9 = 215,
    EFFECT_BLOCK_MOVE2 = 216,
    EFFECT_BLOCK_LAY2 = 217,
    EFFECT_CHECK2 = 218,
    EFFECT_AT10 = 219,
    EFFECT_BLOCK4 = 220,

    // Group 4: Enlarge
    EFFECT_ENLARGE_CENTER = 301,
    EFFECT_ENLARGE_CENTER1 = 302,
    EFFECT_ENLARGE_LEFT_TOP = 303,
    EFFECT_ENLARGE_RIGHT_TOP = 304,
    EFFECT_ENLARGE_LEFT_BOTTOM = 305,
    EFFECT_ENLARGE_RIGHT_BOTTOM = 306,
    EFFECT_ENLARGE_LEFT_TO_RIGHT = 307,
    EFFECT_ENLARGE_RIGHT_TO_LEFT = 308,
    EFFECT_ENLARGE_TOP_TO_BOTTOM = 309,
    EFFECT_ENLARGE_BOTTOM_TO_TOP = 310,

    // Group 5: Reduce
    EFFECT_REDUCTION_CENTER = 311,
    EFFECT_REDUCTION_CENTER1 = 312,
    EFFECT_REDUCTION_LEFT_TOP = 313,
    EFFECT_REDUCTION_RIGHT_TOP = 314,
    EFFECT_REDUCTION_LEFT_BOTTOM = 315,
    EFFECT_REDUCTION_RIGHT_BOTTOM = 316,
    EFFECT_REDUCTION_LEFT_TO_RIGHT = 317,
    EFFECT_REDUCTION_RIGHT_TO_LEFT = 318,
    EFFECT_REDUCTION_TOP_TO_BOTTOM = 319,
    EFFECT_REDUCTION_BOTTOM_TO_TOP = 320,

    // Group 6: Rotations
    EFFECT_LEFT_ROTATE = 401,
    EFFECT_RIGHT_ROTATE = 402,
    EFFECT_BOTTOM_ROTATE = 403,
    EFFECT_TOP_ROTATE = 404,
    EFFECT_3D1 = 411,
    EFFECT_3D2 = 412,
    EFFECT_3D3 = 413,
    EFFECT_3D4 = 414,
    EFFECT_3D5 = 415,
    EFFECT_3D6 = 416,
    EFFECT_3D7 = 417,
    EFFECT_3D8 = 418,
    EFFECT_3D9 = 419,
    EFFECT_3D10 = 420,

    // Group 7: Bursts
    EFFECT_BURST1 = 501,
    EFFECT_BURST2 = 502,
    EFFECT_BURST3 = 503,
    EFFECT_BURST4 = 504,
    EFFECT_BURST5 = 505,
    EFFECT_BURST6 = 506,

    // Group 8: Transitions (wipes)
    EFFECT_TRANSITION_LEFT_TO_RIGHT = 601,
    EFFECT_TRANSITION_RIGHT_TO_LEFT = 602,
    EFFECT_TRANSITION_TOP_TO_BOTTOM = 603,
    EFFECT_TRANSITION_BOTTOM_TO_TOP = 604,
    EFFECT_TRANSITION_MIDDLE_TO_SIDE = 605,
    EFFECT_TRANSITION_SIDE_TO_MIDDLE = 606,
    EFFECT_TRANSITION_MIDDLE_TO_TB = 607,
    EFFECT_TRANSITION_TB_TO_MIDDLE = 608,
    EFFECT_TRANSITION_LEFT_TO_RIGHT_M = 609,
    EFFECT_TRANSITION_RIGHT_TO_LEFT_M = 610,
    EFFECT_TRANSITION_TOP_TO_BOTTOM_M = 611,
    EFFECT_TRANSITION_BOTTOM_TO_TOP_M = 612,
    EFFECT_TRANSITION_MIDDLE_TO_SIDE_M = 613,
    EFFECT_TRANSITION_SIDE_TO_MIDDLE_M = 614,
    EFFECT_TRANSITION_MIDDLE_TO_TB_M = 615,
    EFFECT_TRANSITION_TB_TO_MIDDLE_M = 616,
    EFFECT_BLOCK_TRANS_LEFT_TO_RIGHT = 621,
    EFFECT_BLOCK_TRANS_RIGHT_TO_LEFT = 622,

    // Group 9: Wait actions
    EFFECT_COLOR_REVERSE = 1001,
    EFFECT_COLOR_BLINK = 1002,
    EFFECT_NEON1 = 1003,
    EFFECT_NEON2 = 1004,
    EFFECT_NEON3 = 1005,
    EFFECT_FIRE1 = 1006,
    EFFECT_FIRE2 = 1007,
    EFFECT_VIBRATION1 = 1008,
    EFFECT_VIBRATION2 = 1009,
    EFFECT_FLASH = 1010,
    EFFECT_COLOR_REVERSE1 = 1011,
    EFFECT_BACKGROUND_ACTION = 1012,
    EFFECT_BACKGROUND_ACTION1 = 1013,
    EFFECT_BACKGROUND_ACTION2 = 1014,
    EFFECT_BACKGROUND_ACTION3 = 1015,
    EFFECT_BACKGROUND_ACTION4 = 1016,
    EFFECT_BACKGROUND_PATTERN1 = 1017,
    EFFECT_BACKGROUND_PATTERN2 = 1018,
    EFFECT_BACKGROUND_PATTERN3 = 1019,
    EFFECT_BACKGROUND_PATTERN4 = 1020,
    EFFECT_BACKGROUND_PATTERN5 = 1021,
    EFFECT_BACKGROUND_PATTERN6 = 1022,
    EFFECT_BACKGROUND_PATTERN7 = 1023,
    EFFECT_BACKGROUND_PATTERN8 = 1024,
    EFFECT_BACKGROUND_PATTERN9 = 1025,
    EFFECT_BACKGROUND_PATTERN10 = 1026,

    // Group 10: Fades
    EFFECT_FADE_IN = 701,
    EFFECT_FADE_IN1 = 702,
    EFFECT_FADE_IN2 = 703,

    // Numbers the simulation sets itself; they never appear in the catalogue.
    EFFECT_PLAIN_WAIT = 5001,        // wait item: frames hold the wait amount, delay the unit
    EFFECT_PAN_WIDE_SOURCE = 6001,   // pan across a source wider than the region
    EFFECT_CLOCK = 7001,             // clock item; handled by the simulation loop itself
    EFFECT_PAN_ZOOM = 8001,          // pan/zoom region effect item
    EFFECT_ANIMATED_PICTURE = 10001, // animated picture, re-rendered frame by frame
    EFFECT_REPEATED_ITEM = 10002,    // item file with frames of its own, repeated
};

// The interface language whose names the catalogue gives (the program's
// language value: 0 English, 1 Korean, 2 Turkish, 3 Japanese).
inline constexpr int kEffectLanguageKorean = 1;
inline bool UsesKoreanEffectNames(int language) { return language == kEffectLanguageKorean; }

inline constexpr int kEffectGroupCount = 11;
inline constexpr int kEffectCount = 158;

// Frame counts that are computed at look-up time rather than stored: the
// width (effects 1 and 2) or height (effects 3 and 4) of the simulated
// region in pixels, so that a move across the region advances one pixel a
// frame.
inline constexpr int32_t kEffectFramesRegionWidth = -1;
inline constexpr int32_t kEffectFramesRegionHeight = -2;

// One row of the built-in table.
struct EffectCatalogueEntry {
    int32_t number;
    int32_t frames;   // default frame count, or one of the kEffectFramesRegion* markers
    int32_t delay;    // default frame delay in ms
    const char* korean;
    const char* english;

    const char* Name(int language) const { return UsesKoreanEffectNames(language) ? korean : english; }
};

struct EffectRegionSize {
    int width = 0;
    int height = 0;
};

// The rows of a group, in catalogue order; group 0's rows for any group
// outside 0-10.
std::span<const EffectCatalogueEntry> GetEffectGroupTable(int group);
// The names of a group's rows in `language`; group 0's for any group outside 0-10.
std::vector<std::string> GetEffectGroupNames(int group, int language);
// The display name of a group ("" for a group outside 0-10). Group names 1 to
// 9 begin with a blank.
std::string GetEffectGroupName(int group, int language);

// Look-ups by group and index. A group or index outside the catalogue gets
// the first row of group 0 ("No Action", 30 frames, 30 ms), so a bad pick
// never reads past a table.
const EffectCatalogueEntry& GetEffectEntry(int group, int index);
int GetEffectNumber(int group, int index);
// The default frame count; for effects 1-4 the region's width or height.
int GetEffectFrames(int group, int index, EffectRegionSize region);
int GetEffectDelay(int group, int index);
std::string GetEffectName(int group, int index, int language);

// Look-ups by number. The first row carrying the number, groups 0 to 10 in
// order, wins (11 "Left" of the scroll group and 1 "Left" share a name, not
// a number).
// The name of `number`, or the name of row 0 of group 0 ("No Action" /
// "효과없음") when the catalogue does not hold it.
std::string GetEffectNameByNumber(int number, int language);
// The group holding `number`; 0 when none does.
int FindEffectGroup(int number);
// The index of `number` within its group; 1 (not 0) when no group holds it.
int FindEffectIndex(int number);
// The row carrying `number`, or nullptr.
const EffectCatalogueEntry* FindEffectEntry(int number);

// Where the effect lists take the current interface language and the size
// of the simulation's region from. The program installs its sources at
// start-up; until then names are English and the region is 0 x 0. Called on
// the user-interface thread only.
struct EffectCatalogueEnvironment {
    std::function<int()> language;
    std::function<EffectRegionSize()> regionSize;
};
// Installs `environment` (empty functions restore the defaults) and returns
// the previous one.
EffectCatalogueEnvironment SetEffectCatalogueEnvironment(EffectCatalogueEnvironment environment);
int CurrentEffectLanguage();
EffectRegionSize CurrentEffectRegionSize();

// One loaded row of the effect item list: the values as they were when the
// list loaded the catalogue.
struct LoadedEffectEntry {
    std::string name;
    int32_t number = 0;
    int32_t frames = 0;
    int32_t delay = 0;
    int32_t defaultFrames = 0;
    int32_t defaultDelay = 0;
};

// What the effect item list holds apart from its window: the catalogue as
// loaded once (in the language and with the region size of that moment) and
// the group shown. The look-ups by group and index read the built-in table
// and the current environment each time.
class EffectItemListModel {
public:
    // Loads the 11 groups with `language` and `region`.
    void LoadCatalogue(int language, EffectRegionSize region);
    bool IsLoaded() const { return m_loaded; }

    int GetGroupCount() const { return kEffectGroupCount; }
    int GetShownGroup() const { return m_shownGroup; }
    // The loaded entries of a group (empty for a group outside 0-10 or
    // before loading).
    std::span<const LoadedEffectEntry> GetLoadedGroup(int group) const;

    // false, changing nothing, when `group` is the group shown or outside
    // 0 to group count - 1; otherwise makes it the shown group and returns
    // true (the control then refills its rows from GetLoadedGroup).
    bool ShowGroup(int group);

private:
    std::vector<LoadedEffectEntry> m_groups[kEffectGroupCount];
    int m_shownGroup = -1;
    bool m_loaded = false;
};

} // namespace orvix
