// The values of the service dialogs without their windows: special size
// limits and the record they send, calibration clamps, and the no-accident
// record a dialog hands back.
#include "orvix/link/calibration_values.h"
#include "orvix/link/no_accident_values.h"
#include "orvix/link/special_size.h"

#include <gtest/gtest.h>

using namespace orvix;

TEST(SpecialSize, LimitsPerControllerModel) {
    struct Case { uint32_t model; SpecialSizeLimits want; };
    // A model of 0 is expected to give the same numbers as 0xDB42, so the lookup has to answer
    // with usable limits even without a known controller.
    const Case cases[] = {
        {0xD206, {2, 2, 2, 2}},       {0xDA04, {8, 2, 63, 2}},      {0xDB41, {32, 2, 32, 8}},
        {0xA149, {32, 4, 12, 1}},     {0xA014, {60, 4, 64, 4}},     {0xDC63, {63, 4, 6, 1}},
        {0xDB42, {63, 4, 63, 4}},     {0xA022, {64, 16, 52, 16}},   {0xA059, {109, 8, 64, 8}},
        {0xDB2B, {256, 160, 256, 160}}, {0xDB22, {1024, 480, 1024, 480}}, {0xE21C, {1024, 480, 1024, 480}},
        {0xB000, {63, 4, 63, 4}},     {0, {63, 4, 63, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        const SpecialSizeLimits l = SpecialSizeLimitsOf(c.model);
        EXPECT_EQ(l.widthSpin, c.want.widthSpin);
        EXPECT_EQ(l.heightSpin, c.want.heightSpin);
        EXPECT_EQ(l.widthLimit, c.want.widthLimit);
        EXPECT_EQ(l.heightLimit, c.want.heightLimit);
    }
    // One flag serves both calls on purpose. 1025 is cut to 1024 and sets it; 0 is raised to 1,
    // which does not count as over, so the second call must also clear the value left by the
    // first.
    bool over = false;
    EXPECT_EQ(ClampSpecialSize(1025, 1024, over), 1024);
    EXPECT_TRUE(over);
    EXPECT_EQ(ClampSpecialSize(0, 12, over), 1);
    EXPECT_FALSE(over);
    // The list of names and kAppTypeCount have to change together.
    EXPECT_EQ(AppTypeNames(true).size(), static_cast<size_t>(kAppTypeCount));
}

TEST(SpecialSize, TheRecordOpenedAndSent) {
    DeviceInfo device;
    device.maxColumns = 48;
    device.maxRows = 6;
    device.capabilities = 0x03;
    SpecialInfo read;
    read.kind = 2;
    read.width = 7;
    read.height = 3;
    // Stored as 0, so the 1 expected after opening can come only from the capabilities and not
    // from a plain copy.
    read.noAccidentBoard = 0;
    read.appType = 6;
    read.kept9 = {1, 2, 3, 4, 5};
    read.kept16.fill(0xAB);

    // Read: the board's record, the flag from the capability bit.
    SpecialInfo opened = InitialSpecialInfo(true, read, device);
    EXPECT_EQ(opened.width, 7);
    EXPECT_EQ(opened.noAccidentBoard, 1);
    // Not read: the controller's largest size, every option 0.
    SpecialInfo fallback = InitialSpecialInfo(false, read, device);
    // The same read record is passed in, yet none of it may show through: kind is 5 and not 2, the
    // size is 48 x 6 and not 7 x 3, and the cell count is 48 * 6 = 288.
    EXPECT_EQ(fallback.kind, 5);
    EXPECT_EQ(fallback.width, 48);
    EXPECT_EQ(fallback.height, 6);
    EXPECT_EQ(fallback.cellCount, 288);
    EXPECT_EQ(fallback.appType, 0);
    EXPECT_EQ(fallback.kept16, (std::array<uint8_t, 16>{}));

    struct Case { const char* name; SpecialSizeForm form; SpecialSizeProblem problem; uint16_t w, h, cells; int16_t app; };
    // The cell count is a 16-bit field. 255 x 257 = 65535 is the largest value it holds, while
    // 1024 x 480 = 491520 is refused. The refused row expects 0 cells because the opened record
    // never had a count set.
    const Case cases[] = {
        {"plain", {12, 4, 1, 3}, SpecialSizeProblem::None, 12, 4, 48, 3},
        {"zero size becomes 1", {0, 0, 0, 3}, SpecialSizeProblem::None, 1, 1, 1, 3},
        {"no application type keeps the one read", {10, 2, 0, -1}, SpecialSizeProblem::None, 10, 2, 20, 6},
        {"255 x 257 fits", {255, 257, 0, 0}, SpecialSizeProblem::None, 255, 257, 65535, 0},
        {"more cells than the record holds", {1024, 480, 0, 0}, SpecialSizeProblem::TooManyCells, 7, 3, 0, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts from a fresh copy, since the call writes into the record and a refused
        // row is compared with the opened one.
        SpecialInfo info = opened;
        EXPECT_EQ(FormToSpecialInfo(c.form, info), c.problem);
        EXPECT_EQ(info.width, c.w);
        EXPECT_EQ(info.height, c.h);
        EXPECT_EQ(info.cellCount, c.cells);
        EXPECT_EQ(info.appType, c.app);
        EXPECT_EQ(info.kept9, read.kept9);
        EXPECT_EQ(info.kept16, read.kept16);
        if (c.problem == SpecialSizeProblem::None) {
            // The record was read with kind 2; an accepted form always sends 5.
            EXPECT_EQ(info.kind, 5);
        } else {
            EXPECT_EQ(info, opened) << "a refused form leaves the record as it was";
        }
    }
}

TEST(Calibration, ValuesAreKeptInTheirRanges) {
    // A value outside its range moves to the nearer end and one inside stays: red 5 becomes 10,
    // green 200 becomes 100, blue 50 is kept.
    ModuleCalibration m{5, 200, 50, 0xBEEF, 0, 151, 10, 0};
    m.Clamp();
    EXPECT_EQ(m.red, 10);
    EXPECT_EQ(m.green, 100);
    EXPECT_EQ(m.blue, 50);
    EXPECT_EQ(m.zeroPoint, 10);
    EXPECT_EQ(m.contrast, 150);
    EXPECT_EQ(m.intensity, 1);
    const CalibrationBlock b = m.Block();
    // The block stores the word low byte first: 0xEF at 6, 0xBE at 7.
    EXPECT_EQ(b[6] | b[7] << 8, 0xBEEF) << "the word at 6 is passed through";

    struct Case { const char* name; VideoCalibration in; int left, top, right, bottom, diff; };
    // Left and right, and top and bottom, are put in order as pairs: 300, 40, 100, 10 becomes 100,
    // 10, 300, 40. The difference is held to 0 to 255, the range of one byte.
    const Case cases[] = {
        {"sides exchanged", {50, 50, 50, 50, 300, 40, 100, 10, 0, 0, 7}, 100, 10, 300, 40, 7},
        {"negative difference is 0, window untouched", {50, 50, 50, 50, 1, 2, 3, 4, 0, 0, -5}, 1, 2, 3, 4, 0},
        {"large difference is 255", {50, 50, 50, 50, 1, 2, 3, 4, 0, 0, 300}, 1, 2, 3, 4, 255},
        {"negative window values are 0", {50, 50, 50, 50, -3, -1, 5, 5, 0, 0, 1}, 0, 0, 5, 5, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VideoCalibration v = c.in;
        v.Clamp();
        EXPECT_EQ(v.left, c.left);
        EXPECT_EQ(v.top, c.top);
        EXPECT_EQ(v.right, c.right);
        EXPECT_EQ(v.bottom, c.bottom);
        EXPECT_EQ(v.signalDiff, c.diff);
    }
    // Hue has its own upper end, 200. The fields given as 2 and 4 appear in the block one higher,
    // as 3 and 5.
    VideoCalibration hue{5, 5, 5, 250, 0, 0, 0, 0, 2, 4, 0};
    hue.Clamp();
    EXPECT_EQ(hue.brightness, 10);
    EXPECT_EQ(hue.hue, 200);
    const CalibrationBlock vb = hue.Block();
    EXPECT_EQ(vb[16], 3);
    EXPECT_EQ(vb[17], 5);
}

TEST(NoAccidentValues, AnUneditedRecordStaysAsItWas) {
    NoAccidentRecord engine = NoAccidentRecord::Defaults(240101);
    engine.achievedLow = 25;  // shown as 1 day, still 25 hours
    NoAccidentRecord same = engine;
    // With no edit the call returns false, and the date passed in must not reach the record.
    EXPECT_FALSE(TakeEditedNoAccident(engine, same, 250505));
    EXPECT_EQ(engine, same);
    NoAccidentRecord edited = engine;
    // 24 hours is 1 day just as 25 hours is, so the comparison has to work on the stored hours;
    // comparing the days shown would miss this edit.
    edited.achievedLow = 24;
    EXPECT_TRUE(TakeEditedNoAccident(engine, edited, 250505));
    EXPECT_EQ(engine.achievedLow, 24);
    EXPECT_EQ(engine.updateDate, 250505u);
}
