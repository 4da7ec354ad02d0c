// What the placement and media dialogs need of the program beyond their
// values: the built-in image packages, the movie tool's folder, the view's
// slot of the open movie dialog, and (for tests) a replacement of the
// file-open dialog. The main frame fills it in once it has them.
#pragma once

#include <functional>
#include <string>

class wxWindow;

namespace orvix {

class CImagePackageList;

struct ItemDialogEnvironment {
    const CImagePackageList* packages = nullptr;
    std::string packageDir;  // the packages' folder ("ipack/")
    std::string movieDir;    // the movie tool's folder ("Movaro/")
    // Where the open movie dialog registers itself (the view's
    // m_hMovieDlg); null: nowhere.
    wxWindow** movieDialog = nullptr;
    // Replaces the file-open dialog when set: (dialog id, wildcard,
    // default name) -> the chosen path (UTF-8), "" for Cancel.
    std::function<std::string(int dialogId, const std::string& wildcard, const std::string& defaultName)> chooseFile;
};

void SetItemDialogEnvironment(ItemDialogEnvironment environment);
const ItemDialogEnvironment& GetItemDialogEnvironment();

// The texts of the picture file dialogs: the filter's name and the title.
inline constexpr unsigned IDS_FILTER_IMAGES = 62145;
inline constexpr unsigned IDS_TITLE_OPEN_PICTURE = 62146;

// The file-open dialog of these dialogs (or its replacement).
std::string ChooseItemDialogFile(wxWindow* parent, int dialogId, const std::string& wildcard,
                                 const std::string& defaultName);

} // namespace orvix
