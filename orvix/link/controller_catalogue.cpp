/*
 * Answers what one controller can do by combining its catalogue row, found by model code, with
 * exceptions written as comparisons on that code. Nearly every query fetches the row again through
 * Model(), which clears `known` on a miss, and an unknown model then gets fixed fallbacks such as
 * format 2 or list L01. Size limits also draw on the device's own maxColumns and maxRows. Stored
 * module codes and list positions are converted against the list chosen for a height, so a caller
 * must keep to one height for the list and both conversions.
 */
#include "controller_catalogue.h"

#include "orvix/render/image_format.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace orvix {

namespace {
#include "controller_tables.inc"

// Models whose stored module codes have gaps: positions 0 to 6 stand for codes 0, 1, 2, 4, 6, 9
// and 10. Both conversion methods test this set and must agree on that sequence.
constexpr uint32_t kWideMapped[] = {0xD114, 0xDB22, 0xDB2A, 0xDB36, 0xDB39, 0xDC02,
                                    0xDC10, 0xDC42, 0xDC5C, 0xDC6C, 0xDF2C};
bool IsWideMapped(uint32_t m) { return std::find(std::begin(kWideMapped), std::end(kWideMapped), m) != std::end(kWideMapped); }
bool IsDa03(uint32_t m) { return m == 0xDA03 || m == 0xDB08; }

} // namespace

const ControllerModel* FindControllerModel(uint32_t code) {
    // The binary search needs the table sorted by ascending code. It stops at the first code not
    // below the one sought, hence the equality test afterwards.
    auto it = std::lower_bound(std::begin(kControllerModels), std::end(kControllerModels), code,
                               [](const ControllerModel& m, uint32_t c) { return m.code < c; });
    return it != std::end(kControllerModels) && it->code == code ? &*it : nullptr;
}

int ControllerModelCount() { return static_cast<int>(std::size(kControllerModels)); }

const ModuleList* FindModuleList(const std::string& name) {
    for (const ModuleList& l : kModuleLists)
        if (name == l.name) return &l;
    return nullptr;
}

const char* GetModuleListEntry(const ModuleList& list, int position, bool korean) {
    if (position < 0 || position >= list.count) return "";
    return korean ? list.entries[position].ko : list.entries[position].en;
}

ControllerRules::ControllerRules(const DeviceInfo& device) : m_device(device) {
    known = FindControllerModel(device.modelCode) != nullptr;
}

// Only ever clears `known`; a later hit does not set it again.
const ControllerModel* ControllerRules::Model() {
    const ControllerModel* m = FindControllerModel(m_device.modelCode);
    if (!m) known = false;
    return m;
}

int ControllerRules::ImageFormatToIndex(int format) {
    const ControllerModel* m = Model();
    if (!m || m->formatCount < 2) return 0;
    // The first format tells which pair the model has. In the pair opening with 8, every format
    // but 8 gives index 1; in the other, only 4 does.
    if (m->formats[0] == 8) return format == 8 ? 0 : 1;  // FullColor, HighFullColor
    return format == 4 ? 1 : 0;                           // RGY, RGB8
}

int ControllerRules::IndexToImageFormat(int index) {
    const ControllerModel* m = Model();
    if (!m) return 2;
    // An index outside the list, such as -1, falls back to the first format.
    if (index < 0 || index >= m->formatCount) index = 0;
    return m->formats[index];
}

int ControllerRules::IndexToColourBits(int) {
    const ControllerModel* m = Model();
    return m ? m->colourBits : 2;
}

bool ControllerRules::IsFormatValidForModule(int code, int format) {
    const ControllerModel* m = Model();
    if (!m) return format == 2;
    if (m->formatCount < 2) return format == m->formats[0];
    const uint32_t c = m_device.modelCode;
    if (c == 0xDA02 || c == 0xDA04) return format == 8 || format == 16;
    // From here exactly one format fits a module code: on 0xDB02, code 4 takes format 4 and
    // refuses 2, while code 3 does the reverse.
    bool needsRgb8 = false;
    if (c == 0xDA11 || c == 0xDB03) needsRgb8 = code == 6 || code == 7;
    else if (c == 0xDB02) needsRgb8 = code == 4;
    else if (c == 0xDB11) needsRgb8 = code == 2 || code == 4 || code == 5;
    return format == (needsRgb8 ? 4 : 2);
}

int ControllerRules::GetRunModeClass() {
    const ControllerModel* m = Model();
    return m ? m->runModeClass : 0;
}

bool ControllerRules::BlockLayout() {
    const ControllerModel* m = Model();
    return m && m->wideBoard;
}

std::vector<std::string> ControllerRules::ImageFormatNames(bool korean) {
    const ControllerModel* m = Model();
    if (!m) return {GetImageFormatName(ImageFormatListPosition(2), korean)};
    std::vector<std::string> v;
    for (int i = 0; i < m->formatCount; ++i) v.push_back(GetImageFormatName(ImageFormatListPosition(m->formats[i]), korean));
    return v;
}

SpinRange ControllerRules::WidthSpin() {
    const uint32_t c = m_device.modelCode;
    const int cols = m_device.maxColumns;
    const ControllerModel* m = Model();
    if (c == 0xDB09 || c == 0xDB0D) return {8, cols};
    if (m && m->wideBoard && c != 0xE218) return {1, 1024};
    if (c == 0xDC5D) return {1, 1024};
    return {1, cols};
}

