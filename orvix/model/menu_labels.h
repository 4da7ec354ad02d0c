// Menu entry texts as the menus show them: the key of a command beside its
// entry, and the mnemonic letter of a text. The editor's keys are listed
// once here, so what a menu shows is what works.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orvix {

struct MenuKey {
    int command;
    const char* key;  // as a menu shows it after a tab ("Ctrl+Y")
};

// The editor's keys that belong to menu entries (text, file image,
// effect, region, wait time, clock display).
const std::vector<MenuKey>& EditorMenuKeys();

// `label` with the command's key after a tab, unless the label already
// names one or the command has none.
std::string MenuLabelWithKey(const std::string& label, int command);

// The mnemonic letter of a menu text (the character after a single '&'),
// or none.
std::optional<char32_t> MenuMnemonic(const std::string& label);

// True when the text carries its mnemonic as a parenthesised letter after
// the words ("Effect(&J)"): the form of languages whose own script has no
// Latin letters; a Latin-script text underlines one of its own letters.
bool HasParenthesisedMnemonic(const std::string& label);

} // namespace orvix
