// The date field of every dialog: the toolkit's date picker with its
// calendar made to behave one way everywhere. A click on a day picks it and
// closes the calendar (the toolkit's own closes only on a double click); the
// month arrows, a day of another month and the keys move on in it as
// before. The calendar opens where it covers none of its dialog's buttons,
// so OK, Cancel and the board buttons stay within reach while it is open.
// Escape while it is open closes the calendar, not the dialog.
//
// The date is written and typed in the toolkit's own form for the locale
// (DateFieldFormat); the toolkit lets only that form's characters in.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>
#include <wx/calctrl.h>
#include <wx/datectrl.h>
#include <wx/gdicmn.h>
#include <wx/string.h>
#include <wx/timer.h>

class wxComboCtrl;

namespace orvix {

class CDateField : public wxDatePickerCtrl {
public:
    CDateField(wxWindow* parent, wxWindowID id);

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
    void PlaceCalendar();
    wxComboCtrl* m_combo = nullptr;
    wxTimer m_placeTimer;
    int m_placeTicks = 0;
    std::function<void()> m_sameDayClick;
};

// The form (strftime) in which a date field made now writes its date and
// reads a typed one: the toolkit's short date form for the current locale,
// %y taken as %Y (the fields show the century). Other dates the user
// compares with a field's (the About box's build date) are written in it.
// Empty when the toolkit gives none.
wxString DateFieldFormat();

// Where a calendar of `popup` size opens for a field at `field` (screen
// rectangles): below the field, else above it, else beside it on the
// right or the left (each aligned with the field's left or right, top or
// bottom edge), the first place that lies on `screen` and meets none of
// `keepFree`. When no place does, the first that lies on the screen (below
// the field when even that fails).
wxPoint CalendarPlacement(const wxRect& field, const wxSize& popup, const std::vector<wxRect>& keepFree,
                          const wxRect& screen);

} // namespace orvix
