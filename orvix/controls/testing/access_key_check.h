// GUI test helper: the access keys of a window as the user meets them.
// Every button with a name (a word, not "..." or digits) carries a key, and
// no two shown controls of the window share one, as the toolkit would
// only move the focus between them on the key. The four forms of the
// Turkish I count as one key, since Alt with any of them reaches each.
#pragma once

#include "orvix/model/menu_labels.h"

#include <cctype>
#include <map>
#include <optional>
#include <string>
#include <vector>
#include <wx/button.h>
#include <wx/control.h>
#include <wx/tglbtn.h>
#include <wx/window.h>

namespace orvix::test {

// The key a label's access key is typed with, as one letter for all its
// forms; 0 when the label has none.
inline char32_t AccessKeyOf(const wxString& label) {
    const std::optional<char32_t> letter = MenuMnemonic(label.utf8_string());
    if (!letter) return 0;
    char32_t c = *letter;
    if (c == U'I' || c == U'ı' || c == U'İ') return U'i';
    return static_cast<char32_t>(wxString(wxUniChar(c)).Lower()[0].GetValue());
}

// A word on the button: a letter of another script, or two Latin letters
// (a lone "B" or "I" stands for bold or italics, as a picture would).
inline bool HasName(const wxString& text) {
    int latin = 0;
    for (wxUniChar c : text) {
        if (c.GetValue() > 0x7F) return true;
        latin += std::isalpha(static_cast<int>(c.GetValue())) ? 1 : 0;
    }
    return latin >= 2;
}

// What is wrong with the access keys of `root`'s controls; empty when
// every named button, shown or shown later, has a key and no two shown
// controls share one.
inline std::vector<std::string> FindAccessKeyFaults(wxWindow* root) {
    std::vector<std::string> faults;
    std::map<char32_t, std::vector<std::string>> byKey;
    std::vector<std::pair<wxWindow*, bool>> pending;
    for (wxWindow* c : root->GetChildren()) pending.emplace_back(c, true);
    while (!pending.empty()) {
        auto [w, parentShown] = pending.back();
        pending.pop_back();
        if (w->IsTopLevel()) continue;
        const bool shown = parentShown && w->IsShown();
        for (wxWindow* c : w->GetChildren()) pending.emplace_back(c, shown);
        auto* control = dynamic_cast<wxControl*>(w);
        if (!control) continue;
        const wxString label = control->GetLabel();
        const char32_t key = AccessKeyOf(label);
        if (key && shown) byKey[key].push_back("'" + label.utf8_string() + "'");
        const bool button = dynamic_cast<wxButton*>(w) || dynamic_cast<wxToggleButton*>(w);
        if (button && !key && HasName(control->GetLabelText()))
            faults.push_back("button '" + label.utf8_string() + "' has no access key");
    }
    for (const auto& [key, labels] : byKey) {
        if (labels.size() < 2) continue;
        std::string shared;
        for (const std::string& l : labels) shared += (shared.empty() ? "" : ", ") + l;
        faults.push_back("one access key for " + shared);
    }
    return faults;
}

} // namespace orvix::test
