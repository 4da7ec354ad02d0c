/*
 * Edits a yearly calendar of on and off days in a grid of twelve month rows and 31 day columns.
 * Load decodes the stored bytes into m_dayFlags, TransferDataToWindow ticks the grid from them,
 * and clicks and weekday boxes then change the cells directly. TransferDataFromWindow must run
 * before Store, since it encodes the cells into the list, count and length that Store writes.
 * Changing the year blanks the grid and the weekday boxes.
 */
#include "orvix/editor/annual_schedule_dlg.h"

#include "orvix/controls/day_grid_ctrl.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/datetime.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace orvix {

namespace {
constexpr int kFirstYear = 2008, kLastYear = 2037;
constexpr int kResetButton = 3, kYearList = 1162, kGridPlaceholder = 1177, kFirstWeekdayCheck = 1170;
} // namespace

CAnnualScheduleDlg::CAnnualScheduleDlg(wxWindow* parent)
    : CPropertyDialog(parent, IDD_ANNUAL_SCHEDULE), m_nYear(wxDateTime::Today().GetYear()) {
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    m_listYear = new wxChoice(this, kYearList);
    for (int y = kFirstYear; y <= kLastYear; ++y) m_listYear->Append(wxString::Format("%d", y));
    top->Add(new wxStaticText(this, wxID_ANY, DlgText(kYearList + 10000)), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    top->Add(m_listYear, 0, wxRIGHT, 12);
    for (int i = 0; i < 7; ++i) {
        m_weekdayChecks[i] = new wxCheckBox(this, kFirstWeekdayCheck + i, DlgText(kFirstWeekdayCheck + i));
        top->Add(m_weekdayChecks[i], 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
        m_weekdayChecks[i]->Bind(wxEVT_CHECKBOX, [this, i](wxCommandEvent&) { OnWeekdayCheck(i); });
    }
    m_body->Add(top, 0, wxALL, 6);
    auto* placeholder = new wxStaticText(this, kGridPlaceholder, wxEmptyString, wxDefaultPosition, wxSize(960, 330));
    m_body->Add(placeholder, 1, wxEXPAND | wxALL, 6);
    m_grid = CDayGridCtrl::CreateFromStatic(this, kGridPlaceholder);
    m_grid->SetBkColor(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    m_grid->SetRedraw(false);
    // Going in at index 0 from the highest number down leaves 1 first, so row 0 is month 1 and
    // column 0 is day 1.
    for (int m = 12; m >= 1; --m) m_grid->InsertRow(std::to_string(m), 0, true);
    for (int d = 31; d >= 1; --d) m_grid->InsertColumn(std::to_string(d), 0, true);
    m_grid->SetRedraw(true);
    m_grid->Bind(EVT_GRID_CELL_CLICK, [this](wxCommandEvent& e) { OnCellClick(e.GetInt(), e.GetExtraLong()); });
    auto* reset = new wxButton(this, kResetButton, DlgText(kResetButton));
    m_body->Add(reset, 0, wxLEFT, 6);
    reset->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnReset(); });
    m_listYear->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnYearChange(); });
    Finish();
}

void CAnnualScheduleDlg::Load(const DialogValues& v) {
    m_nYear = v.Int("m_nYear", m_nYear);
    m_nWeekdays = static_cast<uint16_t>(v.Int("m_nWeekdays", 0));
    const std::vector<uint32_t> stored = v.Array("m_dayList");
    std::vector<uint8_t> bytes;
    for (uint32_t b : stored) bytes.push_back(static_cast<uint8_t>(b));
    m_dayFlags = DecodeDayList(bytes.data(), bytes.size());
}

void CAnnualScheduleDlg::Store(DialogValues& v) const {
    v.ints["m_nYear"] = m_nYear;
    v.ints["m_nWeekdays"] = m_nWeekdays;
    v.ints["m_nDayCount"] = m_nDayCount;
    v.ints["m_nListLength"] = m_nListLength;
    v.arrays["m_dayList"] = std::vector<uint32_t>(m_dayList.bytes.begin(), m_dayList.bytes.begin() + m_nListLength);
}

