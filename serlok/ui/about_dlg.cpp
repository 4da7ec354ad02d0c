/*
 * Builds the About box as a single row: the platform's information icon, a text that takes the
 * spare width, and the button. Its wxID_OK id is what wxDialog closes on by default.
 */
#include "serlok/ui/about_dlg.h"

#include "serlok/serlok_ids.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

namespace orvix::serlok {

CSerlokAboutDlg::CSerlokAboutDlg(wxWindow* parent) : CSerlokDialog(parent, IDD_ABOUTBOX) {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticBitmap(this, 128, wxArtProvider::GetBitmap(wxART_INFORMATION, wxART_MESSAGE_BOX)), 0,
             wxALL, 10);
    row->Add(new wxStaticText(this, 1000, Text(1000)), 1, wxALIGN_CENTER_VERTICAL | wxALL, 10);
    row->Add(new wxButton(this, wxID_OK, Text(1)), 0, wxALIGN_CENTER_VERTICAL | wxALL, 10);
    SetSizerAndFit(row);
}

} // namespace orvix::serlok
