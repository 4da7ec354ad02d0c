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

} // namespace orvix
