/*
 * Builds menu entry texts with their keys and finds the mnemonic in a text. Both mnemonic
 * functions cut the label at the first tab, so a key added by MenuLabelWithKey is never searched.
 */
#include "menu_labels.h"

namespace orvix {

const std::vector<MenuKey>& EditorMenuKeys() {
    static const std::vector<MenuKey> keys = {
        {32803, "Ctrl+Y"}, {32833, "Ctrl+I"}, {32834, "Ctrl+J"},
        {32835, "Ctrl+R"}, {32804, "Ctrl+W"}, {32839, "Ctrl+B"},
    };
    return keys;
}

std::string MenuLabelWithKey(const std::string& label, int command) {
    if (label.find('\t') != std::string::npos) return label;
    for (const MenuKey& k : EditorMenuKeys())
        if (k.command == command) return label + "\t" + k.key;
    return label;
}

namespace {

// The code point at `i` of UTF-8 text (a bad byte reads as itself).
char32_t CodePointAt(const std::string& s, size_t i) {
    const auto b = static_cast<unsigned char>(s[i]);
    // The lead byte tells how many bytes follow: C3 A9 has one, and 3 << 6 | 0x29 gives 0xE9.
    int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
    if (i + static_cast<size_t>(extra) >= s.size()) return b;
    char32_t c = extra == 3 ? b & 0x07 : extra == 2 ? b & 0x0F : extra == 1 ? b & 0x1F : b;
    for (int k = 1; k <= extra; ++k) c = c << 6 | (static_cast<unsigned char>(s[i + size_t(k)]) & 0x3F);
    return c;
}

} // namespace

std::optional<char32_t> MenuMnemonic(const std::string& label) {
    const std::string text = label.substr(0, label.find('\t'));
    // Stopping one short leaves a trailing '&' without a mnemonic.
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&') continue;
        // A doubled '&' is a literal one; both are skipped so the second cannot start a mnemonic.
        if (text[i + 1] == '&') {
            ++i;
            continue;
        }
        return CodePointAt(text, i + 1);
    }
    return std::nullopt;
}

bool HasParenthesisedMnemonic(const std::string& label) {
    const std::string text = label.substr(0, label.find('\t'));
    const size_t at = text.find("(&");
    // Expects a one-byte letter: in "Effect(&J)" the "(&" is at 6 and the ')' at 9.
    return at != std::string::npos && at + 3 < text.size() && text[at + 3] == ')';
}

} // namespace orvix
