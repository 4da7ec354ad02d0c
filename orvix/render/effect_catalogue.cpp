/*
 * Keeps the fixed list of effects, sorted into groups, and answers lookups either by group and row
 * or by effect number. Lookups by position go through GetEffectEntry, which falls back to "No
 * Action" for a bad position, while lookups by number search the groups in order. Names depend on
 * a language the caller passes in; the current language and region size come from callbacks held
 * in one shared environment. EffectItemListModel copies the tables into its own entries for one
 * language and region, so it must be loaded again when either changes.
 */
#include "orvix/render/effect_catalogue.h"

#include <utility>

namespace orvix {

namespace {

// Markers for the frames column, not real counts: GetEffectFrames replaces them with the region's
// width or height. Code that reads frames straight from a row, such as one from FindEffectEntry,
// still sees the marker.
constexpr int32_t kW = kEffectFramesRegionWidth;
constexpr int32_t kH = kEffectFramesRegionHeight;

// Move
constexpr EffectCatalogueEntry kGroup0[] = {
    {0, 30, 30, "효과없음", "No Action"},
    {23, 30, 20, "원통효과", "Cylinder"},
    {1, kW, 30, "좌로이동", "Left"},
    {2, kW, 30, "우로이동", "Right"},
    {3, kH, 30, "위로이동", "Top"},
    {4, kH, 30, "아래로이동", "Bottom"},
    {8, 60, 30, "좌로이동1", "Left1"},
    {9, 60, 30, "좌로이동2", "Left2"},
    {10, 60, 30, "좌로이동3", "Left3"},
    {12, 60, 30, "좌로이동4", "Left4"},
    {22, 60, 30, "좌로이동5", "Left5"},
    {13, 60, 30, "우로이동1", "Right1"},
    {14, 60, 30, "위로이동1", "Top1"},
    {15, 60, 30, "아래로이동1", "Bottom1"},
    {16, 16, 30, "좌우이동", "Left-Right"},
    {17, 16, 30, "좌우이동1", "Left-Right1"},
    {18, 16, 30, "좌우이동2", "Left-Right2"},
    {19, 16, 30, "좌우이동3", "Left-Right3"},
    {20, 60, 45, "위로이동2", "Top2"},
    {21, 60, 45, "위로이동3", "Top3"},
};

// Scroll
constexpr EffectCatalogueEntry kGroup1[] = {
    {5, 60, 30, "위아래보기", "Up-Down"},
    {6, 60, 30, "위로보기", "Up"},
    {7, 60, 30, "아래로보기", "Down"},
    {11, 60, 30, "좌로보기", "Left"},
};

// Patterns, first set
constexpr EffectCatalogueEntry kGroup2[] = {
    {101, 30, 30, "스프레이", "Spray"},
    {102, 38, 30, "물방울1", "WaterDrop1"},
    {103, 33, 30, "물방울2", "WaterDrop2"},
    {104, 59, 30, "원1", "Circle1"},
    {105, 54, 30, "원2", "Circle2"},
    {106, 106, 30, "원3", "Circle3"},
    {107, 51, 30, "부채살1", "Fan1"},
    {108, 49, 30, "부채살2", "Fan2"},
    {109, 72, 30, "부채살3", "Fan3"},
    {110, 93, 30, "다이아몬드1", "Diamond1"},
    {111, 63, 30, "다이아몬드2", "Diamond2"},
    {112, 55, 30, "레이저", "Laser"},
    {113, 23, 30, "골뱅이1", "Bing1"},
    {114, 23, 30, "골뱅이2", "@2"},
    {115, 35, 30, "블럭회전1", "Block1"},
    {116, 16, 30, "원확대", "CircleRotation"},
    {117, 32, 30, "커텐1", "Curtain1"},
    {118, 19, 30, "별확대", "Star-Enlarge"},
    {119, 38, 30, "블럭회전2", "Block2"},
    {120, 31, 30, "꽃무늬1", "Flower1"},
    {121, 29, 30, "커텐2", "Curtain2"},
    {122, 54, 30, "골뱅이3", "@3"},
    {123, 23, 30, "체크무늬1", "Check1"},
    {124, 26, 30, "골뱅이4", "@4"},
    {125, 37, 30, "블럭이동1", "Block-Move1"},
    {126, 73, 30, "블럭쌓기1", "BlockLay1"},
    {127, 52, 30, "블럭회전3", "Block3"},
};

// Patterns, second set
constexpr EffectCatalogueEntry kGroup3[] = {
    {201, 37, 30, "물방울3", "WaterDrop3"},
    {202, 58, 30, "원4", "Circle4"},
    {203, 50, 30, "부채살4", "Fan4"},
    {204, 48, 30, "부채살5", "Fan5"},
    {205, 71, 30, "부채살6", "Fan6"},
    {206, 92, 30, "다이아몬드3", "Diamond3"},
    {207, 38, 30, "커튼3", "Curtain3"},
    {208, 58, 30, "골뱅이5", "@5"},
    {209, 26, 30, "골뱅이6", "@6"},
    {210, 52, 30, "커튼4", "Curtain4"},
    {211, 31, 30, "골뱅이7", "@7"},
    {212, 19, 30, "골뱅이8", "@8"},
    {213, 31, 30, "꽃무늬2", "Flower2"},
    {214, 34, 30, "커튼5", "Curtain5"},
    {215, 40, 30, "골뱅이9", "@9"},
    {216, 62, 30, "블럭이동2", "Block-Move2"},
    {217, 102, 30, "블럭쌓기2", "BlockLay2"},
    {218, 23, 30, "체크무늬2", "Check2"},
    {219, 52, 30, "골뱅이10", "@10"},
    {220, 47, 30, "블럭회전4", "Block4"},
};

// Enlarge
constexpr EffectCatalogueEntry kGroup4[] = {
    {301, 10, 45, "확대:중앙", "EnLarge:Center"},
    {302, 10, 45, "확대:중앙1", "EnLarge:Center1"},
    {303, 10, 45, "확대:왼쪽위", "EnLarge:LeftTop"},
    {304, 10, 45, "확대:오른쪽위", "EnLarge:RightTop"},
    {305, 10, 45, "확대:왼쪽아래", "EnLarge:LeftBottom"},
    {306, 10, 45, "확대:오른쪽아래", "EnLarge:RightBottom"},
    {307, 10, 45, "확대:왼쪽->오른쪽", "EnLarge:Left2Right"},
    {308, 10, 45, "확대:왼쪽<-오른쪽", "EnLarge:Right2Left"},
    {309, 10, 45, "확대:위->아래", "EnLarge:Top2Bottom"},
    {310, 10, 45, "확대:위<-아래", "EnLarge:Bottom2Top"},
};

// Reduce
constexpr EffectCatalogueEntry kGroup5[] = {
    {311, 10, 45, "축소:중앙", "Reduction:Center"},
    {312, 10, 45, "축소:중앙1", "Reduction:Center1"},
    {313, 10, 45, "축소:왼쪽위", "Reduction:LeftTop"},
    {314, 10, 45, "축소:오른쪽위", "Reduction:RightTop"},
    {315, 10, 45, "축소:왼쪽아래", "Reduction:LeftBottom"},
    {316, 10, 45, "축소:오른쪽아래", "Reduction:RightBottom"},
    {317, 10, 45, "축소:왼쪽->오른쪽", "Reduction:Left2Right"},
    {318, 10, 45, "축소:왼쪽<-오른쪽", "Reduction:Right2Left"},
    {319, 10, 45, "축소:위->아래", "Reduction:Top2Bottom"},
    {320, 10, 45, "축소:위<-아래", "Reduction:Bottom2Top"},
};

// Rotations
constexpr EffectCatalogueEntry kGroup6[] = {
    {401, 36, 30, "좌로돌리기", "Left-Rotate"},
    {402, 36, 30, "우로돌리기", "Right-Rotate"},
    {403, 36, 30, "아래로돌리기", "Bottom-Rotate"},
    {404, 36, 30, "위로돌리기", "Top-Rotate"},
    {411, 20, 30, "3D돌리기1", "3D1"},
    {412, 20, 30, "3D돌리기2", "3D2"},
    {413, 20, 30, "3D돌리기3", "3D3"},
    {414, 20, 30, "3D돌리기4", "3D4"},
    {415, 20, 30, "3D돌리기5", "3D5"},
    {416, 20, 30, "3D돌리기6", "3D6"},
    {417, 20, 30, "3D돌리기7", "3D7"},
    {418, 20, 30, "3D돌리기8", "3D8"},
    {419, 20, 30, "3D돌리기9", "3D9"},
    {420, 20, 30, "3D돌리기10", "3D10"},
};

// Bursts (one name in both languages)
constexpr EffectCatalogueEntry kGroup7[] = {
    {501, 30, 30, "Exp1", "Exp1"},
    {502, 30, 30, "Exp2", "Exp2"},
    {503, 30, 30, "Exp3", "Exp3"},
    {504, 30, 30, "Exp4", "Exp4"},
    {505, 30, 30, "Exp5", "Exp5"},
    {506, 30, 30, "Exp6", "Exp6"},
};

// Transitions
constexpr EffectCatalogueEntry kGroup8[] = {
    {601, 30, 20, "바꾸기:왼쪽->오른쪽", "Transaction:Left2Right"},
    {602, 30, 20, "바꾸기:오른쪽->왼쪽", "Transaction:Right2Left"},
    {603, 30, 40, "바꾸기:위->아래", "Transaction:Top2Bottom"},
    {604, 30, 40, "바꾸기:아래->위", "Transaction:Bottom2Top"},
    {605, 30, 20, "바꾸기:가운데->양옆", "Transaction:Middle2Side"},
    {606, 30, 20, "바꾸기:양옆->가운데", "Transaction:Side2Middle"},
    {607, 30, 40, "바꾸기:가운데->상하", "Transaction:Middle2TB"},
    {608, 30, 40, "바꾸기:상하->가운데", "Transaction:TB2Middle"},
    {609, 30, 20, "바꾸기:왼쪽->오른쪽(M)", "Transaction:Left2Right(M)"},
    {610, 30, 20, "바꾸기:오른쪽->왼쪽(M)", "Transaction:Right2Left(M)"},
    {611, 30, 40, "바꾸기:위->아래(M)", "Transaction:Top2Bottom(M)"},
    {612, 30, 40, "바꾸기:아래->위(M)", "Transaction:Bottom2Top(M)"},
    {613, 30, 20, "바꾸기:가운데->양옆(M)", "Transaction:Middle2Side(M)"},
    {614, 30, 20, "바꾸기:양옆->가운데(M)", "Transaction:Side2Middle(M)"},
    {615, 30, 40, "바꾸기:가운데->상하(M)", "Transaction:Middle2TB(M)"},
    {616, 30, 40, "바꾸기:상하->가운데(M)", "Transaction:TB2Middle(M)"},
    {621, 30, 40, "블럭바꾸기:왼쪽->오른쪽", "BlockTrans:Left2Right"},
    {622, 30, 40, "블럭바꾸기:왼쪽<-오른쪽", "BlockTrans:Right2Left"},
};

// Wait actions
constexpr EffectCatalogueEntry kGroup9[] = {
    {1001, 30, 200, "전체칼라반전", "Color Reverse"},
    {1002, 30, 200, "전체칼라Blink", "Color Blink"},
    {1003, 30, 20, "네온효과1", "Neon1"},
    {1004, 30, 20, "네온효과2", "Neon2"},
    {1005, 30, 20, "네온효과3", "Neon3"},
    {1006, 30, 20, "불효과1", "Fire1"},
    {1007, 30, 20, "불효과2", "Fire2"},
    {1008, 30, 30, "진동1", "Vibration1"},
    {1009, 30, 30, "진동2", "Vibration2"},
    {1010, 30, 30, "반짝이효과", "Flash"},
    {1011, 30, 200, "전체칼라반전1", "Color Reverse1"},
    {1012, 50, 20, "배경색상효과", "Background Action"},
    {1013, 50, 20, "배경색상효과1", "Background Action1"},
    {1014, 50, 20, "배경색상효과2", "Background Action2"},
    {1015, 50, 20, "배경색상효과3", "Background Action3"},
    {1016, 50, 20, "배경색상효과4", "Background Action4"},
    {1017, 30, 20, "배경무늬효과1", "Background pattern1"},
    {1018, 30, 20, "배경무늬효과2", "Background pattern2"},
    {1019, 30, 20, "배경무늬효과3", "Background pattern3"},
    {1020, 30, 20, "배경무늬효과4", "Background pattern4"},
    {1021, 30, 20, "배경무늬효과5", "Background pattern5"},
    {1022, 30, 20, "배경무늬효과6", "Background pattern6"},
    {1023, 30, 20, "배경무늬효과7", "Background pattern7"},
    {1024, 30, 20, "배경무늬효과8", "Background pattern8"},
    {1025, 30, 20, "배경무늬효과9", "Background pattern9"},
    {1026, 30, 20, "배경무늬효과10", "Background pattern10"},
};

// Fades
constexpr EffectCatalogueEntry kGroup10[] = {
    {701, 30, 30, "페이드인", "Fade-In"},
    {702, 32, 30, "페이드인1", "Fade-In1"},
    {703, 32, 30, "페이드인2", "Fade-In2"},
};

// The rows are a view of one of the constant tables above, so nothing is owned or copied.
struct GroupInfo {
    std::span<const EffectCatalogueEntry> rows;
    const char* korean;
    const char* english;
};

// The position in this array is the group number used throughout, one less than the number in the
// title. It does not follow the effect numbers: the fades, 701 to 703, are group 10, after the
// wait actions.
const GroupInfo kGroups[kEffectGroupCount] = {
    {kGroup0, " 1. 이동", " 1. Move"},
    {kGroup1, " 2. 보이기", " 2. Scroll"},
    {kGroup2, " 3. 무늬효과1", " 3. Pattern1"},
    {kGroup3, " 4. 무늬효과2", " 4. Pattern2"},
    {kGroup4, " 5. 확대", " 5. Enlarge"},
    {kGroup5, " 6. 축소", " 6. Reduction"},
    {kGroup6, " 7. 돌리기", " 7. Rotation"},
    {kGroup7, " 8. 화면전환1", " 8. Transitions1"},
    {kGroup8, " 9. 화면전환2", " 9. Transitions2"},
    {kGroup9, "10. 대기효과", "10. Wait Action"},
    {kGroup10, "11. 화면전환3", "11. Transitions3"},
};

bool ValidGroup(int group) { return group >= 0 && group < kEffectGroupCount; }

// Created on first use, so it is ready even when called while other static objects are being set
// up.
EffectCatalogueEnvironment& Environment() {
    static EffectCatalogueEnvironment environment;
    return environment;
}

} // namespace


// A group out of range gives the rows of group 0, whereas GetEffectGroupName gives an empty string
// for it.
std::span<const EffectCatalogueEntry> GetEffectGroupTable(int group) {
    return kGroups[ValidGroup(group) ? group : 0].rows;
}

// Names keep the row order, so a position in the result is also the index the other lookups take.
std::vector<std::string> GetEffectGroupNames(int group, int language) {
    std::vector<std::string> names;
    for (const auto& row : GetEffectGroupTable(group)) names.emplace_back(row.Name(language));
    return names;
}

std::string GetEffectGroupName(int group, int language) {
    if (!ValidGroup(group)) return {};
    const GroupInfo& info = kGroups[group];
    return UsesKoreanEffectNames(language) ? info.korean : info.english;
}

// Always returns a row that lives as long as the program. Group 1 has four rows, so index 4 there,
// like any bad group or index, gives effect 0, "No Action".
const EffectCatalogueEntry& GetEffectEntry(int group, int index) {
    if (!ValidGroup(group)) return kGroup0[0];
    auto rows = kGroups[group].rows;
    if (index < 0 || static_cast<size_t>(index) >= rows.size()) return kGroup0[0];
    return rows[static_cast<size_t>(index)];
}

// Position and number differ: group 0, index 1 is effect 23.
int GetEffectNumber(int group, int index) { return GetEffectEntry(group, index).number; }

// In a 128 x 32 region "Left" (group 0, index 2) takes 128 frames and "Top" (index 4) takes 32,
// one per pixel of the way; other rows keep their stored count.
int GetEffectFrames(int group, int index, EffectRegionSize region) {
    int32_t frames = GetEffectEntry(group, index).frames;
    if (frames == kEffectFramesRegionWidth) return region.width;
    if (frames == kEffectFramesRegionHeight) return region.height;
    return frames;
}

int GetEffectDelay(int group, int index) { return GetEffectEntry(group, index).delay; }

std::string GetEffectName(int group, int index, int language) {
    return GetEffectEntry(group, index).Name(language);
}

// Returns null for an unknown number, so callers can tell it from effect 0, which the lookups by
// position cannot. Numbers do not repeat across the groups, so the first match is the only one.
const EffectCatalogueEntry* FindEffectEntry(int number) {
    for (const auto& group : kGroups)
        for (const auto& row : group.rows)
            if (row.number == number) return &row;
    return nullptr;
}

std::string GetEffectNameByNumber(int number, int language) {
    const EffectCatalogueEntry* row = FindEffectEntry(number);
    return (row ? *row : kGroup0[0]).Name(language);
}

// Returns 0 for an unknown number as well as for a real member of group 0; test FindEffectEntry
// for null where the difference matters.
int FindEffectGroup(int number) {
    for (int g = 0; g < kEffectGroupCount; ++g)
        for (const auto& row : kGroups[g].rows)
            if (row.number == number) return g;
    return 0;
}

// The index counts from 0 within the effect's own group, so it is only useful together with
// FindEffectGroup: effect 11 is group 1, index 3. An unknown number gives 1.
int FindEffectIndex(int number) {
    for (const auto& group : kGroups) {
        int index = 0;
        for (const auto& row : group.rows) {
            if (row.number == number) return index;
            ++index;
        }
    }
    return 1;
}

// Hands back the environment that was in place, so a caller can install its own for a while and
// put the old one back.
EffectCatalogueEnvironment SetEffectCatalogueEnvironment(EffectCatalogueEnvironment environment) {
    return std::exchange(Environment(), std::move(environment));
}

int CurrentEffectLanguage() {
    // The callback is asked on each call, so a changed language shows at once; with none installed
    // the answer is 0.
    const auto& source = Environment().language;
    return source ? source() : 0;
}

EffectRegionSize CurrentEffectRegionSize() {
    // Without a callback the size is a default-constructed EffectRegionSize.
    const auto& source = Environment().regionSize;
    return source ? source() : EffectRegionSize{};
}

// Fills the groups for one language and region, replacing whatever an earlier load left, including
// changed frames or delays.
void EffectItemListModel::LoadCatalogue(int language, EffectRegionSize region) {
    for (int g = 0; g < kEffectGroupCount; ++g) {
        auto& loaded = m_groups[g];
        // Without this a second load would append the rows again and shift every index.
        loaded.clear();
        auto rows = kGroups[g].rows;
        for (size_t i = 0; i < rows.size(); ++i) {
            int index = static_cast<int>(i);
            LoadedEffectEntry entry;
            entry.name = rows[i].Name(language);
            entry.number = rows[i].number;
            // Width and height markers are resolved here, so a later change of region size does
            // not reach entries already loaded.
            entry.frames = GetEffectFrames(g, index, region);
            entry.delay = rows[i].delay;
            // Taken from the resolved count, so the default is a real number of frames and never a
            // marker.
            entry.defaultFrames = entry.frames;
            entry.defaultDelay = entry.delay;
            loaded.push_back(std::move(entry));
        }
    }
    m_loaded = true;
}

// The view points into the model's own storage, so LoadCatalogue makes it invalid. A bad group
// gives an empty view, not group 0 as in GetEffectGroupTable.
std::span<const LoadedEffectEntry> EffectItemListModel::GetLoadedGroup(int group) const {
    if (!ValidGroup(group)) return {};
    return m_groups[group];
}

// True only when the shown group really changed; choosing the same group again or one out of range
// returns false and leaves the selection as it was.
bool EffectItemListModel::ShowGroup(int group) {
    if (group == m_shownGroup || group < 0 || group >= GetGroupCount()) return false;
    m_shownGroup = group;
    return true;
}

} // namespace orvix
