// The annual schedule dialog: a year, a 12 × 31 day grid and seven weekday
// boxes. The grid is the only state that OK encodes; the stored day list
// only seeds it when the dialog opens.
#pragma once

#include "orvix/editor/property_dialogs.h"
#include "orvix/model/annual_days.h"

#include <array>

class wxCheckBox;
class wxChoice;

namespace orvix {

class CDayGridCtrl;

class CAnnualScheduleDlg : public CPropertyDialog {
public:
    explicit CAnnualScheduleDlg(wxWindow* parent = nullptr);
    // In: m_nYear, m_nWeekdays, m_dayList (the stored bytes). Out: also
    // m_nDayCount and m_nListLength; m_dayList holds the padded list.
    void Load(const DialogValues& v) override;
    void Store(DialogValues& v) const override;
    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;

    void OnCellClick(int column, int row);
    void OnWeekdayCheck(int i);
    void OnYearChange();
    void OnReset();
    bool IsTicked(int month, int day) const;

    int m_nYear;
    uint16_t m_nWeekdays = 0;
    uint16_t m_nListLength = 0;
    uint16_t m_nDayCount = 0;
    DayFlags m_dayFlags{};
    EncodedDayList m_dayList;
    CDayGridCtrl* m_grid;
    std::array<wxCheckBox*, 7> m_weekdayChecks{};
    wxChoice* m_listYear;

private:
    void Toggle(int month, int day);
    void SetDay(int month, int day, bool on);
};

} // namespace orvix
