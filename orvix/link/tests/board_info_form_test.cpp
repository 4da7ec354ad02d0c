// The board information form: what a settings record shows as, and what
// goes back.
#include "orvix/link/board_info_form.h"

#include <gtest/gtest.h>

using namespace orvix;

namespace {
DeviceInfo Board(uint32_t model) {
    DeviceInfo d;
    d.modelCode = model;
    d.maxColumns = 40;
    d.maxRows = 16;
    d.appVersion = 300;
    return d;
}
// A valid record for each test to alter. The open hour 8, the close minute 5, the password and the
// 0x5A in kept12 are looked for again after the round trip.
BoardSettings Settings() {
    BoardSettings s;
    s.width = 10;
    s.height = 4;
    s.imageFormat = 32;
    s.colourBits = 3;
    s.brightness = 50;
    s.baudRate = 115200;
    s.openTime = PackBcdTime(8, 30);
    s.closeTime = PackBcdTime(23, 5);
    s.kept12 = 0x5A;
    s.SetPasswordText("1234");
    return s;
}
} // namespace

TEST(BoardInfoForm, ValuesShownAndSentBack) {
    // Inputs come first, then what the form shows, then what is sent back. The speed has no sent
    // column because it must return unchanged in every row.
    struct Case { const char* name; uint32_t model; int brightness; uint32_t baud; int run; int shownBright;
                  int baudIndex; size_t baudCount; int runIndex; int sentBright; int sentRun; };
    // Brightness is shown in tens, so 15 gives index 1 and returns as 10, while 5 gives index 0
    // and still returns as 5. A speed outside the nine listed is added as a tenth entry at index
    // 9. Run mode codes and list positions differ: code 4 sits at index 3 on 0xA002. A code the
    // model does not offer is sent back as 0, whether it was shown as index 0 or as -1.
    const Case cases[] = {
        {"plain", 0xA002, 50, 115200, 0, 5, 5, 9u, 0, 50, 0},
        {"15 shows 10", 0xA002, 15, 9600, 1, 1, 1, 9u, 1, 10, 1},
        {"5 shows 5", 0xA002, 5, 9600, 0, 0, 1, 9u, 0, 5, 0},
        {"250 is 100, never 0", 0xA002, 250, 9600, 0, 10, 1, 9u, 0, 100, 0},
        {"odd speed kept", 0xA002, 50, 12345, 0, 5, 9, 10u, 0, 50, 0},
        {"no speed read: none shown, 0 kept", 0xA002, 50, 0, 0, 5, -1, 9u, 0, 50, 0},
        {"class 0 video", 0xA002, 50, 9600, 4, 5, 1, 9u, 3, 50, 4},
        {"class 0 code 3", 0xA002, 50, 9600, 3, 5, 1, 9u, 0, 50, 0},
        {"class 1 code 5: none", 0xDB04, 50, 9600, 5, 5, 1, 9u, -1, 50, 0},
        {"class 2 sd frames", 0xDC5C, 50, 9600, 6, 5, 1, 9u, 5, 50, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BoardSettings s = Settings();
        s.brightness = static_cast<uint8_t>(c.brightness);
        s.baudRate = c.baud;
        s.runMode = static_cast<uint8_t>(c.run);
        DeviceInfo d = Board(c.model);
        // One rules object serves both directions, so the indexes written into the form are read
        // back against the same lists.
        ControllerRules rules(d);
        BoardInfoForm f = SettingsToForm(s, d, rules, 1);
        EXPECT_EQ(f.brightnessIndex, c.shownBright);
        EXPECT_EQ(f.baudIndex, c.baudIndex);
        EXPECT_EQ(f.baudRates.size(), c.baudCount);
        EXPECT_EQ(f.runModeIndex, c.runIndex);
        EXPECT_EQ(f.openHour, 8);
        EXPECT_EQ(f.closeMinute, 5);
        // FormToSettings writes into an existing record, so it starts from a copy of the one
        // shown. The kept12 check proves that the byte is not overwritten.
        BoardSettings back = s;
        ASSERT_EQ(FormToSettings(f, d, rules, 1, back), FormProblem::None);
        EXPECT_EQ(back.brightness, c.sentBright);
        EXPECT_EQ(back.baudRate, c.baud);
        EXPECT_EQ(back.runMode, c.sentRun);
        EXPECT_EQ(back.kept12, 0x5A);
        EXPECT_EQ(back.PasswordText(), "1234");
    }
}

TEST(BoardInfoForm, AFormatThatDoesNotFitTheModuleIsRefusedButTheSizeIsKept) {
    DeviceInfo d = Board(0xDB11);
    ControllerRules rules(d);
    BoardSettings s = Settings();
    s.imageFormat = 2;
    BoardInfoForm f = SettingsToForm(s, d, rules, 1);
    f.modulePosition = 5;  // DongKwang Static 7C: RGB8
    f.width = 12;
    BoardSettings out = s;
    // The refusal is not all or nothing: the new width is already in the record, while the module
    // type is still the old one.
    EXPECT_EQ(FormToSettings(f, d, rules, 1, out), FormProblem::FormatNotForModule);
    EXPECT_EQ(out.width, 12);
    EXPECT_EQ(out.moduleType, s.moduleType);
    // Only the format changes before the second call. Index 1 stands for image format 4 here, and
    // this time the module type is written too.
    f.formatIndex = 1;
    EXPECT_EQ(FormToSettings(f, d, rules, 1, out), FormProblem::None);
    EXPECT_EQ(out.imageFormat, 4);
    EXPECT_EQ(out.moduleType, 5);
}
