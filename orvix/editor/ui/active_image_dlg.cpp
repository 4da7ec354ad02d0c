/*
 * Edits a picture path, a play time in milliseconds and two rectangles over that picture. Load
 * fills the members, TransferDataToWindow hands them to the controls and the preview, and from
 * then on the preview holds the rectangles. TransferDataFromWindow fetches them back on OK, for
 * Store to write out. The path takes a shorter way: OnBrowse sets the member directly. Arrow keys
 * are caught at dialog level and passed to the preview, except while the play time is being typed.
 */
#include "orvix/editor/ui/active_image_dlg.h"

#include "orvix/controls/region_preview_static.h"
#include "orvix/editor/ui/item_dialog_environment.h"
#include "orvix/model/item_dialogs.h"
#include "platform/resources.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace orvix {

namespace {
// The length is passed along, so the text need not end at a zero byte. Bytes that are not valid
// UTF-8 give an empty string.
wxString Utf8(const std::string& s) { return wxString::FromUTF8(s.data(), s.size()); }

// Negative edges survive the unsigned array: -5 is stored as 4294967291, and the cast in ReadEdges
// turns it back into -5.
std::vector<uint32_t> Edges(const int r[4]) {
    return {uint32_t(r[0]), uint32_t(r[1]), uint32_t(r[2]), uint32_t(r[3])};
}
// An array with fewer than four entries leaves r as it was, so a missing rectangle keeps its
// present value instead of being half filled.
void ReadEdges(const std::vector<uint32_t>& a, int r[4]) {
    if (a.size() < 4) return;
    for (int i = 0; i < 4; ++i) r[i] = static_cast<int32_t>(a[size_t(i)]);
}
} // namespace

CActiveImageDlg::CActiveImageDlg(wxWindow* parent) : CPropertyDialog(parent, IDD_ACTIVE_IMAGE) {
    m_editPath = new wxTextCtrl(this, IDC_IMAGE_PATH, wxEmptyString, wxDefaultPosition, wxSize(380, -1),
                                wxTE_READONLY);
    auto* browse = new wxButton(this, IDC_IMAGE_BROWSE, DlgText(IDC_IMAGE_BROWSE), wxDefaultPosition,
                                wxSize(40, -1));
    auto* pathRow = new wxBoxSizer(wxHORIZONTAL);
    pathRow->Add(new wxStaticText(this, wxID_ANY, DlgText(IDC_IMAGE_PATH + 10000)), 0,
                 wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
    pathRow->Add(m_editPath, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    pathRow->Add(browse, 0, wxALIGN_CENTER_VERTICAL);
    m_body->Add(pathRow, 0, wxEXPAND | wxALL, 6);

    m_preview = new CRegionPreviewStatic(this, IDC_REGION_PREVIEW, wxDefaultPosition, wxSize(480, 280));
    m_body->Add(m_preview, 1, wxEXPAND | wxLEFT | wxRIGHT, 6);

    m_editPlayTime = NumberEdit(IDC_PLAY_TIME);
    m_lblPosition = new wxStaticText(this, IDC_POSITION, "x,y wxh", wxDefaultPosition, wxSize(160, -1));
    auto* timeRow = new wxBoxSizer(wxHORIZONTAL);
    timeRow->Add(new wxStaticText(this, wxID_ANY, DlgText(IDC_PLAY_TIME + 10000)), 0,
                 wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
    timeRow->Add(m_editPlayTime, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    timeRow->Add(new wxStaticText(this, wxID_ANY, "ms"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 16);
    timeRow->Add(m_lblPosition, 1, wxALIGN_CENTER_VERTICAL);
    m_body->Add(timeRow, 0, wxEXPAND | wxALL, 6);
    Finish();

    browse->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrowse(); });
    // The flag follows the focus, so the arrow keys belong to the edit as long as the caret is in
    // it. Skip lets the native control do its own focus handling, which it needs to show the
    // caret.
    m_editPlayTime->Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& e) {
        m_bArrowKeys = 0;
        e.Skip();
    });
    m_editPlayTime->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
        m_bArrowKeys = 1;
        e.Skip();
    });
    // The hook sees a key before the focused control does, so the arrows work wherever the focus
    // is. The result of OnArrowKey is not needed, because the key is passed on either way.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
        OnArrowKey(e.GetKeyCode());
        e.Skip();  // the key goes on as usual
    });
    // Each number carries two 16-bit values, the low half first. Position 0x0014000A and size
    // 0x00F00140 read as "10,20 (320x240)". The casts to unsigned keep the shift from copying a
    // sign bit, and the upper half of the size is masked again because a long may have 64 bits.
    Bind(EVT_IMAGE_REGION_CHANGED, [this](wxCommandEvent& e) {
        const unsigned pos = static_cast<unsigned>(e.GetInt());
        const unsigned long size = static_cast<unsigned long>(e.GetExtraLong());
        m_strPosition = wxString::Format("%d,%d (%dx%d)", int(pos & 0xFFFF), int(pos >> 16), int(size & 0xFFFF),
                                         int((size >> 16) & 0xFFFF));
        m_lblPosition->SetLabel(m_strPosition);
    });
}

