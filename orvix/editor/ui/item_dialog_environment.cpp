#include "orvix/controls/board_text_check.h"
#include "orvix/editor/ui/item_dialog_environment.h"

#include "orvix/model/item_dialogs.h"
#include "platform/resources.h"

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
    // The item keeps the path in the Korean code page: a path it cannot
    // hold is refused, the box naming the path.
    auto storable = [](std::string path) { return AcceptBoardPath(path) ? path : std::string(); };
    if (Environment().chooseFile) return storable(Environment().chooseFile(dialogId, wildcard, defaultName));
    // The wildcard may end in '|' as stored; the toolkit wants pairs only.
    std::string filter = wildcard;
    while (!filter.empty() && filter.back() == '|') filter.pop_back();
    // A movie or a picture: the title says which.
    constexpr unsigned IDS_TITLE_OPEN_MOVIE = 62161;
    const std::string title = LoadResString(dialogId == IDD_MOVIE ? IDS_TITLE_OPEN_MOVIE : IDS_TITLE_OPEN_PICTURE);
    // A refused path opens the chooser again where it was.
    return ChooseStorablePath(
        [&](const std::string& start) -> std::optional<std::string> {
            wxFileDialog dlg(parent, wxString::FromUTF8(title), wxEmptyString, wxString::FromUTF8(start),
                             wxString::FromUTF8(filter), wxFD_OPEN | wxFD_FILE_MUST_EXIST);
            if (dlg.ShowModal() != wxID_OK) return std::nullopt;
            return dlg.GetPath().utf8_string();
        },
        defaultName);
}

} // namespace orvix
