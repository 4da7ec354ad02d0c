#include "access_keys.h"

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>
#include <wx/event.h>
#include <wx/eventfilter.h>
#include <wx/toplevel.h>
#include <wx/window.h>

namespace orvix {

AccessKeyForms IAccessKeyForms(unsigned keyval) {
    AccessKeyForms forms;
    // The toolkit keeps an access key by its letter made small: "İ" stays
    // the dotted capital, "ı" the dotless small letter.
    const unsigned family[] = {GDK_KEY_i, GDK_KEY_Iabovedot, GDK_KEY_idotless};
    const unsigned typed = gdk_keyval_to_lower(keyval);
    bool member = false;
    for (unsigned k : family) member = member || k == typed;
    if (!member && keyval != GDK_KEY_I) return forms;
    const unsigned first = keyval == GDK_KEY_I ? GDK_KEY_i : typed;
    forms.keyvals[forms.count++] = first;
    for (unsigned k : family)
        if (k != first) forms.keyvals[forms.count++] = k;
    return forms;
}

namespace {

class CAccessKeyFallback : public wxEventFilter {
public:
    int FilterEvent(wxEvent& event) override {
        if (event.GetEventType() != wxEVT_CHAR_HOOK) return Event_Skip;
        auto& key = static_cast<wxKeyEvent&>(event);
        if (!key.AltDown() || key.ControlDown() || key.MetaDown()) return Event_Skip;
        const AccessKeyForms forms = IAccessKeyForms(key.GetRawKeyCode());
        if (forms.count == 0) return Event_Skip;
        auto* origin = wxDynamicCast(event.GetEventObject(), wxWindow);
        wxWindow* top = origin ? wxGetTopLevelParent(origin) : nullptr;
        GtkWidget* widget = top ? static_cast<GtkWidget*>(top->GetHandle()) : nullptr;
        if (!widget || !GTK_IS_WINDOW(widget)) return Event_Skip;
        GtkWindow* window = GTK_WINDOW(widget);
        const GdkModifierType modifier = gtk_window_get_mnemonic_modifier(window);
        for (int i = 0; i < forms.count; ++i)
            if (gtk_window_mnemonic_activate(window, forms.keyvals[i], modifier)) return Event_Processed;
        return Event_Skip;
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
