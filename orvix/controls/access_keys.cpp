#include "access_keys.h"

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>
#include <wx/datetimectrl.h>
#include <wx/event.h>
#include <wx/eventfilter.h>
#include <wx/toplevel.h>
#include <wx/window.h>

namespace orvix {

namespace {

// The date and time fields take every key themselves, a letter held with
// Alt too (the time field turns none away, the date field's filter eats
// what its form does not write): the window's access key is looked for
// before the field sees the key.
bool InDateOrTimeField(wxWindow* w) {
    for (; w && !w->IsTopLevel(); w = w->GetParent())
        if (dynamic_cast<wxDateTimePickerCtrlBase*>(w)) return true;
    return false;
}

class CAccessKeyFallback : public wxEventFilter {
public:
    int FilterEvent(wxEvent& event) override {
        if (event.GetEventType() != wxEVT_CHAR_HOOK) return Event_Skip;
        auto& key = static_cast<wxKeyEvent&>(event);
        if (!key.AltDown() || key.ControlDown() || key.MetaDown()) return Event_Skip;
        auto* origin = wxDynamicCast(event.GetEventObject(), wxWindow);
        AccessKeyForms forms = IAccessKeyForms(key.GetRawKeyCode());
        if (forms.count == 0 && InDateOrTimeField(origin))
            forms.keyvals[forms.count++] = gdk_keyval_to_lower(key.GetRawKeyCode());
        if (forms.count == 0) return Event_Skip;
        wxWindow* top = origin ? wxGetTopLevelParent(origin) : nullptr;
        GtkWidget* widget = top ? static_cast<GtkWidget*>(top->GetHandle()) : nullptr;
        if (!widget || !GTK_IS_WINDOW(widget)) return Event_Skip;
        return ActivateAccessKey(GTK_WINDOW(widget), forms) ? Event_Processed : Event_Skip;
    }
};

CAccessKeyFallback* g_fallback = nullptr;

} // namespace

void InstallAccessKeyFallback() {
    if (g_fallback) return;
    g_fallback = new CAccessKeyFallback;
    wxEvtHandler::AddFilter(g_fallback);
}

void RemoveAccessKeyFallback() {
    if (!g_fallback) return;
    wxEvtHandler::RemoveFilter(g_fallback);
    delete g_fallback;
    g_fallback = nullptr;
}

} // namespace orvix
