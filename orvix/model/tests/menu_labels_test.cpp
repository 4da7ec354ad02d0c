// Menu texts: the editor's keys beside their entries, and mnemonics as the
// toolkit shows them in each language's table.
#include "orvix/model/menu_labels.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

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

// The English and Turkish menus underline a letter of their own words;
// only Korean and Japanese carry the letter in parentheses.
TEST(MenuLabels, LatinScriptMenusUnderlineTheirOwnLetters) {
    std::ifstream in(ORVIX_SOURCE_DIR "/resources/orvix_strings.tsv");
    ASSERT_TRUE(in);
    std::string line;
    int menus = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> cells;
        std::stringstream fields(line);
        for (std::string cell; std::getline(fields, cell, '\t');) cells.push_back(cell);
        if (cells.size() < 5 || cells[1] != "menu") continue;
        ++menus;
        const std::string en = cells[4];
        const std::string tr = cells.size() > 6 && !cells[6].empty() ? cells[6] : en;
        EXPECT_FALSE(HasParenthesisedMnemonic(en)) << cells[0] << " en " << en;
        EXPECT_FALSE(HasParenthesisedMnemonic(tr)) << cells[0] << " tr " << tr;
    }
    EXPECT_GT(menus, 60);
}

} // namespace
