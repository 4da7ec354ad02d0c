/*
 * Chooses one picture from a list of image packages. Selecting a package row loads its thumbnails,
 * waits for the worker to deliver them, and then selects a picture, which updates the preview, the
 * labels and the stored index. The wait must come before the selection, because a picture can be
 * selected only through its thumbnail's list item. m_bBusy silences the list events while the list
 * is filled and while the dialog closes.
 */
#include "orvix/editor/ui/builtin_image_dlg.h"

#include "orvix/controls/sortable_list_ctrl.h"
#include "orvix/controls/thumbnail_list_ctrl.h"
#include "orvix/editor/ui/item_dialog_environment.h"
#include "orvix/model/item_dialogs.h"
#include "orvix/render/image_package.h"
#include "platform/resources.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

namespace orvix {

CBuiltInImageDlg::CBuiltInImageDlg(wxWindow* parent) : CPropertyDialog(parent, IDD_BUILTIN_IMAGE) {
    // The pointer is borrowed and may be null; the dialog then opens with an empty package list.
    m_packages = GetItemDialogEnvironment().packages;
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    m_listPackages = new CSortableListCtrl(this, IDC_PACKAGE_LIST, wxDefaultPosition, wxSize(230, 330));
    top->Add(m_listPackages, 0, wxEXPAND | wxRIGHT, 6);
    m_thumbnails = new CPackageThumbnailListCtrl(this, IDC_PACKAGE_THUMBNAILS, wxDefaultPosition, wxSize(360, 330));
    top->Add(m_thumbnails, 1, wxEXPAND | wxRIGHT, 6);

    auto* side = new wxBoxSizer(wxVERTICAL);
    m_preview = new CPackageImageStatic(this, IDC_PACKAGE_PREVIEW, wxDefaultPosition, wxSize(160, 160));
    side->Add(m_preview, 0, wxBOTTOM, 6);
    auto* props = new wxStaticBoxSizer(wxVERTICAL, this, DlgText(IDC_FILE_PROPERTIES));
    props->GetStaticBox()->SetId(IDC_FILE_PROPERTIES);
    // The labels and the ids run in the same order. A caption's text id is the label's id plus
    // 10000, so 1199 takes text 11199.
    wxStaticText** labels[3] = {&m_lblCode, &m_lblWidth, &m_lblHeight};
    const int ids[3] = {IDC_CODE, IDC_WIDTH, IDC_HEIGHT};
    for (int i = 0; i < 3; ++i) {
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        row->Add(new wxStaticText(props->GetStaticBox(), wxID_ANY, DlgText(static_cast<unsigned>(ids[i] + 10000))),
                 0, wxRIGHT, 6);
        *labels[i] = new wxStaticText(props->GetStaticBox(), ids[i], wxEmptyString, wxDefaultPosition, wxSize(60, -1));
        row->Add(*labels[i], 1);
        props->Add(row, 0, wxEXPAND | wxALL, 3);
    }
    side->Add(props, 0, wxEXPAND);
    top->Add(side, 0, wxEXPAND);
    m_body->Add(top, 1, wxEXPAND | wxALL, 6);
    Finish();

    m_listPackages->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent& e) {
        if (!m_bBusy) OnPackageSelected(static_cast<int>(e.GetIndex()));
    });
    m_thumbnails->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent& e) {
        if (!m_bBusy) OnPictureSelected(e.GetIndex());
    });
    // Selections made while the windows go away are not the user's.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) {
        m_bBusy = 1;
        e.Skip();
    });
}

// The worker is stopped here, while the thumbnail list still exists; the base class destroys the
// child windows afterwards.
CBuiltInImageDlg::~CBuiltInImageDlg() {
    m_bBusy = 1;
    m_thumbnails->StopWorker();
}

// A missing value reads as -1, which TransferDataToWindow turns into the first package and
// SelectPicture into the first picture.
void CBuiltInImageDlg::Load(const DialogValues& v) {
    m_nPackageKey = v.Int("m_nPackageKey", -1);
    m_nImageIndex = v.Int("m_nImageIndex", -1);
}

// The row and the path are results only; Load identifies the package by its key.
void CBuiltInImageDlg::Store(DialogValues& v) const {
    v.ints["m_nPackageKey"] = m_nPackageKey;
    v.ints["m_nImageIndex"] = m_nImageIndex;
    v.ints["m_nPackageRow"] = m_nPackageRow;
    v.strings["m_strPackagePath"] = m_strPackagePath;
}

