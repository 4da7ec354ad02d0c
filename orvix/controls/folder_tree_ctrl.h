// The tree of folders from which the editor picks its picture folder. Two
// top-level items: the computer (the file system's root, "/") and the
// desktop folder (XDG's desktop, else the home folder). Each level is read
// only when it is opened and forgotten when it is closed. Every item keeps
// its real path (as the file system's bytes), so a name shown differently,
// or not valid UTF-8, still leads to its folder.
#pragma once

#include <string>
#include <wx/imaglist.h>
#include <wx/treectrl.h>

namespace orvix {

class CFolderTreeCtrl : public wxTreeCtrl {
public:
    static constexpr wxWindowID kDefaultId = 1009;

    CFolderTreeCtrl(wxWindow* parent, wxWindowID id = kDefaultId, const wxPoint& pos = wxDefaultPosition,
                    const wxSize& size = wxDefaultSize);

    // Builds the two top-level items (with `clear`, every item goes first).
    void Initialize(bool clear);
    // The path of an item; "" for a placeholder and for the computer item's
    // own path is "/".
    std::string GetItemPath(const wxTreeItemId& item) const;
    // The path of the selected item, "" when nothing (or a placeholder) is
    // selected.
    std::string GetSelectedPath() const;
    // Opens the tree along an absolute path and selects its folder (which
    // sends the selection-changed event). Each part prefers a folder of
    // exactly that name, else one that differs only in case. False when a
    // part is not found; the tree stays opened as far as it got, with the
    // deepest found folder selected.
    bool SelectPath(const std::string& path);

    // The folder shown as the desktop item.
    static std::string DesktopFolder();
    // The items' pictures from the icon theme (done by the first paint).
    void LoadIcons();
    const wxTreeItemId& ComputerItem() const { return m_hComputerItem; }
    const wxTreeItemId& DesktopItem() const { return m_hDesktopItem; }

private:
    wxTreeItemId AddFolder(const wxTreeItemId& parent, const std::string& path, const wxString& label);
    void Fill(const wxTreeItemId& item);
    void OnExpanding(wxTreeEvent& e);
    void OnCollapsed(wxTreeEvent& e);

    wxTreeItemId m_hComputerItem;
    wxTreeItemId m_hDesktopItem;
    wxImageList m_imageList;
    bool m_bIconsLoaded = false;
};

// The folder the editor's picture folder setting opens: "C:" (the old
// default), an empty value or a folder that does not exist open the home
// folder.
std::string PictureFolderToOpen(const std::string& imageDir);

} // namespace orvix