// The path is replaced only when the caller supplies one, so the member's default remains
// otherwise. A negative play time becomes 0; cast directly to unsigned it would turn into a huge
// number.
void CActiveImageDlg::Load(const DialogValues& v) {
    m_nAreaWidth = v.Int("m_nAreaWidth");
    m_nAreaHeight = v.Int("m_nAreaHeight");
    if (v.strings.count("m_strImagePath")) m_strImagePath = v.String("m_strImagePath");
    m_nPlayTime = static_cast<unsigned>(std::max(0, v.Int("m_nPlayTime")));
    ReadEdges(v.Array("m_rcReference"), m_rcReference);
    ReadEdges(v.Array("m_rcSelection"), m_rcSelection);
}

// The area size is input only and is not written back.
void CActiveImageDlg::Store(DialogValues& v) const {
    v.strings["m_strImagePath"] = m_strImagePath;
    v.ints["m_nPlayTime"] = static_cast<int>(m_nPlayTime);
    v.arrays["m_rcReference"] = Edges(m_rcReference);
    v.arrays["m_rcSelection"] = Edges(m_rcSelection);
}

bool CActiveImageDlg::TransferDataToWindow() {
    m_editPath->ChangeValue(Utf8(m_strImagePath));
    m_editPlayTime->ChangeValue(wxString::Format("%u", m_nPlayTime));
    const ItemDialogEnvironment& env = GetItemDialogEnvironment();
    m_preview->SetPackages(env.packages, env.packageDir);
    m_preview->SetMinSize(m_nAreaWidth, m_nAreaHeight);
    // The dialog is registered before the picture and the regions are set, so a change reported
    // during those calls would already reach the position label.
    m_preview->SetNotifyWindow(this);
    m_preview->SetImageSpec(m_strImagePath);
    m_preview->SetRegions(m_rcReference[0], m_rcReference[1], m_rcReference[2], m_rcReference[3], m_rcSelection[0],
                          m_rcSelection[1], m_rcSelection[2], m_rcSelection[3]);
    return true;
}

// The play time is tested before any member is written, so a refused value leaves the members
// untouched and the dialog open.
bool CActiveImageDlg::TransferDataFromWindow() {
    long long time = 0;
    if (!CheckValue(m_editPlayTime, 0, kMaxPlayTime, time)) return false;
    m_nPlayTime = static_cast<unsigned>(time);
    // The rectangles as the preview holds them.
    const SelRect ref = m_preview->GetReference(), sel = m_preview->GetSelection();
    const int r[4] = {ref.left, ref.top, ref.right, ref.bottom}, s[4] = {sel.left, sel.top, sel.right, sel.bottom};
    std::copy(r, r + 4, m_rcReference);
    std::copy(s, s + 4, m_rcSelection);
    return true;
}

// An empty path means nothing was chosen, and the old picture stays. The member is set here
// because TransferDataFromWindow does not read the read-only path edit.
void CActiveImageDlg::OnBrowse() {
    const std::string path =
        ChooseItemDialogFile(this, IDD_ACTIVE_IMAGE, LoadResString(IDS_FILTER_IMAGES) + "|*.bmp;*.jpg;*.gif;*.kif|", "*.*");
    if (path.empty()) return;
    m_strImagePath = path;
    m_editPath->ChangeValue(Utf8(path));
    m_preview->SetImageSpec(path);
}

// Nudge takes the codes 37 to 40 for left, up, right and down, so the toolkit's key codes are
// translated first. Other keys return false before the focus is looked at.
bool CActiveImageDlg::OnArrowKey(int key) {
    int code = 0;
    switch (key) {
    case WXK_LEFT: code = 37; break;
    case WXK_UP: code = 38; break;
    case WXK_RIGHT: code = 39; break;
    case WXK_DOWN: code = 40; break;
    default: return false;
    }
    // While the play time is typed, the arrows move its caret.
    if (!m_bArrowKeys || FindFocus() == m_editPlayTime) return false;
    m_preview->Nudge(code);
    return true;
}

} // namespace orvix
