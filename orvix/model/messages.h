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

// A name followed by a text that speaks of it ("<path> cannot be opened").
// A blank goes between them, except before a Korean particle, which is
// written onto the name it follows ("a.orx을(를) 열 수 없습니다").
std::string NameThenText(const std::string& name, const std::string& text);

} // namespace orvix
