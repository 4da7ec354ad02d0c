#include "modal_grab.h"

#include <gtk/gtk.h>
#include <wx/dialog.h>
#include <wx/toplevel.h>

namespace orvix {

void RestoreModalGrabs() {
    // The list holds the windows in the order they were made, so a dialog
    // opened from another comes after it and ends on top of the grabs.
    for (wxWindow* w : wxTopLevelWindows) {
        auto* dialog = dynamic_cast<wxDialog*>(w);
        if (!dialog || !dialog->IsModal() || !dialog->IsShown() || !dialog->IsEnabled()) continue;
        GtkWidget* widget = dialog->GetHandle();
        if (widget && !gtk_widget_has_grab(widget)) gtk_grab_add(widget);
    }
}

void EnsureKeyboardHolder(wxWindow* topLevel, wxWindow* preferred) {
    GtkWidget* widget = topLevel ? topLevel->GetHandle() : nullptr;
    if (!widget || !GTK_IS_WINDOW(widget)) return;
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(widget));
    if (focus && gtk_widget_is_sensitive(focus) && gtk_widget_get_visible(focus)) return;
    if (preferred && wxGetTopLevelParent(preferred) == topLevel && preferred->IsEnabled() &&
        preferred->IsShownOnScreen() && preferred->CanAcceptFocus())
        preferred->SetFocus();
    else
        topLevel->SetFocus();
}

} // namespace orvix
