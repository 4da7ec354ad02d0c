// The controller catalogue: what each controller model drives (image
// formats, colour depth, run-mode list, size limits, block layout) and its
// module type list. The tables are data (data/controller_models.tsv,
// data/module_lists.tsv) turned into code at build time. A model that is
// not in the catalogue is an unknown controller: its board can be read
// and shown but not sent.
#pragma once

#include "board_records.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orvix {

struct ModuleListEntry {
    const char* ko;
    const char* en;
};
struct ModuleList {
    const char* name;  // "L01" ...
    const ModuleListEntry* entries;
    int count;
};
struct ControllerModel {
    uint32_t code;
    uint16_t formats[2];  // image format codes by list position
    uint8_t formatCount;
    uint8_t colourBits;
    uint8_t runModeClass;
    bool wideBoard;       // block layout, width limit 1024
    uint8_t moduleList;   // index into the module lists
};

const ControllerModel* FindControllerModel(uint32_t code);
int ControllerModelCount();
// The list by its name ("L05"), nullptr when there is none.
const ModuleList* FindModuleList(const std::string& name);
// The text at `position` of `list` in the chosen language; the empty text
// for a negative position or one past the end.
const char* GetModuleListEntry(const ModuleList& list, int position, bool korean);

struct SpinRange {
    int low = 1;
    int high = 1;
};

// The lookups of one board's controller. Every lookup that meets a model
// outside the catalogue clears `known`.
class ControllerRules {
public:
    explicit ControllerRules(const DeviceInfo& device);
    bool known = true;

    int ImageFormatToIndex(int format);
    int IndexToImageFormat(int index);
    int IndexToColourBits(int index);
    bool IsFormatValidForModule(int moduleCode, int format);
    int GetRunModeClass();
    bool BlockLayout();
    // The image format names the list offers, position 0 first.
    std::vector<std::string> ImageFormatNames(bool korean);

    SpinRange WidthSpin();
    SpinRange HeightSpin();
    int MaxWidthForHeight(int height);
    int MaxHeightForWidth(int width, int moduleCode);

    // Module types: the list offered at `height` (modules), and the mapping
    // between a stored code and a position in it.
    const ModuleList& ModuleListFor(int height);
    std::vector<std::string> ModuleNames(int height, bool korean);
    int ModuleCodeToPosition(int code, int height);
    int PositionToModuleCode(int position, int height);

private:
    const ControllerModel* Model();
    DeviceInfo m_device;
};

} // namespace orvix