bool CAnnualScheduleDlg::TransferDataToWindow() {
    // Box 0 shows bit 6 and box 6 shows bit 0: a mask of 0x41 checks the first and the last box.
    for (int i = 0; i < 7; ++i) m_weekdayChecks[i]->SetValue((m_nWeekdays >> (6 - i)) & 1);
    // A year outside the list shows no selection, but m_nYear keeps it and the grid still follows
    // it.
    if (m_nYear >= kFirstYear && m_nYear <= kLastYear)
        m_listYear->SetSelection(m_nYear - kFirstYear);
    else
        m_listYear->SetSelection(wxNOT_FOUND);
    // Toggle turns a cell on only when it is blank, so this fill relies on a grid with no ticks
    // yet.
    for (int m = 1; m <= 12; ++m)
        for (int d = 1; d <= 31; ++d)
            if (IsValidDate(m_nYear, m, d) && m_dayFlags[m - 1][d - 1]) Toggle(m, d);
    return true;
}

bool CAnnualScheduleDlg::TransferDataFromWindow() {
    DayFlags days{};
    // Cells such as 30 February are read too; they stay blank because the fill, the clicks and the
    // weekday boxes skip invalid dates.
    for (int m = 1; m <= 12; ++m)
        for (int d = 1; d <= 31; ++d) days[m - 1][d - 1] = IsTicked(m, d);
    m_dayList = EncodeDayList(days);
    m_nDayCount = m_dayList.dayCount;
    m_nListLength = m_dayList.length;
    return true;
}

bool CAnnualScheduleDlg::IsTicked(int month, int day) const {
    char c = 0;
    return m_grid->GetCellChar(day - 1, month - 1, &c) && c != 0;
}

void CAnnualScheduleDlg::SetDay(int month, int day, bool on) { m_grid->SetCellChar(day - 1, month - 1, on ? 'a' : 0); }

void CAnnualScheduleDlg::Toggle(int month, int day) { SetDay(month, day, !IsTicked(month, day)); }

void CAnnualScheduleDlg::OnCellClick(int column, int row) {
    const int month = row + 1, day = column + 1;
    if (IsValidDate(m_nYear, month, day)) Toggle(month, day);
}

// Sets or clears the valid dates on one weekday, days ticked by hand included; other weekdays keep
// their ticks. Box 2 gives bit 16, and WeekdayBit must use the same bit order.
void CAnnualScheduleDlg::OnWeekdayCheck(int i) {
    const uint16_t bit = static_cast<uint16_t>(1u << (6 - i));
    const bool on = m_weekdayChecks[i]->GetValue();
    m_nWeekdays = static_cast<uint16_t>(on ? (m_nWeekdays | bit) : (m_nWeekdays & ~bit));
    for (int m = 1; m <= 12; ++m)
        for (int d = 1; d <= 31; ++d)
            if (IsValidDate(m_nYear, m, d) && WeekdayBit(m_nYear, m, d) == bit) SetDay(m, d, on);
}

void CAnnualScheduleDlg::OnYearChange() {
    const int selection = m_listYear->GetSelection();
    if (selection == wxNOT_FOUND) return;
    m_nYear = kFirstYear + selection;
    // The ticks and weekday marks belong to the old year's dates, so both go. SetValue sends no
    // checkbox event, so OnWeekdayCheck does not run here.
    OnReset();
    m_nWeekdays = 0;
    for (auto* box : m_weekdayChecks) box->SetValue(false);
}

// Blanks all 372 cells, valid dates or not, and leaves m_nWeekdays and the boxes as they are.
void CAnnualScheduleDlg::OnReset() {
    m_grid->SetRedraw(false);
    for (int m = 1; m <= 12; ++m)
        for (int d = 1; d <= 31; ++d) SetDay(m, d, false);
    m_grid->SetRedraw(true);
}

} // namespace orvix
