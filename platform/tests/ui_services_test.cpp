/*
 * Checks that while a RecordingUi lives, Ui() returns it and its scripted answers are used in
 * order, and that the earlier services are back once it is destroyed.
 */
#include "platform/testing/recording_ui.h"
#include "platform/ui_services.h"

#include <gtest/gtest.h>

using namespace orvix;

TEST(UiServices, RecordingUiInstallsAndRestores) {
    IUiServices* headless = &Ui();
    {
        test::RecordingUi ui;
        ui.answers = {true, false};
        EXPECT_EQ(&Ui(), &ui);
        Ui().ShowMessage("hello", kAppCaption, MsgIcon::Error);
        EXPECT_TRUE(Ui().AskYesNo("q1", kAppCaption));
        EXPECT_FALSE(Ui().AskYesNo("q2", kAppCaption));
        EXPECT_FALSE(Ui().AskYesNo("q3", kAppCaption)); // script exhausted: no
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].text, "hello");
        EXPECT_EQ(ui.messages[0].icon, MsgIcon::Error);

        // The first step still leaves PeekAndPump true; the second reaches the limit and turns it
        // false.
        ui.cancelAfterSteps = 2;
        auto p = Ui().BeginProgress("work");
        p->StepIt();
        EXPECT_TRUE(p->PeekAndPump());
        p->StepIt();
        EXPECT_FALSE(p->PeekAndPump());
        EXPECT_TRUE(p->IsCancelled());
    }
    EXPECT_EQ(&Ui(), headless);
}
