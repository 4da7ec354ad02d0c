// The scenario keeps its texts in the Korean code page: a character it
// cannot hold would be stored as '?'. Every dialog whose typed text goes
// there asks this before it takes the text.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace orvix {

// True when the code page holds every character of `utf8`. Otherwise a
// warning box names the characters it cannot hold and false comes back: the
// caller keeps its dialog open with what was typed, so that it can be
// changed.
bool AcceptBoardText(const std::string& utf8);

// The text of that box for `utf8`; empty when nothing would be lost.
std::string BoardTextRefusal(const std::string& utf8);

// The same for a file's or folder's path the board text keeps: the box says
// it is the name that cannot be held, and gives the path.
bool AcceptBoardPath(const std::string& utf8Path);
std::string BoardPathRefusal(const std::string& utf8Path);

// A file or folder chooser for a path the board text keeps: `ask` shows the
// chooser at a start path and gives the chosen path (nullopt when the user
// cancels). A path the code page cannot hold is named in the box and the
// chooser opens again at it, so the user picks again from where they were
// instead of starting over. The chosen path, or empty when cancelled.
std::string ChooseStorablePath(const std::function<std::optional<std::string>(const std::string& start)>& ask,
                               const std::string& start);

} // namespace orvix
