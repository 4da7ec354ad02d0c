// Menu texts: the editor's keys beside their entries, and mnemonics as the
// toolkit shows them in each language's table.
#include "orvix/model/menu_labels.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace orvix;

namespace {

TEST(MenuLabels, KeysStandBesideTheirEntries) {
    struct Case {
        const char* label;
        int command;
        const char* shown;
    } cases[] = {
        {"텍스트(&Y)", 32803, "텍스트(&Y)\tCtrl+Y"},
        {"&Effect...", 32834, "&Effect...\tCtrl+J"},
        {"&Clock Display...", 32839, "&Clock Display...\tCtrl+B"},
        {"&Run\tCtrl+M", 32783, "&Run\tCtrl+M"},    // names its key already
        {"Image Type\tCtrl+L", 32829, "Image Type\tCtrl+L"},
        {"Movie...", 32864, "Movie..."},            // no key
    };
    for (const Case& c : cases) EXPECT_EQ(MenuLabelWithKey(c.label, c.command), c.shown) << c.label;
}

TEST(MenuLabels, MnemonicLetters) {
    EXPECT_EQ(MenuMnemonic("Te&xt..."), U'x');
    EXPECT_EQ(MenuMnemonic("효과(&J)"), U'J');
    EXPECT_EQ(MenuMnemonic("Çı&kış"), U'k');
    EXPECT_EQ(MenuMnemonic("&Çalıştır\tCtrl+M"), U'Ç');
    EXPECT_EQ(MenuMnemonic("R&&D"), std::nullopt);
    EXPECT_EQ(MenuMnemonic("Movie..."), std::nullopt);
    EXPECT_TRUE(HasParenthesisedMnemonic("Effect(&J)..."));
    EXPECT_FALSE(HasParenthesisedMnemonic("&Effect..."));
    EXPECT_FALSE(HasParenthesisedMnemonic("Rich Text (RTF)..."));
}

// The rows of a resource table, each split into its cells.
std::vector<std::vector<std::string>> TableRows(const std::string& path) {
    std::ifstream in(path);
    EXPECT_TRUE(in) << path;
    std::vector<std::vector<std::string>> rows;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> cells;
        std::stringstream fields(line);
        for (std::string cell; std::getline(fields, cell, '\t');) cells.push_back(cell);
        rows.push_back(std::move(cells));
    }
    return rows;
}

// The English and Turkish menus underline a letter of their own words;
// only Korean and Japanese carry the letter in parentheses.
TEST(MenuLabels, LatinScriptMenusUnderlineTheirOwnLetters) {
    int menus = 0;
    for (const std::vector<std::string>& cells : TableRows(ORVIX_SOURCE_DIR "/resources/orvix_strings.tsv")) {
        if (cells.size() < 5 || cells[1] != "menu") continue;
        ++menus;
        const std::string en = cells[4];
        const std::string tr = cells.size() > 6 && !cells[6].empty() ? cells[6] : en;
        EXPECT_FALSE(HasParenthesisedMnemonic(en)) << cells[0] << " en " << en;
        EXPECT_FALSE(HasParenthesisedMnemonic(tr)) << cells[0] << " tr " << tr;
    }
    EXPECT_GT(menus, 60);
}

// The buttons that end a dialog (OK, Cancel, Close, Connect, Start) and
// those of message boxes carry an access key in every language of both
// programs' tables: the toolkit draws its stock OK with a key, so a
// button of the program's without one would stand beside it bare
// ("OK(O)" and "キャンセル").
TEST(MenuLabels, DialogButtonsCarryAccessKeysInEveryLanguage) {
    static const char* const kLanguages[] = {"ko", "en", "ja", "tr"};
    for (const char* table : {"orvix_strings.tsv", "serlok_strings.tsv"}) {
        int buttons = 0;
        for (const std::vector<std::string>& cells : TableRows(std::string(ORVIX_SOURCE_DIR "/resources/") + table)) {
            if (cells.size() < 4) continue;
            const bool ending = cells[1] == "dlg" && (cells[2] == "IDOK" || cells[2] == "IDCANCEL");
            const bool boxButton = cells[1] == "str" && cells[2].rfind("IDS_BUTTON_", 0) == 0;
            if (!ending && !boxButton) continue;
            ++buttons;
            for (size_t l = 0; l < 4; ++l) {
                // An empty cell takes the English text (English: the Korean one).
                const size_t at = 3 + l;
                std::string label = at < cells.size() ? cells[at] : "";
                if (label.empty()) label = l == 1 ? cells[3] : (cells.size() > 4 ? cells[4] : cells[3]);
                EXPECT_TRUE(MenuMnemonic(label).has_value())
                    << table << " " << cells[0] << " " << kLanguages[l] << ": \"" << label << "\" has no access key";
            }
        }
        EXPECT_GT(buttons, 10) << table;
    }
}

} // namespace
