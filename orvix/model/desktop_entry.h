// The desktop's side of the program: the start-with-the-session entry (an
// XDG autostart file in place of the Windows run key) and the quoting rules
// of Desktop Entry files.
#pragma once

#include <string>

namespace orvix {

// One Exec argument, always double-quoted, with the characters the Desktop
// Entry rules reserve escaped ('"', '`', '$', '\\') and '%' doubled, then
// escaped as a string value ('\\' doubled). Empty when the argument holds a
// control character, which an Exec line cannot carry.
std::string QuoteExecArgument(const std::string& argument);

// A string value: backslash, line feed, tab and carriage return escaped.
std::string EscapeDesktopString(const std::string& value);

// The text of the autostart entry that starts `command` (the program's full
// path) under the name `name`; empty when the command cannot be quoted.
std::string AutostartEntryText(const std::string& name, const std::string& command);

// The autostart file of `name` below `configHome` ("<configHome>/autostart/
// <name>.desktop"; characters other than letters, digits, '-', '_' and '.'
// in the name become '_').
std::string AutostartFilePath(const std::string& configHome, const std::string& name);

// Writes the autostart entry (folder created when missing, file replaced
// atomically). False with a reason in `error` when either argument is empty
// or the file cannot be written.
bool WriteAutostartEntry(const std::string& configHome, const std::string& name,
                         const std::string& command, std::string* error = nullptr);

} // namespace orvix
