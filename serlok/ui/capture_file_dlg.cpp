/*
 * Asks for the capture file's path, typed or picked with the browse button. Run builds the
 * controls around m_strPath, so the caller sets that first, and writes the text back to it on OK.
 * The browse button only fills the text box, so a picked path can still be edited or given up with
 * Cancel.
 */
#include "serlok/ui/capture_file_dlg.h"

#include "serlok/serlok_ids.h"

#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace orvix::serlok {

CCaptureFileDlg::CCaptureFileDlg(wxWindow* parent) : CSerlokDialog(parent, IDD_CAPTURE) {}

int CCaptureFileDlg::Run() {
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(this, 1000, Text(1000)), 0, wxALIGN_CENTER_VERTICAL | wxALL, 6);
    auto* path = new wxTextCtrl(this, 1023, W(m_strPath), wxDefaultPosition, wxSize(320, -1));
    row->Add(path, 1, wxALL, 6);
    auto* browse = new wxButton(this, 1024, Text(1024));
    row->Add(browse, 0, wxALL, 6);
    browse->Bind(wxEVT_BUTTON, [this, path](wxCommandEvent&) {
        wxFileDialog dlg(this, W(LoadResString(IDS_TITLE_CAPTURE_FILE)), wxEmptyString, wxEmptyString, "Text Files|*.txt",
                         wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
        if (dlg.ShowModal() != wxID_OK) return;
        wxString p = dlg.GetPath();
        // The suffix is added only to a path with no dot in it: "/tmp/log" becomes "/tmp/log.txt",
        // and "/tmp/log.dat" stays.
        if (!p.Lower().EndsWith(".txt") && !p.Contains(".")) p += ".txt";
        path->SetValue(p);
    });
    top->Add(row, 0, wxEXPAND);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, wxID_OK, Text(1)), 0, wxALL, 4);
    buttons->Add(new wxButton(this, wxID_CANCEL, Text(2)), 0, wxALL, 4);
    top->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 4);
    SetSizerAndFit(top);
    int r = ShowModal();
    if (r == wxID_OK) m_strPath = U(path->GetValue());
    return r;
}

} // namespace orvix::serlok
