// The annual schedule dialog under Xvfb: the grid seeded from the stored
// list, weekday boxes, year change, reset, and the list encoded on OK.
#include "orvix/controls/day_grid_ctrl.h"
#include "orvix/editor/annual_schedule_dlg.h"

#include <gtest/gtest.h>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/frame.h>

using namespace orvix;

namespace {
// Drives the dialog without ShowModal, so the transfers that opening and OK would trigger are
// called by hand. Load must come before TransferDataToWindow, which passes the loaded values on to
// the controls.
struct Opened {
    CAnnualScheduleDlg* dlg;
    explicit Opened(int year, std::vector<uint32_t> list = {}, int weekdays = 0) : dlg(new CAnnualScheduleDlg) {
        DialogValues v;
        v.ints["m_nYear"] = year;
        v.ints["m_nWeekdays"] = weekdays;
        v.arrays["m_dayList"] = std::move(list);
        dlg->Load(v);
        dlg->TransferDataToWindow();
    }
    // A wx top-level window is ended with Destroy, not delete, so that events still pending for it
    // are handled first.
    ~Opened() { dlg->Destroy(); }
    DialogValues Ok() {
        EXPECT_TRUE(dlg->TransferDataFromWindow());
        DialogValues out;
        dlg->Store(out);
        return out;
    }
    // Asks for day 31 even in short months, so a tick on a date that does not exist would raise
    // the count.
    int Ticked() const {
        int n = 0;
        for (int m = 1; m <= 12; ++m)
            for (int d = 1; d <= 31; ++d) n += dlg->IsTicked(m, d);
        return n;
    }
};
} // namespace

TEST(AnnualScheduleDlg, StoredListRoundTripsAndClicksToggle) {
    // A month is stored as 0x40 plus its number, a count, then that many days: 0x41, 2, 1, 15 is
    // January 1 and 15, and 0x4C, 1, 25 is December 25. Zeros fill the list up to 16 entries.
    Opened o(2024, {0x41, 2, 1, 15, 0x4C, 1, 25, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(o.dlg->m_listYear->GetSelection(), 2024 - 2008);
    EXPECT_EQ(o.Ticked(), 3);
    DialogValues out = o.Ok();
    EXPECT_EQ(out.Int("m_nDayCount"), 3);
    EXPECT_EQ(out.Int("m_nListLength"), 16);
    const std::vector<uint32_t> want = {0x41, 2, 1, 15, 0x4C, 1, 25, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(out.Array("m_dayList"), want);

    // Cells count from 0, column before row: column 28 is day 29, row 1 is February.
    o.dlg->OnCellClick(28, 1);  // 2024-02-29 exists
    EXPECT_TRUE(o.dlg->IsTicked(2, 29));
    o.dlg->OnCellClick(28, 1);
    EXPECT_FALSE(o.dlg->IsTicked(2, 29));
    o.dlg->OnCellClick(30, 3);  // April 31 does not
    EXPECT_FALSE(o.dlg->IsTicked(4, 31));
    o.dlg->OnReset();
    EXPECT_EQ(o.Ticked(), 0);
    EXPECT_EQ(o.Ok().Int("m_nListLength"), 0);
}

TEST(AnnualScheduleDlg, LeapDayDroppedInOtherYears) {
    // 0x42, 1, 29 is February 29, which 2025 lacks.
    Opened o(2025, {0x42, 1, 29});
    EXPECT_EQ(o.Ticked(), 0);
    EXPECT_EQ(o.Ok().Int("m_nDayCount"), 0);
    // A year missing from the list leaves the choice empty, yet its days are still ticked.
    Opened outside(2050, {0x41, 1, 1});
    EXPECT_EQ(outside.dlg->m_listYear->GetSelection(), wxNOT_FOUND);
    EXPECT_TRUE(outside.dlg->IsTicked(1, 1));
}

TEST(AnnualScheduleDlg, WeekdaysAndYearChange) {
    Opened o(2024);
    // 2024 has 52 Sundays, so this day must not count twice, and clearing the box below takes it
    // away too.
    o.dlg->OnCellClick(6, 0);  // 2024-01-07, a Sunday, ticked by hand
    o.dlg->m_weekdayChecks[0]->SetValue(true);
    o.dlg->OnWeekdayCheck(0);
    EXPECT_EQ(o.Ticked(), 52);
    // Box 0, Sunday, is the bit 0x40.
    EXPECT_EQ(o.dlg->m_nWeekdays, 0x40);
    o.dlg->m_weekdayChecks[0]->SetValue(false);
    o.dlg->OnWeekdayCheck(0);
    EXPECT_EQ(o.Ticked(), 0);

    o.dlg->m_weekdayChecks[6]->SetValue(true);
    o.dlg->OnWeekdayCheck(6);
    EXPECT_GT(o.Ticked(), 0);
    // A weekday falls on other dates in another year, so both ticks and boxes start afresh.
    o.dlg->m_listYear->SetSelection(2030 - 2008);
    o.dlg->OnYearChange();
    EXPECT_EQ(o.Ticked(), 0);
    EXPECT_EQ(o.dlg->m_nWeekdays, 0);
    EXPECT_FALSE(o.dlg->m_weekdayChecks[6]->GetValue());
    EXPECT_EQ(o.Ok().Int("m_nYear"), 2030);
}

TEST(DayGridCtrl, CellsLabelsAndHits) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "grid");
    auto* grid = new CDayGridCtrl(frame, 1177, wxDefaultPosition, wxSize(900, 300));
    // Inserting at 0 pushes the earlier row down, giving rows 1, 2; column index -1 appends, so
    // the columns end as 1, 2, 3.
    grid->InsertRow("2", 0, true);
    grid->InsertRow("1", 0, true);
    grid->InsertColumn("3", -1, true);
    grid->InsertColumn("1", 0, true);
    grid->InsertColumn("2", 1, true);
    char c = 'x';
    // The x shows that an untouched cell really writes 0.
    EXPECT_TRUE(grid->GetCellChar(2, 1, &c));
    EXPECT_EQ(c, 0);
    EXPECT_TRUE(grid->SetCellChar(2, 1, 'a'));
    EXPECT_FALSE(grid->SetCellChar(3, 0, 'a'));
    EXPECT_FALSE(grid->GetCellChar(0, 2, &c));
    // The tip is row label, dot, column label: row 1 is "2", column 2 is "3".
    EXPECT_EQ(grid->TipText(2, 1), "2.3");
    int col = -1, row = -1;
    const wxRect cell = grid->CellRect(1, 1);
    EXPECT_TRUE(grid->HitTest(cell.GetPosition() + wxPoint(2, 2), col, row));
    EXPECT_EQ(col, 1);
    EXPECT_EQ(row, 1);
    EXPECT_FALSE(grid->HitTest(wxPoint(1, 1), col, row));
    EXPECT_EQ(grid->ColumnHeaderHeight() > 0, true);
    frame->Destroy();
}
