/*
 * Offers the drives that m_listDrives returns and IsOfferedDrive accepts, and remembers the choice
 * by mount point. OnInitDialog fills the choice control and m_drives in step, so a row number in
 * one is the index in the other. OnSelChangeDrive relies on that to set m_strDrive, and
 * ChosenDrive searches m_drives for that mount point again.
 */
#include "removable_drive_dlg.h"

#include "orvix/compiler/compile_strings.h"
#include "orvix/controls/dialog_fit.h"
#include "platform/resources.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace orvix {
namespace {
wxString W(const std::string& s) { return wxString::FromUTF8(s.data(), s.size()); }
wxString Dlg(unsigned dialog, unsigned control) { return W(LoadDialogText(dialog, control)); }
} // namespace

std::string DriveListText(const RemovableDrive& d) {
    std::string text = d.mountPoint;
    if (!d.label.empty()) text += "  \"" + d.label + "\"";
    // The shift gives whole MiB, rounded down: 8000000000 bytes are listed as 7629 MiB.
    text += "  " + std::to_string(d.sizeBytes >> 20) + " MiB  " + d.fileSystem;
    return text;
}

CRemovableDriveDlg::CRemovableDriveDlg(wxWindow* parent) : wxDialog(parent, wxID_ANY, Dlg(IDD, 0)) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    m_choice = new wxChoice(this, IDC_DRIVE, wxDefaultPosition, wxSize(360, -1));
    top->Add(m_choice, 0, wxEXPAND | wxALL, 10);
    // Shown instead of an empty list: why nothing is there and how a card
    // is found.
    m_noDrive = new wxStaticText(this, IDC_NO_DRIVE, wxEmptyString);
    top->Add(m_noDrive, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* ok = new wxButton(this, wxID_OK, Dlg(IDD, 1));
    ok->SetDefault();
    buttons->Add(ok, 0, wxRIGHT, 6);
    buttons->Add(new wxButton(this, wxID_CANCEL, Dlg(IDD, 2)));
    top->Add(buttons, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    SetSizerAndFit(top);
    Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent&) { OnInitDialog(); });
    m_choice->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnSelChangeDrive(); });
}

void CRemovableDriveDlg::OnInitDialog() {
    // Everything is emptied first, so showing the dialog again lists the present drives once.
    m_choice->Clear();
    m_drives.clear();
    m_strDrive.clear();
    for (RemovableDrive& d : m_listDrives ? m_listDrives() : std::vector<RemovableDrive>{}) {
        if (!IsOfferedDrive(d, m_bAllowFat16)) continue;
        // The text has to be made before the drive is moved into m_drives.
        m_choice->Append(W(DriveListText(d)));
        m_drives.push_back(std::move(d));
    }
    if (!m_drives.empty()) {
        m_choice->SetSelection(0);
        // SetSelection sends no wxEVT_CHOICE, so the first drive is taken here by hand.
        m_strDrive = m_drives.front().mountPoint;
    }
    const bool none = m_drives.empty();
    m_choice->Enable(!none);
    if (wxWindow* ok = FindWindow(wxID_OK)) ok->Enable(!none);
    // With the list and OK disabled nothing would hold the focus, and the
    // keys (Escape among them) would reach no control.
    if (none)
        if (wxWindow* cancel = FindWindow(wxID_CANCEL)) cancel->SetFocus();
    m_noDrive->SetLabel(none ? W(LoadResString(m_bAllowFat16 ? IDS_SD_NO_DRIVE_FORMAT : IDS_SD_NO_DRIVE))
                             : wxString());
    // Wrap breaks the label text it finds, so it must follow SetLabel and come before the dialog
    // is measured again.
    m_noDrive->Wrap(FromDIP(360));
    m_noDrive->Show(none);
    InvalidateBestSize();
    FitDialog(*this);
    Layout();
}

void CRemovableDriveDlg::OnSelChangeDrive() {
    const int i = m_choice->GetSelection();
    // With nothing selected the index is -1 and the earlier choice stays.
    if (i >= 0 && size_t(i) < m_drives.size()) m_strDrive = m_drives[size_t(i)].mountPoint;
}

// The pointer leads into m_drives and holds only until that list is filled again; it is null when
// no drive matches.
const RemovableDrive* CRemovableDriveDlg::ChosenDrive() const {
    for (const RemovableDrive& d : m_drives)
        if (d.mountPoint == m_strDrive && !m_strDrive.empty()) return &d;
    return nullptr;
}

} // namespace orvix
