// The item list's texts for a scenario item: the type name and the one-line
// description, as the scenario readers build them. Texts are UTF-8; strings
// held by the item (CP949) are converted.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "orvix/model/scenario_item.h"

namespace orvix {

// Where a row is built. The texts differ between them only where noted in
// BuildItemRowText.
enum class RowTextPlace {
    Open,            // File > Open reads the scenario
    InsertScenario,  // Insert > Scenario
    Paste,           // Edit > Paste
    Insert,          // an Insert command of the editor
    Edit,            // the item editor
    Print,           // the item table print
};

struct ItemRowText {
    std::string typeName;
    std::string description;
};

// What the row texts need from the rest of the program.
struct RowTextContext {
    int moduleX = 16;           // module size of the board, for region rows
    int moduleY = 16;
    bool korean = true;         // interface language is Korean (format names)
    RowTextPlace place = RowTextPlace::Open;
    // Catalogue name of an effect number.
    std::function<std::string(int number)> effectName;
    // Whether a built-in image package with exactly this path is loaded.
    std::function<bool(const std::string& path)> packageExists;
    // The package folder (UTF-8), in front of a built-in picture's package
    // name; the name is converted from CP949 before the two are joined, so
    // the look-up compares paths in one encoding.
    std::string imagePackageDir;
    // The six department column names (UTF-8), indexed by the item's column.
    std::vector<std::string> departColumnNames;
};

// The name of the named colour whose COLORREF equals `colorref`; "" for none.
std::string NamedColourName(uint32_t colorref);

// Type name (from the string table) and description of `item`.
ItemRowText BuildItemRowText(const ScenarioItem& item, const RowTextContext& context);

}  // namespace orvix
