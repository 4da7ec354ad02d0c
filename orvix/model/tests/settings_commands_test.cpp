// The screen-size and preview commands' values and the registered-scenario
// work folder.
#include "orvix/model/settings_commands.h"

#include <gtest/gtest.h>

#include <deque>
#include <set>

using namespace orvix;

TEST(SettingsCommands, ScreenSizeInAndOut) {
    EditorSettings s;
    s.PANELX = 200, s.PANELY = 40, s.MODULEX = 32, s.MODULEY = 16;
    const DialogValues in = ScreenSizeDialogValues(s);
    // 200 / 32 is 6.25 and 40 / 16 is 2.5, so a part of a module at the edge is dropped and the
    // product can be smaller than the panel.
    EXPECT_EQ(in.Int("m_nModulesAcross"), 6);  // whole modules only
    EXPECT_EQ(in.Int("m_nModulesDown"), 2);
    EXPECT_EQ(in.Int("m_nModuleWidth"), 32);
    EXPECT_EQ(in.Int("m_nModuleHeight"), 16);

    // A refused row expects the panel to stay at its 200 by 40. The limit is on the product, not
    // on either factor: 1000 x 1000 is refused while 1023 x 32 = 32736 is taken.
    struct Case {
        int across, down, width, height;
        bool applied;
        int panelX, panelY;
    } cases[] = {
        {4, 1, 32, 16, true, 128, 16},
        {1, 1, 1, 1, true, 1, 1},
        {0, 2, 32, 16, false, 200, 40},
        {4, 2, 0, 16, false, 200, 40},
        {1000, 1, 1000, 16, false, 200, 40},  // wider than a board record holds
        {1023, 2, 32, 16, true, 32736, 32},
    };
    for (const Case& c : cases) {
        // Each row starts from a new copy, so an accepted size does not leak into the next row.
        EditorSettings out = s;
        DialogValues v{{{"m_nModulesAcross", c.across}, {"m_nModulesDown", c.down},
                        {"m_nModuleWidth", c.width}, {"m_nModuleHeight", c.height}}};
        EXPECT_EQ(ApplyScreenSize(out, v), c.applied) << c.across << "x" << c.width;
        EXPECT_EQ(out.PANELX, c.panelX);
        EXPECT_EQ(out.PANELY, c.panelY);
        EXPECT_EQ(out.MODULEX, c.applied ? c.width : 32);
    }
    // A damaged module size never divides by zero.
    EditorSettings broken;
    // A module width of 0 is shown as 1, which also keeps the division for the module count
    // defined.
    broken.MODULEX = 0;
    EXPECT_EQ(ScreenSizeDialogValues(broken).Int("m_nModuleWidth"), 1);
}

TEST(SettingsCommands, PreviewZoomAndGrid) {
    EditorSettings s;
    s.DOTX = 4, s.DOTY = 2, s.BOARDLINE = 1;
    const DialogValues in = PreviewDialogValues(s);
    // The index is the dot size less one, taken from DOTX even though DOTY differs. Applying goes
    // the other way and sets both: index 2 gives 3 and 3.
    EXPECT_EQ(in.Int("m_nZoomIndex"), 3);
    EXPECT_EQ(in.Int("m_bShowGrid"), 1);
    EXPECT_TRUE(ApplyPreviewSetting(s, DialogValues{{{"m_nZoomIndex", 2}, {"m_bShowGrid", 0}}}));
    EXPECT_EQ(s.DOTX, 3);
    EXPECT_EQ(s.DOTY, 3);
    EXPECT_EQ(s.BOARDLINE, 0);
    // A negative index is refused and must leave the former dot size in place.
    EXPECT_FALSE(ApplyPreviewSetting(s, DialogValues{{{"m_nZoomIndex", -1}}}));
    EXPECT_EQ(s.DOTX, 3);
}

TEST(SettingsCommands, RegisteredFolderIsAnExistingOneOrNone) {
    // Stands in for the disk, so the test needs no real folders.
    const std::set<std::string> existing{"/srv/a", "/srv/b"};
    struct Case {
        const char* name;
        std::string current;
        std::deque<std::string> answers;  // what the folder choice gives, in turn
        std::string result, kept;
        int asked;
        bool announced;
    } cases[] = {
        {"kept folder", "/srv/a", {}, "/srv/a", "/srv/a", 0, false},
        {"first choice", "", {"/srv/b"}, "/srv/b", "/srv/b", 1, true},
        // A cancel is the user's answer: the choice does not come straight back.
        {"first choice cancelled", "", {"", "/srv/a"}, "", "", 1, false},
        {"kept folder gone, new one", "/gone", {"/srv/b"}, "/srv/b", "/srv/b", 1, true},
        {"kept folder gone, cancelled", "/gone", {""}, "", "/gone", 1, false},
    };
    for (Case& c : cases) {
        int asked = 0;
        bool announced = false;
        // The function may change its first argument, so it gets a copy and the table row stays as
        // written.
        std::string current = c.current;
        const std::string got = ResolveRegisteredFolder(
            current,
            [&] {
                // The count shows how often the user would be asked. In the cancelled row a second
                // question would get "/srv/a" and change both count and result.
                ++asked;
                std::string a = c.answers.empty() ? std::string() : c.answers.front();
                if (!c.answers.empty()) c.answers.pop_front();
                return a;
            },
            [&](const std::string& p) { return existing.count(p) > 0; },
            [&](const std::string&) { announced = true; });
        EXPECT_EQ(got, c.result) << c.name;
        // The kept folder changes only on an accepted choice: after a cancel "/gone" stays
        // although the returned folder is empty.
        EXPECT_EQ(current, c.kept) << c.name;
        EXPECT_EQ(asked, c.asked) << c.name;
        EXPECT_EQ(announced, c.announced) << c.name;
    }
}
