#include "dialog_fit.h"

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/event.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/toplevel.h>

namespace orvix {

int TitleBarWidth(const wxTopLevelWindow& window) {
    const wxString title = window.GetTitle();
    if (title.empty()) return 0;
    wxFont font = window.GetFont();
    font.MakeBold();
    font.Scale(1.1f);
    int width = 0, height = 0;
    window.GetTextExtent(title, &width, &height, nullptr, nullptr, &font);
    return width + window.FromDIP(kTitleBarExtra);
}

namespace {

// Grows `window` to `size` (each side only when larger), keeping its centre.
void GrowTo(wxTopLevelWindow& window, wxSize size) {
    const wxRect r = window.GetRect();
    size.IncTo(r.GetSize());
    if (size == r.GetSize()) return;
    wxSize min = window.GetMinSize();
    min.IncTo(wxSize(size.x, -1));
    window.SetMinSize(min);
    window.SetSize(r.x - (size.x - r.width) / 2, r.y - (size.y - r.height) / 2, size.x, size.y);
}

// A group box's title runs across its top: every group is made at least
// as wide as its title (the toolkit's sizer does not count it).
void WidenGroupsToTitles(wxSizer* sizer) {
    if (!sizer) return;
    if (auto* group = dynamic_cast<wxStaticBoxSizer*>(sizer)) {
        wxStaticBox* box = group->GetStaticBox();
        const int need = box->GetTextExtent(box->GetLabelText()).x + box->FromDIP(16);
        if (!box->GetLabelText().empty() && group->GetMinSize().x < need) group->SetMinSize(wxSize(need, -1));
    }
    for (wxSizerItem* item : sizer->GetChildren()) {
        if (item->IsSizer()) WidenGroupsToTitles(item->GetSizer());
        else if (item->IsWindow() && !item->GetWindow()->IsTopLevel()) WidenGroupsToTitles(item->GetWindow()->GetSizer());
    }
}

} // namespace

void FitTitle(wxTopLevelWindow& window) { GrowTo(window, wxSize(TitleBarWidth(window), 0)); }

void FitDialog(wxDialog& dialog) {
    wxSize need(TitleBarWidth(dialog), 0);
    if (dialog.GetSizer()) {
        WidenGroupsToTitles(dialog.GetSizer());
        dialog.InvalidateBestSize();
        need.IncTo(dialog.GetBestSize());
    }
    GrowTo(dialog, need);
    // Controls whose needs grew get their room even when the dialog did not.
    dialog.Layout();
}

namespace {

class CDialogFitFilter final : public wxEventFilter {
public:
    int FilterEvent(wxEvent& event) override {
        if (event.GetEventType() == wxEVT_SHOW && static_cast<wxShowEvent&>(event).IsShown())
            if (auto* dialog = dynamic_cast<wxDialog*>(event.GetEventObject())) {
                FitDialog(*dialog);
                // The dialog's initial data come in right after it shows;
                // a pending call goes with the dialog if it closes first.
                dialog->CallAfter([dialog] { FitDialog(*dialog); });
            }
        return Event_Skip;
    }
};

CDialogFitFilter* g_filter = nullptr;

} // namespace

void InstallDialogFit() {
    if (g_filter) return;
    g_filter = new CDialogFitFilter;
    wxEvtHandler::AddFilter(g_filter);
}

void RemoveDialogFit() {
    if (!g_filter) return;
    wxEvtHandler::RemoveFilter(g_filter);
    delete g_filter;
    g_filter = nullptr;
}

} // namespace orvix