// Runs on the window's own thread and handles no events until the worker is done, so the dialog
// does not respond meanwhile. The short sleep keeps the loop from using a whole processor core.
void CBuiltInImageDlg::WaitForThumbnails() {
    // The worker hands its thumbnails over through a queue; show them
    // here until it has finished, so the picture can be selected.
    for (;;) {
        m_thumbnails->DrainResults();
        if (!m_thumbnails->IsBusy()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

bool CBuiltInImageDlg::TransferDataToWindow() {
    m_thumbnails->SetImageSize(m_packages, 100, 100);
    m_listPackages->SetHeadings(LoadResString(61555));
    m_listPackages->SetFont(wxFont(wxFontInfo(11).Family(wxFONTFAMILY_SWISS)));
    m_listPackages->SetTextColour(wxColour(0, 255, 255));
    m_listPackages->SetBackgroundColour(*wxBLACK);
    // Adding rows may raise selection events, which would load a package before the wanted row is
    // known.
    m_bBusy = 1;
    const int count = m_packages ? m_packages->GetPackageCount() : 0;
    for (int i = 0; i < count; ++i) m_listPackages->AddItem(i, {m_packages->GetPackageName(i)});
    m_bBusy = 0;
    if (count == 0) return true;
    // Without a key the first package is taken, and likewise when the key is not found.
    int row = m_nPackageKey < 0 ? 0 : m_packages->FindPackageByKey(static_cast<uint32_t>(m_nPackageKey));
    if (row < 0) row = 0;
    m_listPackages->SetFocus();
    // Selecting the row loads its pictures and selects the current one.
    m_listPackages->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                                 wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    m_listPackages->EnsureVisible(row);
    // If the selection event has already loaded the row, m_nPackageRow equals it and the work is
    // not repeated. If no event came, the package is loaded here.
    if (m_nPackageRow != row) OnPackageSelected(row);
    return true;
}

// The picture index is kept from the package before, and SelectPicture fits it to the new one. A
// bad row or a missing package list changes nothing.
void CBuiltInImageDlg::OnPackageSelected(int row) {
    if (!m_packages || row < 0 || row >= m_packages->GetPackageCount()) return;
    m_nPackageRow = row;
    m_strPackagePath = m_packages->GetPackagePath(row);
    m_thumbnails->SetPackage(m_strPackagePath);
    m_nPackageKey = m_packages->GetPackageHeader(row).key;
    WaitForThumbnails();
    SelectPicture();
}

// Relies on OnPackageSelected having checked the package list and the row.
void CBuiltInImageDlg::SelectPicture() {
    const int count = m_packages->GetPackageHeader(m_nPackageRow).imageCount;
    // An empty package offers nothing to choose.
    if (count == 0) {
        m_nImageIndex = -1;
        m_strCode = m_strWidth = m_strHeight = wxString();
        m_lblCode->SetLabel(m_strCode);
        m_lblWidth->SetLabel(m_strWidth);
        m_lblHeight->SetLabel(m_strHeight);
        return;
    }
    // In a package of 5 pictures, index 12 becomes 4 and -1 becomes 0. The empty package had to be
    // handled first, since clamp needs an upper limit that is not below the lower one.
    int index = std::clamp(m_nImageIndex, 0, count - 1);
    long item = m_thumbnails->FindSourceItem(static_cast<size_t>(index));
    // A picture without a thumbnail: the nearest one before it that has one.
    while (item < 0 && index > 0) item = m_thumbnails->FindSourceItem(static_cast<size_t>(--index));
    // If neither the wanted picture nor one before it has a thumbnail, the first listed item is
    // taken, which is then a later picture.
    if (item < 0 && m_thumbnails->GetItemCount() > 0) item = 0;
    if (item < 0) return;
    m_thumbnails->SetFocus();
    m_thumbnails->Select(item);  // scrolls it into view too
    // Called directly so that the preview and labels are filled even if Select raises no event. If
    // it does, the second call just sets the same values again.
    OnPictureSelected(item);
}

// The list position is not the picture index, because pictures without a thumbnail have no item.
// SourceIndexOf translates it, and the picture index is what gets stored and shown as the code.
void CBuiltInImageDlg::OnPictureSelected(long item) {
    if (!m_packages || m_nPackageRow < 0 || item < 0 || item >= m_thumbnails->GetItemCount()) return;
    const int index = static_cast<int>(m_thumbnails->SourceIndexOf(item));
    m_preview->SetImage(m_packages, m_strPackagePath, index);
    m_nImageIndex = index;
    const ImagePackageImageHeader h = m_packages->GetImageHeader(m_nPackageRow, index, 1);
    m_strCode = wxString::Format("%d", index);
    m_strWidth = wxString::Format("%d", int(h.width));
    m_strHeight = wxString::Format("%d", int(h.height));
    m_lblCode->SetLabel(m_strCode);
    m_lblWidth->SetLabel(m_strWidth);
    m_lblHeight->SetLabel(m_strHeight);
}

} // namespace orvix
