#include "access_key_forms.h"

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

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

bool ActivateAccessKey(GtkWindow* window, const AccessKeyForms& forms) {
    const GdkModifierType modifier = gtk_window_get_mnemonic_modifier(window);
    for (int i = 0; i < forms.count; ++i)
        if (gtk_window_mnemonic_activate(window, forms.keyvals[i], modifier)) return true;
    return false;
}

namespace {

// Runs before the window's own handling of the key, which looks for the
// typed letter only.
gboolean OnBoxKey(GtkWidget* widget, GdkEventKey* event, gpointer) {
    const guint others = GDK_CONTROL_MASK | GDK_SUPER_MASK | GDK_META_MASK;
    if (!(event->state & GDK_MOD1_MASK) || (event->state & others)) return FALSE;
    const AccessKeyForms forms = IAccessKeyForms(event->keyval);
    return forms.count > 0 && ActivateAccessKey(GTK_WINDOW(widget), forms);
}

} // namespace

void ReachIAccessKeysIn(GtkWindow* window) {
    g_signal_connect(window, "key-press-event", G_CALLBACK(OnBoxKey), nullptr);
}

} // namespace orvix
