// The item table of a scenario as File > Print lays it out: title, date,
// header, one row per item (running number, type name, description) with
// the amber rules between numbered rows, and "Page n" under every page.
#pragma once

#include "orvix/files/item_row_text.h"
#include "orvix/model/report_printer.h"
#include "orvix/model/scenario_item.h"

#include <vector>

namespace orvix {

struct ItemTableOptions {
    bool korean = true;     // the interface language is Korean
    int year = 2000, month = 1, day = 1;  // today
    std::string title;      // string 61563
};

// Sets the printer's fonts, margins and footer up and prints the table.
// False when a page could not be started (nothing more was printed).
bool PrintItemTable(CReportPrinter& printer, const std::vector<ScenarioItem>& items, RowTextContext context,
                    const ItemTableOptions& options);

// The plain lines of a text item's RTF ("" lines when it parses to nothing).
std::vector<std::string> TextItemLines(const ScenarioItem& item);

} // namespace orvix
