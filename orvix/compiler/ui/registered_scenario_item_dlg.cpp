/*
 * Edits one list entry held as number, path and description. OnInitDialog puts the held values
 * into the fields, each text event copies them back through TakeFields, and OnFile replaces only
 * the path. OnOK ends the dialog only when Refusal returns an empty text. The typed number is kept
 * twice, as raw text and as m_nId, so that text which is no number can still be refused.
 * m_bModify, m_nId and m_usedIds have to be set before the dialog is initialised.
 */
#include "registered_scenario_item_dlg.h"

#include "orvix/controls/board_text_check.h"
#include "orvix/compiler/compile_strings.h"
#include "orvix/compiler/direct_scenario_list.h"
#include "platform/resources.h"
#include "platform/ui_services.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>

namespace orvix {
namespace {

namespace fs = std::filesystem;

wxString W(const std::string& s) { return wxString::FromUTF8(s.data(), s.size()); }
std::string U(const wxString& s) { return std::string(s.utf8_str()); }
wxString Dlg(unsigned control) { return W(LoadDialogText(CRegisteredScenarioItemDlg::IDD, control)); }

// The digits of a shortcut number, or -1 when the text is not one of
// 0..2147483647.
long long ParseShortcut(const std::string& text) {
    // Ten digits at most keep stoll within range. The length counts leading zeros: "0000000007"
    // gives 7, but the same number with one more zero gives -1. "2147483648" passes here and fails
    // the range check below.
    if (text.empty() || text.size() > 10 || !std::all_of(text.begin(), text.end(), ::isdigit)) return -1;
    const long long v = std::stoll(text);
    return v <= 2147483647ll ? v : -1;
}

} // namespace

CRegisteredScenarioItemDlg::CRegisteredScenarioItemDlg(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, Dlg(0), wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE) {
    auto* grid = new wxFlexGridSizer(2, 6, 6);
    grid->AddGrowableCol(0);

    auto* idRow = new wxBoxSizer(wxHORIZONTAL);
    idRow->Add(new wxStaticText(this, wxID_ANY, Dlg(11162)), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    m_id = new wxTextCtrl(this, IDC_ID, "", wxDefaultPosition, wxSize(80, -1));
    idRow->Add(m_id, 0);
    grid->Add(idRow, 0);
    // Fills the second cell of the first row, so that the path starts the next row.
    grid->AddSpacer(0);

    // Without the fixed size, a long path set later would resize the label.
    m_path = new wxStaticText(this, IDC_PATH, Dlg(IDC_PATH), wxDefaultPosition, wxSize(390, -1),
                              wxBORDER_SUNKEN | wxST_ELLIPSIZE_MIDDLE | wxST_NO_AUTORESIZE);
    grid->Add(m_path, 1, wxEXPAND | wxALIGN_CENTER_VERTICAL);
    grid->Add(new wxButton(this, IDC_FILE, Dlg(IDC_FILE)), 0);

    auto* descCol = new wxBoxSizer(wxVERTICAL);
    descCol->Add(new wxStaticText(this, wxID_ANY, Dlg(11165)), 0, wxBOTTOM, 4);
    m_description = new wxTextCtrl(this, IDC_DESCRIPTION, "", wxDefaultPosition, wxSize(390, -1));
    descCol->Add(m_description, 0, wxEXPAND);
    grid->Add(descCol, 1, wxEXPAND);
    auto* buttons = new wxBoxSizer(wxVERTICAL);
    auto* ok = new wxButton(this, wxID_OK, Dlg(1));
    ok->SetDefault();
    buttons->Add(ok, 0, wxBOTTOM, 4);
    buttons->Add(new wxButton(this, wxID_CANCEL, Dlg(2)));
    grid->Add(buttons, 0);

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(grid, 1, wxEXPAND | wxALL, 10);
    SetSizerAndFit(top);

    Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent&) { OnInitDialog(); });
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnFile(); }, IDC_FILE);
    // The event is not skipped, so wxDialog's own OK handling does not run and a refused entry
    // keeps the dialog open.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); }, wxID_OK);
    m_id->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { TakeFields(); });
    m_description->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { TakeFields(); });
}

