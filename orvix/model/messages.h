// Message boxes with the program's caption "Orvix" and an information or
// error icon, by text (UTF-8) or by string-table id of the active resource
// module (an id without a string shows an empty box). They go through the
// installed UI services, so core code can report without the GUI.
#pragma once

#include <string>

namespace orvix {

void ShowInfoMessage(const std::string& text);
void ShowErrorMessage(const std::string& text);
void ShowInfoMessageId(unsigned id);
void ShowErrorMessageId(unsigned id);

} // namespace orvix
