#include "orvix/editor/ui/item_dialog_environment.h"

#include <wx/filedlg.h>

namespace orvix {

namespace {
ItemDialogEnvironment& Environment() {
    static ItemDialogEnvironment environment;
    return environment;
}
} // namespace

void SetItemDialogEnvironment(ItemDialogEnvironment environment) { Environment() = std::move(environment); }

const ItemDialogEnvironment& GetItemDialogEnvironment() { return Environment(); }

std::string ChooseItemDialogFile(wxWindow* parent, int dialogId, const std::string& wildcard,
                                 const std::string& defaultName) {
    if (Environment().chooseFile) return Environment().chooseFile(dialogId, wildcard, defaultName);
    // The wildcard may end in '|' as stored; the toolkit wants pairs only.
    std::string filter = wildcard;
    while (!filter.empty() && filter.back() == '|') filter.pop_back();
    wxFileDialog dlg(parent, wxEmptyString, wxEmptyString, wxString::FromUTF8(defaultName),
                     wxString::FromUTF8(filter), wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dlg.ShowModal() != wxID_OK) return {};
    return dlg.GetPath().utf8_string();
}

} // namespace orvix