SpinRange ControllerRules::HeightSpin() {
    const uint32_t c = m_device.modelCode;
    if (c == 0xDA02 || c == 0xDA04) return {1, 2};
    if (c == 0xDB01) return {1, 1};
    if (c == 0xDB04) return {1, 4};
    if (c == 0xDB09 || c == 0xDB0D) return {2, 2};
    return {1, m_device.maxRows};
}

int ControllerRules::MaxWidthForHeight(int height) {
    const uint32_t c = m_device.modelCode;
    const int cols = m_device.maxColumns;
    const ControllerModel* m = Model();
    // Must precede the wideBoard test: this model is held to its own columns here, although
    // WidthSpin offers it up to 1024.
    if (c == 0xDC5D) return cols;
    if (m && m->wideBoard) return 1024;
    // A single row may be longer: 16 columns become 20 at height 1 but stay 16 at height 2.
    if ((c == 0xDA11 || c == 0xDB03) && height == 1) return std::max(cols, 20);
    return cols;
}

int ControllerRules::MaxHeightForWidth(int width, int moduleCode) {
    const uint32_t c = m_device.modelCode;
    const int rows = m_device.maxRows;
    // Called only so that an unknown model clears `known`; the row itself is not needed.
    Model();
    if (c == 0xDA02 || c == 0xDA04) return 2;
    if (c == 0xDA11) {
        if (moduleCode == 4 || moduleCode == 5) return 1;
        // Counterpart of the 20-column single row in MaxWidthForHeight: with 12 columns, width 16
        // leaves one row and width 12 allows two.
        if (m_device.maxColumns <= 12) return width <= 12 ? 2 : 1;
        return 2;
    }
    // With 8 rows, code 1 is limited to 4 and code 3 may use all 8. The limited codes have no
    // position of their own in the list used above height 4.
    if (IsDa03(c)) return rows > 4 && (moduleCode == 1 || moduleCode == 2 || moduleCode == 5) ? 4 : rows;
    return rows;
}

const ModuleList& ControllerRules::ModuleListFor(int height) {
    const ControllerModel* m = Model();
    // The lists named in this method are dereferenced unchecked, so the tables must keep L01, L05
    // and L06.
    if (!m) return *FindModuleList("L01");
    if (IsDa03(m->code)) {
        if (height > 4) return *FindModuleList("L06");
        return *FindModuleList(m_device.variant ? "L01" : "L05");
    }
    return kModuleLists[m->moduleList];
}

std::vector<std::string> ControllerRules::ModuleNames(int height, bool korean) {
    const ModuleList& l = ModuleListFor(height);
    std::vector<std::string> v;
    for (int i = 0; i < l.count; ++i) v.push_back(GetModuleListEntry(l, i, korean));
    return v;
}

int ControllerRules::ModuleCodeToPosition(int code, int height) {
    const uint32_t c = m_device.modelCode;
    const int count = ModuleListFor(height).count;
    int pos = code;
    // Codes 1, 3, 5, 7 and 8 all land on position 1, which converts back to code 1; code 4 lands
    // on 3 and returns as 4.
    if (IsWideMapped(c)) {
        switch (code) {
        case 0: pos = 0; break;
        case 2: pos = 2; break;
        case 4: pos = 3; break;
        case 6: pos = 4; break;
        case 9: pos = 5; break;
        case 10: pos = 6; break;
        default: pos = code > 10 || code < 0 ? 0 : 1; break;
        }
    } else if (c == 0xDB2C) {
        pos = code == 2 ? 1 : code == 3 ? 2 : 0;
    } else if (IsDa03(c) && height > 4) {
        pos = code == 3 ? 1 : code == 4 ? 2 : 0;
    } else if (c == 0xDB02) {
        pos = code >= 1 && code <= 6 ? code : 0;
    }
    // A stored code the list does not have shows its first entry.
    return pos >= 0 && pos < count ? pos : 0;
}

int ControllerRules::PositionToModuleCode(int pos, int height) {
    const uint32_t c = m_device.modelCode;
    if (IsWideMapped(c)) {
        static constexpr int kCodes[] = {0, 1, 2, 4, 6, 9, 10};
        return pos >= 0 && pos < 7 ? kCodes[pos] : 0;
    }
    if (c == 0xDB2C) return pos == 1 ? 2 : pos == 2 ? 3 : 1;
    if (IsDa03(c) && height > 4) {
        // The code is the entry's position in the list for height 1, found by its English text, so
        // both lists must spell a module identically. ModuleCodeToPosition instead fixes codes 3
        // and 4 to positions 1 and 2, and the tables have to match that.
        const ModuleList& shown = ModuleListFor(height);
        const ModuleList& full = ModuleListFor(1);
        if (pos < 0 || pos >= shown.count) return 0;
        for (int i = 0; i < full.count; ++i)
            if (std::strcmp(full.entries[i].en, shown.entries[pos].en) == 0) return i;
        return 0;
    }
    // For the remaining models the position is the code, returned without a range check.
    return pos;
}

} // namespace orvix
