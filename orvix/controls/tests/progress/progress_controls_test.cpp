// The shared controls under a real X display (Xvfb): the progress window's
// caption, text, cancel and the windows it disables, the colour bar's
// pixels, the report list's columns and rows, the coloured log and the icon
// button.
#include "orvix/controls/color_progress_bar.h"
#include "orvix/controls/icon_button.h"
#include "orvix/controls/log_list_box.h"
#include "orvix/controls/progress_window.h"
#include "orvix/controls/sortable_list_ctrl.h"
#include "orvix/controls/testing/gui_shots.h"

#include <gtest/gtest.h>
#include <thread>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/gauge.h>
#include <wx/stattext.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include "orvix/controls/testing/x_keys.h"

namespace orvix {
namespace {

using namespace std::chrono_literals;
using test::PumpEvents;
using test::PumpUntil;

struct Frame {
    wxFrame* frame;
    Frame() : frame(new wxFrame(nullptr, wxID_ANY, "main", wxPoint(50, 50), wxSize(600, 400))) {
        wxTheApp->SetTopWindow(frame);
        frame->Show();
        PumpEvents();
    }
    ~Frame() {
        frame->Destroy();
        PumpEvents();
    }
};

TEST(ProgressWindow, CaptionFollowsRoundedPercent) {
    Frame main;
    CProgressWindow w(main.frame, "Board Connection");
    ASSERT_TRUE(w.IsCreated());
    w.SetRange(0, 3, 1);
    w.SetText("전광판에 연결중입니다.\n\n진행을 중지하시려면 취소 버튼을 누르세요.");
    EXPECT_EQ(w.GetTitle(), "Board Connection");
    const char* captions[] = {"Board Connection [33%]", "Board Connection [67%]", "Board Connection [100%]"};
    for (int step = 0; step < 3; ++step) {
        EXPECT_EQ(w.StepIt(), step);
        // Shown within a paint cycle, even when no step follows.
        EXPECT_TRUE(PumpUntil([&] { return w.GetTitle().utf8_string() == captions[step]; }));
        if (step == 0) test::SaveShot(&w, "progress-window");
    }
    // An empty range: the caption stays the bare title.
    CProgressWindow empty(main.frame, "Empty");
    empty.SetRange(0, 0, 1);
    empty.StepIt();
    EXPECT_EQ(empty.GetTitle(), "Empty");
    EXPECT_EQ(empty.GetPercent(), 0);
}

// Thousands of steps, each with a new text: the screen is updated once per
// paint cycle at most, and what stays on it is the last of everything.
TEST(ProgressWindow, BurstOfStepsEndsShowingTheLastValues) {
    Frame main;
    CProgressWindow w(main.frame, "Burst");
    w.SetRange(0, 5000, 1);
    auto* label = dynamic_cast<wxStaticText*>(w.FindWindow(CProgressWindow::IDC_TEXT));
    ASSERT_NE(label, nullptr);
    int labelChanges = 0;
    wxString seen = label->GetLabelText();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 5000; ++i) {
        w.StepIt();
        w.SetText("block " + std::to_string(i + 1));
        w.PeekAndPump(true);
        if (label->GetLabelText() != seen) {
            seen = label->GetLabelText();
            ++labelChanges;
        }
    }
    const auto cycles = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start) /
                        CProgressWindow::kPaintCycle;
    EXPECT_LE(labelChanges, cycles + 2);
    EXPECT_EQ(w.GetText(), "block 5000");
    EXPECT_TRUE(PumpUntil([&] {
        return label->GetLabelText() == "block 5000" && w.GetTitle() == "Burst [100%]" &&
               w.GetBar()->GetValue() == 5000;
    }));
}

// A step only records its values; the screen takes them from the paint
// timer, which runs while the operation pumps.
TEST(ProgressWindow, AStepOnlyRecordsItsValues) {
    Frame main;
    CProgressWindow w(main.frame, "Rec");
    w.SetRange(0, 4, 1);
    auto* label = dynamic_cast<wxStaticText*>(w.FindWindow(CProgressWindow::IDC_TEXT));
    ASSERT_NE(label, nullptr);
    const wxString shown = label->GetLabelText();
    w.SetText("first");
    w.StepIt();
    EXPECT_EQ(w.GetText(), "first");
    EXPECT_EQ(w.GetPercent(), 25);
    EXPECT_EQ(label->GetLabelText(), shown);
    EXPECT_EQ(w.GetTitle(), "Rec");
    EXPECT_EQ(w.GetBar()->GetValue(), 0);
    EXPECT_TRUE(PumpUntil([&] {
        w.PeekAndPump(true);
        return label->GetLabelText() == "first" && w.GetTitle() == "Rec [25%]" && w.GetBar()->GetValue() == 1;
    }));
}

