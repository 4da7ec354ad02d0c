/*
 * Lets the user pick an entry of TIME_SEND_CHOICES and keeps it as an index in m_nInterval. The
 * caller sets the index before the dialog is initialised, OnInitDialog shows it, and each
 * selection writes it back at once. Since the member changes before OK is pressed, the dialog's
 * result tells whether the choice was confirmed.
 */
#include "time_send_interval_dlg.h"

#include "dialog_texts.h"
#include "orvix/link/link_settings.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace orvix {

CTimeSendIntervalDlg::CTimeSendIntervalDlg(wxWindow* parent) : wxDialog(parent, wxID_ANY, DlgText(IDD, 0)) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(this, wxID_ANY, DlgText(IDD, 10000 + IDC_INTERVAL)), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT,
             8);
    m_choice = new wxChoice(this, IDC_INTERVAL, wxDefaultPosition, wxSize(140, -1));
    // Appending in array order makes the selected position the same number as the index into
    // TIME_SEND_CHOICES.
    for (const char* c : TIME_SEND_CHOICES) m_choice->Append(c);
    row->Add(m_choice, 1, wxEXPAND);
    top->Add(row, 0, wxALL | wxEXPAND, 10);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* ok = new wxButton(this, wxID_OK, DlgText(IDD, 1));
    ok->SetDefault();
    buttons->Add(ok, 0, wxRIGHT, 6);
    buttons->Add(new wxButton(this, wxID_CANCEL, DlgText(IDD, 2)));
    top->Add(buttons, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    SetSizerAndFit(top);
    Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent&) { OnInitDialog(); });
    m_choice->Bind(wxEVT_CHOICE, [this](wxCommandEvent& e) { m_nInterval = e.GetSelection(); });
}

void CTimeSendIntervalDlg::OnInitDialog() {
    // An index outside the list, such as -1 or the list's own size, becomes 0, so SetSelection
    // gets an existing entry.
    if (m_nInterval < 0 || m_nInterval >= static_cast<int>(TIME_SEND_CHOICES.size())) m_nInterval = 0;
    m_choice->SetSelection(m_nInterval);
}

} // namespace orvix
