/*
 * Shows three check boxes for the values the caller has put in the public fields. Run builds the
 * controls, waits for the user and copies the boxes back on OK. The controls are made in Run
 * rather than in the constructor because the fields are filled between the two, and a second Run
 * on the same object would add them again.
 */
#include "serlok/ui/ascii_settings_dlg.h"

#include "serlok/serlok_ids.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/statbox.h>

namespace orvix::serlok {

CAsciiSettingsDlg::CAsciiSettingsDlg(wxWindow* parent) : CSerlokDialog(parent, IDD_ASCII) {}

int CAsciiSettingsDlg::Run() {
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* send = new wxStaticBoxSizer(wxVERTICAL, this, Text(1000));
    auto* sendLf = new wxCheckBox(send->GetStaticBox(), 1002, Text(1002));
    auto* echo = new wxCheckBox(send->GetStaticBox(), 1003, Text(1003));
    send->Add(sendLf, 0, wxALL, 4);
    send->Add(echo, 0, wxALL, 4);
    auto* recv = new wxStaticBoxSizer(wxVERTICAL, this, Text(1001));
    auto* recvLf = new wxCheckBox(recv->GetStaticBox(), 1004, Text(1004));
    recv->Add(recvLf, 0, wxALL, 4);
    sendLf->SetValue(m_bSendLF);
    echo->SetValue(m_bSendEcho);
    recvLf->SetValue(m_bRecvLF);
    top->Add(send, 0, wxEXPAND | wxALL, 8);
    top->Add(recv, 0, wxEXPAND | wxALL, 8);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, wxID_OK, Text(1)), 0, wxALL, 4);
    buttons->Add(new wxButton(this, wxID_CANCEL, Text(2)), 0, wxALL, 4);
    top->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 4);
    SetSizerAndFit(top);
    int r = ShowModal();
    // On any other result the fields keep the caller's values, so nothing has to be undone.
    if (r == wxID_OK) {
        m_bSendLF = sendLf->GetValue();
        m_bSendEcho = echo->GetValue();
        m_bRecvLF = recvLf->GetValue();
    }
    return r;
}

} // namespace orvix::serlok
