// Access keys whose letter is a Turkish I. Turkish writes four of them
// (I ı, İ i): a text such as "&İptal" underlines the dotted capital, which
// the toolkit only reaches with that very character, while a user presses
// the key labelled I (or i) with Alt. With the fallback installed, Alt and
// any key of the four reaches an access key of any of the four in the
// active window, the one whose letter was typed first.
#pragma once

namespace orvix {

// The keysyms an Alt+key is tried as, in order: the typed letter first,
// then the other forms of I. Empty for any other key. (Shared with tests.)
struct AccessKeyForms {
    unsigned keyvals[4] = {};
    int count = 0;
};
AccessKeyForms IAccessKeyForms(unsigned keyval);

// Installed once by the application before its first window.
void InstallAccessKeyFallback();
void RemoveAccessKeyFallback();

} // namespace orvix
