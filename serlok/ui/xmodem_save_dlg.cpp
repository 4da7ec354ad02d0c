/*
 * Asks for a folder and a file name, starting from the values the caller put in m_strFolder and
 * m_strName. Run builds the controls, shows the dialog and copies both fields back only on OK.
 */
#include "serlok/ui/xmodem_save_dlg.h"

#include "serlok/serlok_ids.h"

#include <wx/button.h>
#include <wx/dirdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace orvix::serlok {

CXmodemSaveDlg::CXmodemSaveDlg(wxWindow* parent) : CSerlokDialog(parent, IDD_XMODEM_SAVE) {}

int CXmodemSaveDlg::Run() {
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(new wxStaticText(this, 1000, Text(1000), wxDefaultPosition, wxSize(420, -1)), 0, wxALL, 8);
    top->Add(new wxStaticText(this, 1001, Text(1001)), 0, wxLEFT | wxRIGHT, 8);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    // Read-only for typing; the picker below still changes it through SetValue.
    auto* folder = new wxTextCtrl(this, 1010, W(m_strFolder), wxDefaultPosition, wxSize(320, -1), wxTE_READONLY);
    auto* browse = new wxButton(this, 1009, Text(1009));
    row->Add(folder, 1, wxALL, 4);
    row->Add(browse, 0, wxALL, 4);
    top->Add(row, 0, wxEXPAND | wxLEFT | wxRIGHT, 4);
    top->Add(new wxStaticText(this, 1002, Text(1002)), 0, wxLEFT | wxRIGHT, 8);
    auto* name = new wxTextCtrl(this, 1008, W(m_strName));
    top->Add(name, 0, wxEXPAND | wxALL, 8);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, wxID_OK, Text(1)), 0, wxALL, 4);
    buttons->Add(new wxButton(this, wxID_CANCEL, Text(2)), 0, wxALL, 4);
    top->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 4);
    SetSizerAndFit(top);
    // The picker opens at the folder shown and accepts only an existing one. Cancelling it keeps
    // the text, and m_strFolder itself is not touched until OK.
    browse->Bind(wxEVT_BUTTON, [this, folder](wxCommandEvent&) {
        wxDirDialog dlg(this, "XMODEM-Save a Path", folder->GetValue(), wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
        if (dlg.ShowModal() == wxID_OK) folder->SetValue(dlg.GetPath());
    });
    int r = ShowModal();
    // Cancel leaves both members as the caller set them. On OK the texts return as UTF-8,
    // unchecked, so an empty name comes back empty.
    if (r == wxID_OK) {
        m_strFolder = U(folder->GetValue());
        m_strName = U(name->GetValue());
    }
    return r;
}

} // namespace orvix::serlok
