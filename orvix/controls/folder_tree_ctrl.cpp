/*
 * Shows folders as a tree that reads a folder when its item opens and drops the children when it
 * closes. Initialize builds the two top-level items, and every folder item starts with one empty
 * child that makes it openable. OnExpanding swaps that child for the real subfolders through Fill,
 * and OnCollapsed puts it back. Real items carry their path in a PathData, so code looks up
 * folders by that path and not by the label. SelectPath works by expanding items, so Initialize
 * must have run before it.
 */
#include "folder_tree_ctrl.h"

#include "file_label.h"
#include "platform/file_io.h"
#include "platform/resources.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <vector>
#include <wx/artprov.h>

namespace orvix {

namespace fs = std::filesystem;

namespace {

// The tree owns this object once AppendItem has it and deletes it with the item. Placeholders are
// appended without one, which is how GetItemPath tells them apart.
class PathData : public wxTreeItemData {
public:
    explicit PathData(std::string p) : path(std::move(p)) {}
    std::string path;
};

// A name as the user reads it: UTF-8 when it is, else the bytes in the
// locale's file name encoding.

std::string Upper(const std::string& s) {
    std::string u = s;
    // toupper is undefined for negative values, so each byte goes through unsigned char first. The
    // folding works byte by byte, not by whole UTF-8 letters.
    for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u;
}

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    return home && *home ? std::string(home) : std::string("/");
}

std::string Join(const std::string& folder, const std::string& name) {
    // The slash is added only where it is missing: "/" and "usr" give "/usr", "/usr" and "lib"
    // give "/usr/lib".
    if (folder.empty() || folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

// Indexes into m_imageList, in the same order as the ids array in LoadIcons; the two must change
// together.
constexpr int kFolderIcon = 0, kOpenIcon = 1, kComputerIcon = 2, kDesktopIcon = 3;

} // namespace

CFolderTreeCtrl::CFolderTreeCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxTreeCtrl(parent, id, pos, size, wxTR_DEFAULT_STYLE | wxTR_HIDE_ROOT | wxTR_SINGLE | wxBORDER_SUNKEN),
      m_imageList(16, 16, true, 4) {
    // Four pictures for every item: the list never grows as folders open.
    // They come from the desktop's icon theme, whose first use reads the
    // whole theme: blank until the tree is first painted, which needs the
    // theme anyway.
    wxImage blank(16, 16);
    blank.InitAlpha();
    std::fill_n(blank.GetAlpha(), 16 * 16, 0);
    for (int i = 0; i < 4; ++i) m_imageList.Add(wxBitmap(blank));
    SetImageList(&m_imageList);
    Bind(wxEVT_PAINT, [this](wxPaintEvent& e) {
        LoadIcons();
        // Without Skip the tree's own painting would not run.
        e.Skip();
    });
    Bind(wxEVT_TREE_ITEM_EXPANDING, &CFolderTreeCtrl::OnExpanding, this);
    Bind(wxEVT_TREE_ITEM_COLLAPSED, &CFolderTreeCtrl::OnCollapsed, this);
}

void CFolderTreeCtrl::LoadIcons() {
    // Every paint calls this, so the flag keeps it to a single load.
    if (m_bIconsLoaded) return;
    m_bIconsLoaded = true;
    const wxSize s(16, 16);
    const wxArtID ids[] = {wxART_FOLDER, wxART_FOLDER_OPEN, wxART_HARDDISK, wxART_GO_HOME};
    for (int i = 0; i < 4; ++i) m_imageList.Replace(i, wxArtProvider::GetBitmap(ids[i], wxART_OTHER, s));
}

std::string CFolderTreeCtrl::DesktopFolder() {
    // XDG's desktop folder: XDG_DESKTOP_DIR of user-dirs.dirs, else ~/Desktop
    // when it exists, else the home folder.
    const std::string home = HomeFolder();
    const char* cfg = std::getenv("XDG_CONFIG_HOME");
    const std::string dirs = (cfg && *cfg ? std::string(cfg) : home + "/.config") + "/user-dirs.dirs";
    // Read through the regular-file check: a pipe there must not hang the
    // window.
    std::vector<uint8_t> bytes;
    ReadWholeFile(dirs, bytes, 1 << 20);
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("XDG_DESKTOP_DIR=", 0) != 0) continue;
        // 16 is the length of "XDG_DESKTOP_DIR=". With the home folder /home/u, the value
        // "$HOME/Desk" loses its quotes and becomes /home/u/Desk.
        std::string v = line.substr(16);
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
        if (v.rfind("$HOME", 0) == 0) v = home + v.substr(5);
        std::error_code ec;
        // A value that is relative or names no existing folder is passed over, and the search goes
        // on with the later lines.
        if (!v.empty() && v[0] == '/' && fs::is_directory(v, ec)) return v;
    }
    std::error_code ec;
    if (fs::is_directory(home + "/Desktop", ec)) return home + "/Desktop";
    return home;
}

