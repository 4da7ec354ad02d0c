// GUI test helper: the controls of a window whose texts do not fit. A
// label, button, check box, radio button, drop list or group box is cut
// when its rectangle is smaller than the size its text needs (its best
// size; for a button the size of the same button made to fit its text
// exactly), or when it reaches outside its parent. A dialog's title is cut
// when the window is narrower than its title bar needs (dialog_fit.h).
#pragma once

#include "orvix/controls/dialog_fit.h"

#include <string>
#include <vector>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/radiobut.h>
#include <wx/scrolwin.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/toplevel.h>

namespace orvix::test {

// The size the text of `w` needs, or wxDefaultSize for a window that is no
// text control.
inline wxSize TextNeed(wxWindow* w) {
    if (auto* b = dynamic_cast<wxButton*>(w)) {
        if (b->GetBitmap().IsOk() || b->GetLabel().empty()) return wxDefaultSize;
        // Buttons keep a theme's minimum width; what counts is the text.
        auto* probe = new wxButton(b->GetParent(), wxID_ANY, b->GetLabel(), wxDefaultPosition, wxDefaultSize,
                                   wxBU_EXACTFIT);
        probe->SetFont(b->GetFont());
        const wxSize need = probe->GetBestSize();
        probe->Destroy();
        return need;
    }
    // An editable combo box is an entry: its text scrolls.
    if (auto* combo = dynamic_cast<wxComboBox*>(w); combo && !combo->HasFlag(wxCB_READONLY)) return wxDefaultSize;
    if (dynamic_cast<wxStaticText*>(w) || dynamic_cast<wxCheckBox*>(w) || dynamic_cast<wxRadioButton*>(w) ||
        dynamic_cast<wxChoice*>(w))
        return w->GetBestSize();
    if (auto* box = dynamic_cast<wxStaticBox*>(w)) {
        if (box->GetLabel().empty()) return wxDefaultSize;
        // The label across the top, between the box's corners.
        return wxSize(box->GetTextExtent(box->GetLabelText()).x + box->FromDIP(16), 0);
    }
    return wxDefaultSize;
}

inline std::string Describe(wxWindow* w) {
    const wxRect r = w->GetRect();
    return wxString(w->GetClassInfo()->GetClassName()).utf8_string() + " '" + w->GetLabel().utf8_string() + "' at " +
           std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
           std::to_string(r.height);
}

// What is cut in `root` and below it (shown windows only); empty when all
// fits. `slack` pixels of difference are tolerated.
inline std::vector<std::string> FindClippedControls(wxWindow* root, int slack = 1) {
    std::vector<std::string> out;
    if (auto* tlw = dynamic_cast<wxTopLevelWindow*>(root)) {
        const int need = TitleBarWidth(*tlw);
        if (need > tlw->GetSize().x + slack)
            out.push_back("title '" + tlw->GetTitle().utf8_string() + "' needs " + std::to_string(need) +
                          " pixels, the window is " + std::to_string(tlw->GetSize().x));
    }
    std::vector<wxWindow*> pending(root->GetChildren().begin(), root->GetChildren().end());
    while (!pending.empty()) {
        wxWindow* w = pending.back();
        pending.pop_back();
        if (!w->IsShown() || w->IsTopLevel()) continue;
        for (wxWindow* c : w->GetChildren()) pending.push_back(c);
        const wxSize need = TextNeed(w);
        const wxRect r = w->GetRect();
        if (need != wxDefaultSize && (need.x > r.width + slack || need.y > r.height + slack))
            out.push_back(Describe(w) + " needs " + std::to_string(need.x) + "x" + std::to_string(need.y));
        // Inside the parent, unless the parent scrolls.
        wxWindow* parent = w->GetParent();
        if (need != wxDefaultSize && parent && !dynamic_cast<wxScrollHelperBase*>(parent)) {
            const wxSize client = parent->GetClientSize();
            if (r.x < -slack || r.y < -slack || r.GetRight() >= client.x + slack || r.GetBottom() >= client.y + slack)
                out.push_back(Describe(w) + " reaches outside its parent of " + std::to_string(client.x) + "x" +
                              std::to_string(client.y));
        }
    }
    return out;
}

} // namespace orvix::test