// Repaints that cost the operation much (a slow display, a busy machine)
// make the window repaint less often, so that its share of the operation's
// time stays small; the cycle stops at its longest.
TEST(ProgressWindow, CostlyRepaintsStretchThePaintCycle) {
    Frame main;
    CProgressWindow w(main.frame, "Slow");
    w.SetRange(0, 1000000, 1);
    EXPECT_EQ(w.PaintCycle(), CProgressWindow::kPaintCycle);
    // Every repaint the window's timer makes now costs 30 ms more.
    w.Bind(wxEVT_TIMER, [](wxTimerEvent& e) {
        std::this_thread::sleep_for(30ms);
        e.Skip();
    });
    // An operation that steps once a millisecond and pumps through the
    // window alone, as the program's do.
    int steps = 0;
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (w.PaintCycle() != CProgressWindow::kLongestPaintCycle && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(1ms);
        w.StepIt();
        w.SetText("block " + std::to_string(++steps));
        w.PeekAndPump(true);
    }
    EXPECT_EQ(w.PaintCycle(), CProgressWindow::kLongestPaintCycle);
    EXPECT_TRUE(PumpUntil([&] {
        w.PeekAndPump(true);
        return w.GetTitle() == "Slow" && dynamic_cast<wxStaticText*>(w.FindWindow(CProgressWindow::IDC_TEXT))
                                                 ->GetLabelText() == "block " + std::to_string(steps);
    }));
}

TEST(ProgressWindow, TextIsShownAsGivenAndClipped) {
    Frame main;
    CProgressWindow w(main.frame, "t");
    std::string text = "50% & more ";
    while (text.size() < 700) text += "x";
    w.SetText(text);
    EXPECT_EQ(w.GetText().size(), 511u);
    EXPECT_EQ(w.GetText().substr(0, 11), "50% & more ");
}

TEST(ProgressWindow, OtherWindowsAreDisabledUntilItGoes) {
    Frame main;
    wxFrame* other = new wxFrame(nullptr, wxID_ANY, "other");
    other->Show();
    {
        CProgressWindow w(main.frame, "t");
        EXPECT_FALSE(main.frame->IsEnabled());
        EXPECT_FALSE(other->IsEnabled());
        EXPECT_TRUE(w.IsEnabled());
        w.HideProgress();
        EXPECT_TRUE(main.frame->IsEnabled());
        w.StepIt();  // shows again
        EXPECT_TRUE(w.IsShown());
        EXPECT_FALSE(main.frame->IsEnabled());
    }
    // Gone without Hide (an operation that ended early): enabled again.
    EXPECT_TRUE(main.frame->IsEnabled());
    EXPECT_TRUE(other->IsEnabled());
    other->Destroy();
}

TEST(ProgressWindow, CancelButtonEscAndTimersDuringPump) {
    Frame main;
    {
        CProgressWindow w(main.frame, "t");
        int cancelHandler = 0;
        w.m_onCancel = [&] { ++cancelHandler; };
        // A timer still fires while the window pumps.
        bool ticked = false;
        wxTimer timer;
        timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { ticked = true; });
        timer.StartOnce(10);
        EXPECT_TRUE(PumpUntil([&] { w.PeekAndPump(true); return ticked; }));
        // The Cancel button's click.
        wxCommandEvent click(wxEVT_BUTTON, CProgressWindow::IDC_CANCEL);
        click.SetEventObject(w.FindWindow(CProgressWindow::IDC_CANCEL));
        w.FindWindow(CProgressWindow::IDC_CANCEL)->GetEventHandler()->AddPendingEvent(click);
        EXPECT_TRUE(PumpUntil([&] { w.PeekAndPump(true); return w.IsCancelled(); }));
        EXPECT_EQ(cancelHandler, 1);
        EXPECT_FALSE(w.IsShown());
        EXPECT_TRUE(main.frame->IsEnabled());
    }
    for (bool escCancels : {true, false}) {
        CProgressWindow w(main.frame, "t");
        w.PeekAndPump(escCancels);
        // Esc typed into another window of the program.
        wxKeyEvent esc(wxEVT_CHAR_HOOK);
        esc.m_keyCode = WXK_ESCAPE;
        esc.SetEventObject(main.frame);
        main.frame->GetEventHandler()->ProcessEvent(esc);
        w.PeekAndPump(escCancels);
        EXPECT_EQ(w.IsCancelled(), escCancels);
    }
}