void CRegisteredScenarioItemDlg::OnInitDialog() {
    // A new entry starts without texts but keeps m_nId, which is shown as the proposed number.
    if (!m_bModify) {
        m_strDescription.clear();
        m_strPath.clear();
    }
    m_strIdText = std::to_string(m_nId);
    ShowFields();
}

void CRegisteredScenarioItemDlg::ShowFields() {
    // Guards against TakeFields running between the two ChangeValue calls, when it would copy the
    // old description field over the new held value.
    m_bShowing = true;
    m_id->ChangeValue(W(m_strIdText));
    m_path->SetLabel(m_strPath.empty() ? Dlg(IDC_PATH) : W(m_strPath));
    m_path->SetToolTip(W(m_strPath));
    m_description->ChangeValue(W(m_strDescription));
    m_bShowing = false;
}

void CRegisteredScenarioItemDlg::TakeFields() {
    if (m_bShowing) return;
    m_strIdText = U(m_id->GetValue());
    m_strDescription = U(m_description->GetValue());
    // Text that is no number leaves the last good one in m_nId: after "12" and then "12x" it is
    // still 12, while m_strIdText holds "12x" for Refusal to judge.
    if (const long long v = ParseShortcut(m_strIdText); v >= 0) m_nId = static_cast<uint32_t>(v);
}

void CRegisteredScenarioItemDlg::OnFile() {
    // ShowFields rewrites both text fields from the held values, so these must be current first.
    TakeFields();
    std::string chosen;
    if (m_chooseFile) {
        chosen = m_chooseFile();
    } else {
        wxFileDialog dlg(this, W(LoadResString(IDS_TITLE_OPEN_SCENARIO)), wxEmptyString, wxEmptyString,
                         "Orvix Document (*.orx)|*.orx;*.ORX", wxFD_OPEN);
        if (dlg.ShowModal() == wxID_OK) chosen = U(dlg.GetPath());
    }
    // A cancelled choice leaves the earlier path in place.
    if (chosen.empty()) return;
    m_strPath = chosen;
    ShowFields();
}

// Reports the first failing check only and changes nothing. The file is checked first, then the
// texts, then the number.
std::string CRegisteredScenarioItemDlg::Refusal() const {
    std::error_code ec;
    std::string ext = fs::path(m_strPath).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    // With the error_code overload a file that cannot be examined counts as not regular instead of
    // throwing.
    if (m_strPath.empty() || !fs::is_regular_file(m_strPath, ec) || ext != ".orx") return kFileRefused;
    if (!IsStorableEntryText(m_strPath) || !IsStorableEntryText(m_strDescription))
        return LoadResString(IDS_REGISTERED_BAD_TEXT);
    // The list keeps both in the Korean code page.
    if (std::string lost = BoardPathRefusal(m_strPath); !lost.empty()) return lost;
    if (std::string lost = BoardTextRefusal(m_strDescription); !lost.empty()) return lost;
    const long long id = ParseShortcut(m_strIdText);
    if (id < 0) return LoadResString(IDS_REGISTERED_BAD_ID);
    // The cast to int loses nothing, as ParseShortcut returns at most 2147483647.
    if (m_usedIds.count(static_cast<int>(id))) {
        std::string text = LoadResString(IDS_REGISTERED_ID_IN_USE);
        if (const size_t at = text.find("%d"); at != std::string::npos) text.replace(at, 2, std::to_string(id));
        return text;
    }
    return {};
}

bool CRegisteredScenarioItemDlg::OnOK() {
    TakeFields();
    const std::string refusal = Refusal();
    if (!refusal.empty()) {
        Ui().ShowMessage(refusal, kAppCaption, MsgIcon::Error);
        return false;
    }
    // Cannot be -1 here, since Refusal has just parsed the same text.
    m_nId = static_cast<uint32_t>(ParseShortcut(m_strIdText));
    // EndModal is valid only in a modal loop; otherwise just the return code is set and the window
    // stays as it is.
    if (IsModal()) EndModal(wxID_OK);
    else SetReturnCode(wxID_OK);
    return true;
}

} // namespace orvix
