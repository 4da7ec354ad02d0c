// The forms an access key typed with Alt is looked for in. Turkish writes
// four I letters (I ı, İ i): a text such as "&İptal" underlines the dotted
// capital, which the toolkit only reaches with that very character, while
// a user presses the key labelled I (or i) with Alt. Shared by the dialogs'
// fallback (access_keys.h) and the message boxes, which are the desktop's
// own windows and see no event of the program's.
#pragma once

typedef struct _GtkWindow GtkWindow;

namespace orvix {

// The keysyms an Alt+key is tried as, in order: the typed letter first,
// then the other forms of I. Empty for any other key. (Shared with tests.)
struct AccessKeyForms {
    unsigned keyvals[4] = {};
    int count = 0;
};
AccessKeyForms IAccessKeyForms(unsigned keyval);

// Presses the access key of `window` that one of `forms` names, the first
// form first; false when none does.
bool ActivateAccessKey(GtkWindow* window, const AccessKeyForms& forms);

// Alt with any form of I in the message box `window` reaches its access
// key of any of the four ("&İptal" by the key labelled I).
void ReachIAccessKeysIn(GtkWindow* window);

} // namespace orvix