// The window offers no close box, but a window manager that ignores that
// (or a close sent to it) must not take it away under its operation: the
// close is a Cancel and the window stays until the operation drops it.
TEST(ProgressWindow, ACloseFromOutsideIsACancel) {
    Frame main;
    test::XKeys keys;
    ASSERT_TRUE(keys.Ok());
    wxWeakRef<CProgressWindow> w(new CProgressWindow(main.frame, "t"));
    int cancelHandler = 0;
    w->m_onCancel = [&] { ++cancelHandler; };
    PumpEvents();
    keys.SendDeleteWindow(GDK_WINDOW_XID(gtk_widget_get_window(w->GetHandle())));
    EXPECT_TRUE(PumpUntil([&] {
        if (!w) return true;
        w->PeekAndPump(true);
        return w->IsCancelled();
    }));
    PumpEvents();
    ASSERT_TRUE(w) << "the close destroyed the window under its operation";
    EXPECT_TRUE(w->IsCancelled());
    EXPECT_EQ(cancelHandler, 1);
    EXPECT_TRUE(main.frame->IsEnabled());
    w->Destroy();
    PumpEvents();
}

TEST(ProgressWindow, PumpNeverNests) {
    Frame main;
    CProgressWindow w(main.frame, "t");
    int depth = 0, deepest = 0, runs = 0;
    main.frame->Bind(wxEVT_THREAD, [&](wxThreadEvent&) {
        ++depth;
        deepest = std::max(deepest, depth);
        ++runs;
        w.PeekAndPump(true);  // from inside a dispatched handler: nothing
        --depth;
    });
    for (int i = 0; i < 3; ++i) main.frame->GetEventHandler()->QueueEvent(new wxThreadEvent());
    // Only the window pumps here.
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (runs < 3 && std::chrono::steady_clock::now() < end) w.PeekAndPump(true);
    EXPECT_EQ(runs, 3);
    EXPECT_EQ(deepest, 1);
}

TEST(ColorProgressBar, HalfFilledPixelByPixel) {
    Frame main;
    auto* bar = new CColorProgressBar(main.frame, wxID_ANY, wxPoint(0, 0), wxSize(400, 24));
    bar->UseTransferColours();
    bar->SetRange32(0, 100);
    bar->SetPos(50);
    const wxImage img = bar->RenderBitmap().ConvertToImage();
    const ColorBarPaint paint = LayoutColorBar(400, 50, 0, 100, 0x000000, 0xFF0000, true);
    ASSERT_GT(paint.backLeft, 0);
    // Bands: channel blue rises with t = band index; the text sits in the
    // middle rows, so the top row is checked whole.
    const double w = 400.0 / 255;
    for (int x = 0; x < 400; ++x) {
        const unsigned char r = img.GetRed(x, 0), g = img.GetGreen(x, 0), b = img.GetBlue(x, 0);
        if (x >= paint.backLeft) {
            EXPECT_EQ((int(r) | int(g) << 8 | int(b) << 16), 0x848055) << x;  // blue-grey rest
        } else {
            int t = static_cast<int>(x / w);
            while (t > 0 && static_cast<int>(t * w) > x) --t;
            while (static_cast<int>((t + 1) * w) <= x) ++t;
            EXPECT_EQ(r, 0) << x;
            EXPECT_EQ(g, 0) << x;
            EXPECT_EQ(b, static_cast<int>(double(t) / 255 * 255)) << x;
        }
    }
    // Yellow figures somewhere in the middle.
    bool yellow = false;
    for (int x = 150; x < 250 && !yellow; ++x)
        for (int y = 4; y < 20 && !yellow; ++y)
            yellow = img.GetRed(x, y) > 200 && img.GetGreen(x, y) > 200 && img.GetBlue(x, y) < 80;
    EXPECT_TRUE(yellow);
    bar->SetSize(1000, 24);
    test::SaveImage(bar->RenderBitmap().ConvertToImage(), "color-bar-50");
    // Position 0: plain button face, no text; zero range: no crash.
    bar->SetPos(0);
    const wxImage plain = bar->RenderBitmap().ConvertToImage();
    EXPECT_EQ(plain.GetRed(500, 12), plain.GetRed(0, 0));
    bar->SetRange32(0, 0);
    bar->SetPos(5);
    EXPECT_TRUE(bar->RenderBitmap().IsOk());
}

