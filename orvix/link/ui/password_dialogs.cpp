/*
 * Builds two modal password dialogs from shared helpers for a masked field and an OK/Cancel row.
 * OK runs the dialog's own OnOK, which copies the fields into string members, has a check function
 * from board_password.h judge them, and closes only when they pass; a refusal shows a message box
 * and leaves the dialog open. The opener of the check dialog sets the stored password beforehand
 * and reads the master flag afterwards.
 */
#include "password_dialogs.h"

#include "orvix/controls/digits_validator.h"
#include "platform/resources.h"
#include "platform/ui_services.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace orvix {

namespace {

// The string is taken as UTF-8; the OnOK methods convert the other way with utf8_string().
wxString Text(const std::string& s) { return wxString::FromUTF8(s); }

wxTextCtrl* PasswordField(wxWindow* parent, int id, bool digitsOnly) {
    auto* field = new wxTextCtrl(parent, id, wxEmptyString, wxDefaultPosition, wxSize(140, -1), wxTE_PASSWORD);
    field->SetMaxLength(kBoardPasswordMax);
    // The control keeps its own clone of the validator, so the temporary may go at the end of the
    // statement.
    if (digitsOnly) field->SetValidator(CDigitsValidator());
    return field;
}

// OK and Cancel with the program's own texts, as on its other dialogs.
void AddButtons(wxDialog* dlg, unsigned dialogId, wxSizer* sizer, std::function<void()> onOk) {
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* ok = new wxButton(dlg, wxID_OK, Text(LoadDialogText(dialogId, 1)));
    ok->SetDefault();
    buttons->Add(ok, 0, wxRIGHT, 6);
    buttons->Add(new wxButton(dlg, wxID_CANCEL, Text(LoadDialogText(dialogId, 2))));
    sizer->Add(buttons, 0, wxALL | wxALIGN_RIGHT, 8);
    // The handler does not call Skip, so the toolkit's default OK handling does not follow: onOk
    // itself must call EndModal. It is captured by value because it runs long after this function
    // has returned.
    dlg->Bind(wxEVT_BUTTON, [onOk](wxCommandEvent&) { onOk(); }, wxID_OK);
}

} // namespace

CPasswordCheckDlg::CPasswordCheckDlg(wxWindow* parent, const MasterPasswords& masters)
    : wxDialog(parent, wxID_ANY, Text(LoadDialogText(IDD_PASSWORD_CHECK, 0))), m_masters(masters) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(this, wxID_ANY, Text(LoadDialogText(IDD_PASSWORD_CHECK, 1085))), 0,
             wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
    m_wndEntry = PasswordField(this, IDC_PASSWORD_ENTRY, false);
    row->Add(m_wndEntry, 1);
    sizer->Add(row, 0, wxALL | wxEXPAND, 8);
    sizer->Add(new wxStaticText(this, wxID_ANY, Text(LoadDialogText(IDD_PASSWORD_CHECK, 1088))), 0,
               wxLEFT | wxRIGHT, 8);
    AddButtons(this, IDD_PASSWORD_CHECK, sizer, [this] { OnOK(); });
    SetSizerAndFit(sizer);
    m_wndEntry->SetFocus();
}

// Both accepted cases close with wxID_OK, and m_bMaster tells them apart. It is set here but not
// cleared, so it relies on starting at 0.
void CPasswordCheckDlg::OnOK() {
    m_strEntry = m_wndEntry->GetValue().utf8_string();
    switch (CheckEnteredPassword(m_strEntry, m_strStored, m_masters, m_bStoredKnown)) {
    case PasswordCheck::Master:
        m_bMaster = 1;
        EndModal(wxID_OK);
        return;
    case PasswordCheck::Board:
        EndModal(wxID_OK);
        return;
    case PasswordCheck::Wrong:
        Ui().ShowMessage(LoadResString(IDS_PASSWORD_WRONG), LoadResString(IDS_PASSWORD_CAPTION), MsgIcon::Error);
        // The dialog stays open with the rejected text still in the field.
        m_wndEntry->SetFocus();
        return;
    }
}

CPasswordChangeDlg::CPasswordChangeDlg(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, Text(LoadDialogText(IDD_PASSWORD_CHANGE, 0))) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* grid = new wxFlexGridSizer(2, 8, 8);
    grid->Add(new wxStaticText(this, wxID_ANY, Text(LoadDialogText(IDD_PASSWORD_CHANGE, 1089))), 0,
              wxALIGN_CENTER_VERTICAL);
    m_wndNew = PasswordField(this, IDC_NEW_PASSWORD, true);
    grid->Add(m_wndNew, 1);
    grid->Add(new wxStaticText(this, wxID_ANY, Text(LoadDialogText(IDD_PASSWORD_CHANGE, 1090))), 0,
              wxALIGN_CENTER_VERTICAL);
    m_wndConfirm = PasswordField(this, IDC_CONFIRM_PASSWORD, true);
    grid->Add(m_wndConfirm, 1);
    sizer->Add(grid, 0, wxALL | wxEXPAND, 8);
    sizer->Add(new wxStaticText(this, wxID_ANY, Text(LoadDialogText(IDD_PASSWORD_CHANGE, 1091))), 0,
               wxLEFT | wxRIGHT, 8);
    AddButtons(this, IDD_PASSWORD_CHANGE, sizer, [this] { OnOK(); });
    SetSizerAndFit(sizer);
}

// Both strings are stored before the check, so they count as a new password only once the dialog
// has returned wxID_OK.
void CPasswordChangeDlg::OnOK() {
    m_strNew = m_wndNew->GetValue().utf8_string();
    m_strConfirm = m_wndConfirm->GetValue().utf8_string();
    // The result is 0 for an acceptable pair, otherwise the string table id of the message to
    // show.
    const unsigned refusal = CheckNewPassword(m_strNew, m_strConfirm);
    if (refusal != 0) {
        Ui().ShowMessage(LoadResString(refusal), LoadResString(IDS_PASSWORD_CAPTION), MsgIcon::Error);
        // Only the digits refusal moves the focus; after another one it is not set here.
        if (refusal == IDS_PASSWORD_DIGITS) m_wndNew->SetFocus();
        return;
    }
    EndModal(wxID_OK);
}

} // namespace orvix
