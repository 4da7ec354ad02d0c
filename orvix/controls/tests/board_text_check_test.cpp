// A chooser for a path the board text keeps: a path the code page cannot
// hold is named, as a file's name, and the chooser opens again where the
// user was.
#include "orvix/controls/board_text_check.h"
#include "platform/testing/recording_ui.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace orvix;

namespace {

TEST(ChooseStorablePath, ARefusedPathIsNamedAndTheChooserOpensAgainAtIt) {
    const struct {
        const char* name;
        std::vector<std::optional<std::string>> answers;  // the chooser's, in turn
        std::string chosen;
        std::vector<std::string> starts;  // where the chooser opened each time
        size_t boxes;
    } cases[] = {
        {"held at once", {"pictures/역.bmp"}, "pictures/역.bmp", {"pictures/"}, 0},
        {"cancelled", {std::nullopt}, "", {"pictures/"}, 0},
        {"refused, then another",
         {"駅前/広場.bmp", "駅前/역.bmp", "pictures/역.bmp"},
         "pictures/역.bmp",
         {"pictures/", "駅前/広場.bmp", "駅前/역.bmp"},
         2},
        {"refused, then cancelled", {"駅前/広場.bmp", std::nullopt}, "", {"pictures/", "駅前/広場.bmp"}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::RecordingUi ui;
        std::vector<std::string> starts;
        size_t turn = 0;
        const std::string chosen = ChooseStorablePath(
            [&](const std::string& start) -> std::optional<std::string> {
                starts.push_back(start);
                return turn < c.answers.size() ? c.answers[turn++] : std::nullopt;
            },
            "pictures/");
        EXPECT_EQ(chosen, c.chosen);
        EXPECT_EQ(starts, c.starts);
        ASSERT_EQ(ui.messages.size(), c.boxes);
        // Each box says it is the file's name that cannot be held, and
        // gives the path refused.
        for (size_t i = 0; i < ui.messages.size(); ++i) {
            const std::string& refused = *c.answers[i];
            EXPECT_EQ(ui.messages[i].text, BoardPathRefusal(refused));
            EXPECT_NE(ui.messages[i].text.find("駅"), std::string::npos) << ui.messages[i].text;
            EXPECT_NE(ui.messages[i].text.find(refused), std::string::npos) << ui.messages[i].text;
            EXPECT_NE(ui.messages[i].text.find("파일 또는 폴더 이름"), std::string::npos) << ui.messages[i].text;
            EXPECT_EQ(ui.messages[i].icon, MsgIcon::Warning);
        }
    }
}

} // namespace