void CFolderTreeCtrl::Initialize(bool clear) {
    if (clear) DeleteAllItems();
    // A tree control has a single root, so one that is still there is reused; wxTR_HIDE_ROOT keeps
    // it out of sight.
    const wxTreeItemId root = GetRootItem().IsOk() ? GetRootItem() : AddRoot(wxEmptyString);
    m_hComputerItem = AppendItem(root, wxString::FromUTF8(LoadResString(61536)), kComputerIcon, kComputerIcon,
                                 new PathData("/"));
    AppendItem(m_hComputerItem, wxEmptyString);
    const std::string desktop = DesktopFolder();
    fs::path dp(desktop);
    std::string name = dp.filename().native();
    // A path that ends in a slash, such as "/", has an empty filename; the whole path is then the
    // label.
    if (name.empty()) name = desktop;
    m_hDesktopItem = AppendItem(root, FileNameLabel(name), kDesktopIcon, kDesktopIcon, new PathData(desktop));
    AppendItem(m_hDesktopItem, wxEmptyString);
}

wxTreeItemId CFolderTreeCtrl::AddFolder(const wxTreeItemId& parent, const std::string& path, const wxString& label) {
    wxTreeItemId item = AppendItem(parent, label, kFolderIcon, kOpenIcon, new PathData(path));
    // A placeholder makes it openable until it is read.
    AppendItem(item, wxEmptyString);
    return item;
}

std::string CFolderTreeCtrl::GetItemPath(const wxTreeItemId& item) const {
    if (!item.IsOk()) return {};
    auto* data = dynamic_cast<PathData*>(GetItemData(item));
    return data ? data->path : std::string();
}

std::string CFolderTreeCtrl::GetSelectedPath() const {
    const wxTreeItemId sel = GetSelection();
    if (!sel.IsOk() || GetItemText(sel).empty()) return {};
    return GetItemPath(sel);
}

void CFolderTreeCtrl::Fill(const wxTreeItemId& item) {
    // Removes the placeholder, or children from an earlier read, so that no folder is listed
    // twice.
    DeleteChildren(item);
    const std::string path = GetItemPath(item);
    if (path.empty()) return;
    std::vector<std::string> names;
    std::error_code ec;
    fs::directory_iterator it(path, fs::directory_options::skip_permission_denied, ec);
    // A folder that cannot be listed opens with no children.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        // A separate error code, because the loop ends on ec: an entry whose type cannot be read
        // is skipped and the rest are still listed.
        std::error_code dec;
        if (!it->is_directory(dec) || dec) continue;
        names.push_back(it->path().filename().native());
    }
    // Byte order, so "Music" comes before "music". It also decides which of several names
    // differing only in case SelectPath meets first.
    std::sort(names.begin(), names.end());
    for (const std::string& n : names) AddFolder(item, Join(path, n), FileNameLabel(n));
    // Without subfolders the item shows no open box.
    if (names.empty()) SetItemHasChildren(item, false);
}

void CFolderTreeCtrl::OnExpanding(wxTreeEvent& e) {
    Fill(e.GetItem());
    e.Skip();
}

void CFolderTreeCtrl::OnCollapsed(wxTreeEvent& e) {
    // Forgotten when closed; opening again reads the folder anew.
    const wxTreeItemId item = e.GetItem();
    DeleteChildren(item);
    AppendItem(item, wxEmptyString);
    e.Skip();
}

bool CFolderTreeCtrl::SelectPath(const std::string& path) {
    std::string p = path.substr(0, std::min<size_t>(path.size(), 4096));
    if (p.empty() || p[0] != '/') return false;
    wxTreeItemId current = m_hComputerItem;
    // Expand sends the expanding event, whose handler fills the item, so the real children are
    // there when the loop below looks for them.
    Expand(current);
    bool found = true;
    size_t pos = 1;
    while (pos < p.size()) {
        size_t end = p.find('/', pos);
        if (end == std::string::npos) end = p.size();
        const std::string part = p.substr(pos, end - pos);
        pos = end + 1;
        // Doubled and trailing slashes give empty parts: "/usr//lib/" is walked as usr, then lib.
        if (part.empty()) continue;
        wxTreeItemId exact, folded;
        wxTreeItemIdValue cookie;
        for (wxTreeItemId c = GetFirstChild(current, cookie); c.IsOk(); c = GetNextChild(current, cookie)) {
            const std::string childPath = GetItemPath(c);
            const std::string name = fs::path(childPath).filename().native();
            if (name == part) {
                exact = c;
                break;
            }
            // Keeps the first name that differs only in case but goes on looking, as the exact one
            // may still follow: for "music", "Music" is held until "music" turns up.
            if (!folded.IsOk() && Upper(name) == Upper(part)) folded = c;
        }
        const wxTreeItemId next = exact.IsOk() ? exact : folded;
        if (!next.IsOk()) {
            found = false;
            break;
        }
        current = next;
        Expand(current);
    }
    SelectItem(current);
    EnsureVisible(current);
    return found;
}

std::string PictureFolderToOpen(const std::string& imageDir) {
    std::error_code ec;
    // The disk is asked last, and only about an absolute path.
    if (imageDir.empty() || imageDir == "C:" || imageDir[0] != '/' || !fs::is_directory(imageDir, ec))
        return HomeFolder();
    return imageDir;
}

} // namespace orvix
