/*
 * Builds the limit chooser when Run is called, shows it modally and writes the picked number back
 * to m_nLimit, which the caller sets beforehand.
 */
#include "serlok/ui/transfer_limit_dlg.h"

#include "serlok/serlok_ids.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace orvix::serlok {

CTransferLimitDlg::CTransferLimitDlg(wxWindow* parent) : CSerlokDialog(parent, IDD_TRANSFER_LIMIT) {}

int CTransferLimitDlg::Run() {
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(this, 1000, Text(1000)), 0, wxALIGN_CENTER_VERTICAL | wxALL, 6);
    auto* list = new wxChoice(this, 1022);
    for (int i = 1; i <= 20; ++i) list->Append(wxString::Format("%d", i));
    // List indexes start at 0, so a limit of 8 selects index 7. A limit outside 1 to 20 selects
    // nothing.
    if (m_nLimit >= 1 && m_nLimit <= 20) list->SetSelection(m_nLimit - 1);
    row->Add(list, 0, wxALL, 6);
    top->Add(row);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, wxID_OK, Text(1)), 0, wxALL, 4);
    buttons->Add(new wxButton(this, wxID_CANCEL, Text(2)), 0, wxALL, 4);
    top->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 4);
    SetSizerAndFit(top);
    int r = ShowModal();
    // Index 7 gives 8 again; Cancel, or OK with nothing selected, keeps the old limit.
    if (r == wxID_OK && list->GetSelection() != wxNOT_FOUND) m_nLimit = list->GetSelection() + 1;
    return r;
}

} // namespace orvix::serlok