TEST(SortableList, HeadingsRowsAndEntryIndexes) {
    Frame main;
    auto* list = new CSortableListCtrl(main.frame, wxID_ANY, wxPoint(0, 0), wxSize(500, 200));
    EXPECT_TRUE(list->SetHeadings("목록, 60;크기, 2, 90;종류, 100;이름, 170"));
    ASSERT_EQ(list->GetColumnCount(), 4);
    wxListItem col;
    col.SetMask(wxLIST_MASK_FORMAT | wxLIST_MASK_WIDTH);
    list->GetColumn(1, col);
    EXPECT_EQ(col.GetAlign(), wxLIST_FORMAT_RIGHT);
    EXPECT_EQ(list->GetColumnWidth(0), 60);
    EXPECT_EQ(list->GetColumnWidth(3), 170);
    EXPECT_TRUE(list->SetHeadings("a;b"));  // nothing more
    EXPECT_EQ(list->GetColumnCount(), 4);
    list->ShowGridLines(true);
    list->ShowCheckBoxes(true);
    EXPECT_EQ(list->AddItem(0, {"1", "10", "kind", "b.orx"}), 0);
    EXPECT_EQ(list->AddItem(1, {"2", "20", "kind", "a.orx"}), 1);
    EXPECT_EQ(list->AddItem(2, {"3"}), 2);  // fewer texts: the rest empty
    // A header click leaves the rows as they are.
    wxListEvent click(wxEVT_LIST_COL_CLICK, list->GetId());
    click.SetEventObject(list);
    list->GetEventHandler()->ProcessEvent(click);
    EXPECT_EQ(list->GetItemText(0, 3), "b.orx");
    EXPECT_EQ(list->EntryOf(1), 1);
    EXPECT_EQ(list->EntryOf(7), -1);
    list->CheckItem(1, true);
    EXPECT_EQ(list->CheckedEntries(), std::vector<int>{1});
    EXPECT_EQ(list->CheckAll(), 3);
    EXPECT_EQ(list->CheckedEntries(), (std::vector<int>{0, 1, 2}));
}

TEST(LogListBox, LinesColoursAndDrops) {
    Frame main;
    auto* log = new CLogListBox(main.frame, wxID_ANY, wxPoint(0, 0), wxSize(400, 200), 50);
    log->EnableColor(true);
    EXPECT_EQ(log->AddLine(10, 1, "red\ton white"), 0);
    EXPECT_EQ(log->AddLine(255, 255, "a\r\nb"), 1);
    EXPECT_EQ(log->Line(1).text, "a  b");
    EXPECT_EQ(log->Line(1).backColor, 1);
    std::string big(100 * 1024, 'x');
    EXPECT_EQ(log->AddLine(3, 1, big), 2);
    EXPECT_EQ(log->Line(2).text.size(), big.size());
    for (int i = 0; i < 60; ++i) log->AddLine(0, 1, std::to_string(i));
    EXPECT_LE(log->LineCount(), 50u);
    EXPECT_EQ(log->Line(log->LineCount() - 1).text, "59");
    EXPECT_EQ(log->GetSelection(), wxNOT_FOUND);
    main.frame->Update();
    PumpEvents();
    log->ResetContent();
    EXPECT_EQ(log->LineCount(), 0u);
}

TEST(IconButton, CheckBoxTogglesAndDisabledPassesFocus) {
    Frame main;
    auto* box = new CIconButton(main.frame, wxID_ANY, "Bold", CIconButton::CheckBox, wxPoint(0, 0), wxSize(80, 30));
    auto* next = new wxButton(main.frame, wxID_ANY, "next", wxPoint(100, 0));
    int clicks = 0;
    box->Bind(wxEVT_CHECKBOX, [&](wxCommandEvent&) { ++clicks; });
    box->Click();
    EXPECT_TRUE(box->IsChecked());
    box->Click();  // a double-click is two clicks
    EXPECT_FALSE(box->IsChecked());
    EXPECT_EQ(clicks, 2);
    EXPECT_TRUE(box->RenderBitmap().IsOk());
    box->SetFocus();
    PumpEvents();
    box->Enable(false);
    PumpEvents();
    EXPECT_FALSE(box->HasFocus());
    (void)next;
    // A push button sends a button event.
    auto* push = new CIconButton(main.frame, wxID_ANY, "Go", CIconButton::PushButton, wxPoint(0, 40));
    int pushed = 0;
    push->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) { ++pushed; });
    push->Click();
    EXPECT_EQ(pushed, 1);
    EXPECT_FALSE(push->IsChecked());
}

} // namespace
} // namespace orvix
