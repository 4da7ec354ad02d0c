#include "date_field.h"

#include <gtk/gtk.h>
#include <memory>
#include <wx/anybutton.h>
#include <wx/calctrl.h>
#include <wx/combo.h>
#include <wx/display.h>
#include <wx/toplevel.h>
#include <wx/uilocale.h>

namespace orvix {

wxPoint CalendarPlacement(const wxRect& field, const wxSize& popup, const std::vector<wxRect>& keepFree,
                          const wxRect& screen) {
    const int w = popup.x, h = popup.y;
    const int below = field.GetBottom() + 1, above = field.y - h;
    const int leftAligned = field.x, rightAligned = field.GetRight() + 1 - w;
    const int right = field.GetRight() + 1, left = field.x - w;
    const int topAligned = field.y, bottomAligned = field.GetBottom() + 1 - h;
    const wxPoint places[] = {
        {leftAligned, below}, {rightAligned, below}, {leftAligned, above}, {rightAligned, above},
        {right, topAligned},  {right, bottomAligned}, {left, topAligned},  {left, bottomAligned},
    };
    auto onScreen = [&](const wxPoint& p) { return screen.Contains(wxRect(p, popup)); };
    for (const wxPoint& p : places) {
        if (!onScreen(p)) continue;
        bool free = true;
        for (const wxRect& b : keepFree) free = free && !wxRect(p, popup).Intersects(b);
        if (free) return p;
    }
    for (const wxPoint& p : places)
        if (onScreen(p)) return p;
    return places[0];
}

wxString DateFieldFormat() {
    // As the toolkit's picker asks it, with the century shown.
    wxString format = wxUILocale::GetCurrent().GetInfo(wxLOCALE_SHORT_DATE_FMT);
    format.Replace("%y", "%Y");
    return format;
}

CDateField::CDateField(wxWindow* parent, wxWindowID id) : wxDatePickerCtrl(parent, id) {
    for (wxWindow* child : GetChildren())
        if ((m_combo = dynamic_cast<wxComboCtrl*>(child))) break;
    if (!m_combo) return;
    CloseOnDayClick();
    // The toolkit shows the calendar after this comes and may place it once
    // more while it settles: it is placed again for a short while after.
    m_placeTimer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
        PlaceCalendar();
        if (--m_placeTicks <= 0) m_placeTimer.Stop();
    });
    m_combo->Bind(wxEVT_COMBOBOX_DROPDOWN, [this](wxCommandEvent& e) {
        e.Skip();
        m_placeTicks = 10;
        m_placeTimer.Start(30);
    });
    // Escape in an open calendar closes the calendar only. The key passes
    // through the field on its way to the dialog, which would take it as
    // Cancel and drop everything the user changed.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
        if (e.GetKeyCode() == WXK_ESCAPE && !e.HasAnyModifiers() && OpenCalendar()) {
            m_combo->Dismiss();
            return;
        }
        e.Skip();
    });
}

wxCalendarCtrl* CDateField::Calendar() const { return GetCalendar(); }

wxWindow* CDateField::OpenCalendar() const {
    return m_combo && m_combo->IsPopupShown() ? m_combo->GetPopupWindow() : nullptr;
}

std::vector<wxRect> CDateField::ButtonsToKeepFree() const {
    std::vector<wxRect> rects;
    wxWindow* top = wxGetTopLevelParent(const_cast<CDateField*>(this));
    if (!top) return rects;
    auto inField = [this](const wxWindow* w) {
        for (; w; w = w->GetParent())
            if (w == this) return true;
        return false;
    };
    std::vector<wxWindow*> pending{top};
    while (!pending.empty()) {
        wxWindow* w = pending.back();
        pending.pop_back();
        for (wxWindow* child : w->GetChildren()) {
            if (child->IsTopLevel() || !child->IsShown() || inField(child)) continue;
            if (dynamic_cast<wxAnyButton*>(child))
                rects.push_back(child->GetScreenRect());
            else
                pending.push_back(child);
        }
    }
    return rects;
}

void CDateField::PlaceCalendar() {
    wxWindow* popup = OpenCalendar();
    if (!popup) return;
    const int index = wxDisplay::GetFromWindow(this);
    const wxRect screen = wxDisplay(index == wxNOT_FOUND ? 0u : unsigned(index)).GetClientArea();
    const wxPoint at = CalendarPlacement(m_combo->GetScreenRect(), popup->GetSize(), ButtonsToKeepFree(), screen);
    if (at != popup->GetPosition()) popup->Move(at);
}

void CDateField::CloseOnDayClick() {
    wxCalendarCtrl* calendar = GetCalendar();
    wxComboCtrl* combo = m_combo;
    if (!calendar) return;
    // The day chosen by a mouse button, while the calendar handles it: a
    // day of another month comes with a new month right after it.
    struct Pick {
        bool newMonth = false;
    };
    auto current = std::make_shared<std::shared_ptr<Pick>>();
    // The input event that last moved the month (either before or after the
    // day it selects, as the toolkit reports them).
    auto monthMovedBy = std::make_shared<guint32>(0);
    calendar->Bind(wxEVT_CALENDAR_SEL_CHANGED, [calendar, combo, current, monthMovedBy](wxCalendarEvent& e) {
        e.Skip();
        GdkEvent* input = gtk_get_current_event();
        const bool byMouse = input && input->type == GDK_BUTTON_PRESS;
        if (input) gdk_event_free(input);
        const guint32 time = gtk_get_current_event_time();
        if (!byMouse || (time != 0 && time == *monthMovedBy)) return;
        auto pick = std::make_shared<Pick>();
        *current = pick;
        calendar->CallAfter([combo, current, pick] {
            if (*current == pick) current->reset();
            if (!pick->newMonth && combo->IsPopupShown()) combo->Dismiss();
        });
    });
    calendar->Bind(wxEVT_CALENDAR_PAGE_CHANGED, [current, monthMovedBy](wxCalendarEvent& e) {
        e.Skip();
        *monthMovedBy = gtk_get_current_event_time();
        if (*current) (*current)->newMonth = true;
    });
    // A click on the day already chosen changes nothing, so the toolkit
    // reports no selection: the calendar's own signal tells of it (after
    // the toolkit's handler, which starts a pick for any other day).
    GtkWidget* widget = calendar->GetHandle();
    m_sameDayClick = [combo, current, monthMovedBy, widget] {
        if (*current) return;
        // Only a click in the calendar itself: the click that opens it sets
        // its day as well.
        GdkEvent* input = gtk_get_current_event();
        bool byMouse = false;
        if (input && input->type == GDK_BUTTON_PRESS)
            for (GdkWindow* w = input->button.window; w && !byMouse; w = gdk_window_get_parent(w))
                byMouse = w == gtk_widget_get_window(widget);
        if (input) gdk_event_free(input);
        const guint32 time = gtk_get_current_event_time();
        // The month arrows select the same day of the next month.
        if (!byMouse || (time != 0 && time == *monthMovedBy)) return;
        combo->CallAfter([combo] {
            if (combo->IsPopupShown()) combo->Dismiss();
        });
    };
    if (GTK_IS_CALENDAR(calendar->GetHandle()))
        g_signal_connect(calendar->GetHandle(), "day-selected",
                         G_CALLBACK(+[](GtkCalendar*, gpointer field) { static_cast<CDateField*>(field)->m_sameDayClick(); }),
                         this);
}

} // namespace orvix
