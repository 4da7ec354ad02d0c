// The date field of every dialog: the toolkit's date picker with its
// calendar made to behave one way everywhere. A click on a day picks it and
// closes the calendar (the toolkit's own closes only on a double click); the
// month arrows, a day of another month and the keys move on in it as
// before. The calendar opens where it covers none of its dialog's buttons,
// so OK, Cancel and the board buttons stay within reach while it is open.
// Escape while it is open closes the calendar, not the dialog.
//
// The date is written in the program's form for the interface language
// (UseDateFormat), the one its other dates take, also where the system's
// locale writes dates otherwise (Turkish "17.12.2026", not "17-12-2026");
// it is read back in either form.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>
#include <wx/calctrl.h>
#include <wx/datectrl.h>
#include <wx/gdicmn.h>
#include <wx/timer.h>

class wxComboCtrl;

namespace orvix {

class CDateField : public wxDatePickerCtrl {
public:
    CDateField(wxWindow* parent, wxWindowID id);

    // The form (strftime: %Y, %m, %d) in which every date field made from
    // now on writes its date; empty: the toolkit's form for the locale.
    static void UseDateFormat(const std::string& format);

    void SetValue(const wxDateTime& date) override;

    // The part that drops the calendar (its button is at its right end)
    // and the calendar; null when the toolkit made them otherwise.
    wxComboCtrl* Combo() const { return m_combo; }
    wxCalendarCtrl* Calendar() const;
    // The calendar's window while it is open, else null.
    wxWindow* OpenCalendar() const;
    // The rectangles (screen) of the buttons the calendar must leave free:
    // every shown button of the field's dialog outside the field itself.
    std::vector<wxRect> ButtonsToKeepFree() const;

private:
    void CloseOnDayClick();
    // The program's form where it is not the toolkit's: the text is written
    // in it, and a date typed in it is taken.
    void WriteInProgramForm();
    void TakeTypedDate();
    wxString m_format;  // empty: the toolkit's own form is the program's
    void PlaceCalendar();
    wxComboCtrl* m_combo = nullptr;
    wxTimer m_placeTimer;
    int m_placeTicks = 0;
    std::function<void()> m_sameDayClick;
};

// Where a calendar of `popup` size opens for a field at `field` (screen
// rectangles): below the field, else above it, else beside it on the
// right or the left (each aligned with the field's left or right, top or
// bottom edge), the first place that lies on `screen` and meets none of
// `keepFree`. When no place does, the first that lies on the screen (below
// the field when even that fails).
wxPoint CalendarPlacement(const wxRect& field, const wxSize& popup, const std::vector<wxRect>& keepFree,
                          const wxRect& screen);

} // namespace orvix
