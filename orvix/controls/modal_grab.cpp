#include "modal_grab.h"

#include <algorithm>
#include <gtk/gtk.h>
#include <vector>
#include <wx/dialog.h>
#include <wx/toplevel.h>

namespace orvix {

void RestoreModalGrabs() {
    // The list holds the windows in the order they were made, so a dialog
    // opened from another comes after it. The grabs are a stack whose top
    // takes the input: a dialog that lost its grab under a newer one that
    // kept its own (a dialog opened from it, left enabled for its exchange)
    // must not come back on top of it, or the newer dialog, still modal,
    // takes no click, no key and no close. So from the first dialog without
    // its grab on, every grab is taken again, oldest first.
    std::vector<GtkWidget*> modal;
    for (wxWindow* w : wxTopLevelWindows) {
        auto* dialog = dynamic_cast<wxDialog*>(w);
        if (!dialog || !dialog->IsModal() || !dialog->IsShown() || !dialog->IsEnabled()) continue;
        if (GtkWidget* widget = dialog->GetHandle()) modal.push_back(widget);
    }
    const auto first = std::find_if(modal.begin(), modal.end(), [](GtkWidget* w) { return !gtk_widget_has_grab(w); });
    for (auto it = first; it != modal.end(); ++it)
        if (gtk_widget_has_grab(*it)) gtk_grab_remove(*it);
    for (auto it = first; it != modal.end(); ++it) gtk_grab_add(*it);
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
