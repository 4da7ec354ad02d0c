// Access keys the toolkit would not reach. With the fallback installed,
// Alt and any key of the four Turkish I letters (I ı, İ i) reaches an
// access key of any of the four in the active window, the one whose letter
// was typed first ("&İptal" by the key labelled I); and Alt and any key
// reaches its access key from a date or time field, which would take the
// key for itself.
#pragma once

#include "orvix/controls/message_box/access_key_forms.h"

namespace orvix {

// Installed once by the application before its first window.
void InstallAccessKeyFallback();
void RemoveAccessKeyFallback();

} // namespace orvix
