/*
 * Edits a working copy of the link settings. The caller sets the public fields, OnInitDialog
 * normalises and shows them, and the handlers write accepted input straight back, so little is
 * left to do at OK. The reply time-out has a second, kept value to fall back on when the text is
 * no valid number. The link kind decides whether the phone field or the port lists can be used.
 * Rows of the chosen list stand for entries of m_chosenPorts by index, and m_availablePorts
 * supplies their longer texts.
 */
#include "comm_setup_dlg.h"

#include "dialog_texts.h"
#include "orvix/controls/digits_validator.h"
#include "orvix/link/link_settings.h"
#include "platform/serial_ports.h"
#include "platform/ui_services.h"

#include <wx/arrstr.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace orvix {

namespace {
// Keys for DlgText; the labels themselves are created with wxID_ANY, so they cannot be found by
// these ids.
enum { IDC_LABEL_BLOCK = 2101, IDC_LABEL_METHOD, IDC_LABEL_PERIOD, IDC_LABEL_SECONDS, IDC_LABEL_TIMEOUT,
       IDC_LABEL_KIND, IDC_LABEL_PHONE, IDC_GROUP_TRANSFER, IDC_GROUP_KIND, IDC_GROUP_PORTS };

const char* const kMethodNamesKo[] = {"단방향", "양방향", "응답확인"};
const char* const kMethodNamesEn[] = {"Simplex", "Duplex", "Response"};
// The six link kinds in `LinkKind` order.
constexpr int kLinkKindCount = 6;
const char* const kLinkKindNames[kLinkKindCount] = {"Normal", "RX2001-1:N", "CDMA Modem", "Multiplex Port", "Modem", "Network"};

// A drop list's entries from the language table, which keeps them as one
// text, a line each; a table without the list, or a short one, keeps the
// built-in names for what it lacks.
wxArrayString TableList(unsigned control, const char* const* builtin, int count) {
    // Escape character 0 turns off wxSplit's escaping, so a backslash stays part of an entry.
    // Missing names are filled in by position: two lines in the table and a count of 3 give those
    // two and builtin[2].
    wxArrayString names = wxSplit(DlgText(CCommSetupDlg::IDD, control), '\n', 0);
    for (int i = static_cast<int>(names.size()); i < count; ++i) names.push_back(WxText(builtin[i]));
    // The selected position is stored as the setting itself, so surplus lines are cut off;
    // otherwise the user could pick a value past the known ones.
    names.resize(count);
    return names;
}
} // namespace

// Builds the controls empty; their entries and values wait for OnInitDialog, since the caller sets
// the fields after construction. Until then m_listPorts can also be replaced.
CCommSetupDlg::CCommSetupDlg(wxWindow* parent, int language)
    : wxDialog(parent, wxID_ANY, DlgText(IDD, 0)), m_listPorts(ListSerialPorts), m_nLanguage(language) {
    const unsigned D = IDD;
    auto label = [&](wxWindow* p, unsigned id) { return new wxStaticText(p, wxID_ANY, DlgText(D, id)); };
    auto* top = new wxBoxSizer(wxVERTICAL);

    auto* transfer = new wxStaticBoxSizer(wxVERTICAL, this, DlgText(D, IDC_GROUP_TRANSFER));
    wxWindow* tp = transfer->GetStaticBox();
    auto* grid = new wxFlexGridSizer(3, 4, 4);
    m_blockSize = new wxChoice(tp, IDC_BLOCK_SIZE);
    m_method = new wxChoice(tp, IDC_METHOD);
    m_period = new wxTextCtrl(tp, IDC_PERIOD, "", wxDefaultPosition, wxSize(60, -1), 0,
                              CDigitsValidator());
    m_timeout = new wxTextCtrl(tp, IDC_TIMEOUT, "", wxDefaultPosition, wxSize(60, -1), 0,
                               CDigitsValidator());
    grid->Add(label(tp, IDC_LABEL_BLOCK), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(m_blockSize);
    // The grid has three columns, filled row by row: label, control, unit. A row without a unit
    // needs a filler, or the next label would move up into its third cell.
    grid->AddSpacer(1);
    grid->Add(label(tp, IDC_LABEL_METHOD), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(m_method);
    grid->AddSpacer(1);
    grid->Add(label(tp, IDC_LABEL_PERIOD), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(m_period);
    grid->Add(label(tp, IDC_LABEL_SECONDS), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(label(tp, IDC_LABEL_TIMEOUT), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(m_timeout);
    grid->Add(label(tp, IDC_LABEL_SECONDS), 0, wxALIGN_CENTER_VERTICAL);
    transfer->Add(grid, 0, wxALL, 4);

    auto* kind = new wxStaticBoxSizer(wxVERTICAL, this, DlgText(D, IDC_GROUP_KIND));
    wxWindow* kp = kind->GetStaticBox();
    auto* kindGrid = new wxFlexGridSizer(2, 4, 4);
    m_linkKind = new wxChoice(kp, IDC_LINK_KIND);
    m_phone = new wxTextCtrl(kp, IDC_PHONE, "", wxDefaultPosition, wxSize(160, -1));
    kindGrid->Add(label(kp, IDC_LABEL_KIND), 0, wxALIGN_CENTER_VERTICAL);
    kindGrid->Add(m_linkKind);
    kindGrid->Add(label(kp, IDC_LABEL_PHONE), 0, wxALIGN_CENTER_VERTICAL);
    kindGrid->Add(m_phone);
    kind->Add(kindGrid, 0, wxALL, 4);

    auto* ports = new wxStaticBoxSizer(wxHORIZONTAL, this, DlgText(D, IDC_GROUP_PORTS));
    wxWindow* pp = ports->GetStaticBox();
    m_found = new wxListBox(pp, IDC_LIST_FOUND, wxDefaultPosition, wxSize(220, 140), 0, nullptr, wxLB_EXTENDED | wxLB_HSCROLL);
    // Neither wxLB_SORT nor any other reordering may be used here: OnRemovePorts takes a row
    // number as the index into m_chosenPorts.
    m_chosen = new wxListBox(pp, IDC_LIST_CHOSEN, wxDefaultPosition, wxSize(220, 140), 0, nullptr, wxLB_EXTENDED | wxLB_HSCROLL);
    m_add = new wxButton(pp, IDC_ADD_PORTS, DlgText(D, IDC_ADD_PORTS), wxDefaultPosition, wxSize(40, -1));
    m_refresh = new wxButton(pp, IDC_REFRESH, DlgText(D, IDC_REFRESH));
    m_remove = new wxButton(pp, IDC_REMOVE, DlgText(D, IDC_REMOVE));
    auto* left = new wxBoxSizer(wxVERTICAL);
    left->Add(m_found, 1, wxEXPAND);
    left->Add(m_refresh, 0, wxTOP | wxEXPAND, 4);
    auto* right = new wxBoxSizer(wxVERTICAL);
    right->Add(m_chosen, 1, wxEXPAND);
    right->Add(m_remove, 0, wxTOP | wxEXPAND, 4);
    ports->Add(left, 1, wxALL | wxEXPAND, 4);
    ports->Add(m_add, 0, wxALIGN_CENTER_VERTICAL | wxALL, 4);
    ports->Add(right, 1, wxALL | wxEXPAND, 4);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* ok = new wxButton(this, wxID_OK, DlgText(D, 1));
    buttons->Add(ok, 0, wxRIGHT, 6);
    buttons->Add(new wxButton(this, wxID_CANCEL, DlgText(D, 2)));
    ok->SetDefault();

    auto* body = new wxBoxSizer(wxHORIZONTAL);
    auto* col = new wxBoxSizer(wxVERTICAL);
    col->Add(transfer, 0, wxEXPAND);
    col->Add(kind, 0, wxEXPAND | wxTOP, 6);
    body->Add(col, 0, wxEXPAND);
    body->Add(ports, 1, wxEXPAND | wxLEFT, 6);
    top->Add(body, 1, wxEXPAND | wxALL, 8);
    top->Add(buttons, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, 8);
    SetSizerAndFit(top);

    Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent&) { OnInitDialog(); });
    // OnInitDialog fills the list from BLOCK_SIZES in order, so the row is the index. A negative
    // selection would index outside the table and leaves the size as it was.
    m_blockSize->Bind(wxEVT_CHOICE, [this](wxCommandEvent& e) {
        if (e.GetSelection() >= 0) m_nBlockSize = BLOCK_SIZES[size_t(e.GetSelection())];
    });
    m_method->Bind(wxEVT_CHOICE, [this](wxCommandEvent& e) { m_nTransferMethod = e.GetSelection(); });
    m_linkKind->Bind(wxEVT_CHOICE, [this](wxCommandEvent& e) {
        m_nLinkKind = e.GetSelection();
        EnableByKind();
    });
    // A text that is no number or lies outside 0 to 3600 stays visible but is not stored. Typing
    // 36000 digit by digit stores 3, 36, 360 and 3600, and the last digit changes nothing.
    m_period->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
        long v = 0;
        if (m_period->GetValue().ToLong(&v) && v >= 0 && v <= 3600) m_nStatusPeriod = static_cast<int>(v);
    });
    m_phone->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
        if (m_bSettingText) return;
        const std::string typed = m_phone->GetValue().utf8_string();
        m_strPhoneNumber = DialCharactersOnly(typed);
        if (m_strPhoneNumber != typed) {
            // Only dial characters: the number goes into a modem command.
            m_bSettingText = true;
            // The caret is read before ChangeValue replaces the text. The filtered text can be
            // shorter, hence the minimum: when a three-character text loses its last character,
            // caret position 3 becomes 2.
            const long at = m_phone->GetInsertionPoint();
            m_phone->ChangeValue(WxText(m_strPhoneNumber));
            m_phone->SetInsertionPoint(std::min<long>(at, m_phone->GetLastPosition()));
            m_bSettingText = false;
        }
    });
    m_timeout->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnTimeoutChanged(); });
    m_add->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnAddPorts(); });
    m_refresh->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnRefreshPorts(); });
    m_remove->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnRemovePorts(); });
}

int CCommSetupDlg::ReadSerialPorts() {
    // An empty function counts as a system without ports; calling it would throw.
    m_availablePorts = m_listPorts ? m_listPorts() : std::vector<std::string>{};
    return static_cast<int>(m_availablePorts.size());
}

void CCommSetupDlg::OnInitDialog() {
    CommSetupValues v;
    v.blockSize = m_nBlockSize;
    v.statusPeriod = m_nStatusPeriod;
    v.transferMethod = m_nTransferMethod;
    v.linkKind = m_nLinkKind;
    v.phoneNumber = m_strPhoneNumber;
    v.chosenPorts = m_chosenPorts;
    // Kept aside because Normalize may replace a size that is not on the list. BLOCK_SIZES runs
    // from the largest at the front to the smallest at the back, so the range test below takes
    // back() as its lower bound.
    const int storedBlock = m_nBlockSize;
    v.Normalize();
    // An unlisted size in range stays until another is picked.
    m_nBlockSize = (storedBlock >= BLOCK_SIZES.back() && storedBlock <= BLOCK_SIZES.front()) ? storedBlock : v.blockSize;
    m_nStatusPeriod = v.statusPeriod;
    m_nTransferMethod = v.transferMethod;
    m_nLinkKind = v.linkKind;
    m_strPhoneNumber = v.phoneNumber;
    m_chosenPorts = v.chosenPorts;

    m_blockSize->Clear();
    for (int size : BLOCK_SIZES) m_blockSize->Append(wxString::Format("%d", size));
    // The row comes from the normalised size in v, as an unlisted size kept in m_nBlockSize has no
    // row of its own. The field still holds the stored size until the user picks a row.
    m_blockSize->SetSelection(v.BlockSizeIndex());
    m_method->Clear();
    m_method->Append(TableList(IDC_METHOD, m_nLanguage == 1 ? kMethodNamesKo : kMethodNamesEn, 3));
    m_method->SetSelection(m_nTransferMethod);
    m_linkKind->Clear();
    m_linkKind->Append(TableList(IDC_LINK_KIND, kLinkKindNames, kLinkKindCount));
    m_linkKind->SetSelection(m_nLinkKind);
    // Must come before ShowChosenPorts, which looks up the ports' device texts in the
    // m_availablePorts read here.
    OnRefreshPorts();
    ShowChosenPorts();
    m_bSettingText = true;
    m_period->ChangeValue(wxString::Format("%d", m_nStatusPeriod));
    m_timeout->ChangeValue(wxString::Format("%d", m_nReplyTimeout));
    m_phone->ChangeValue(WxText(m_strPhoneNumber));
    m_bSettingText = false;
    // The time-out does not pass through v: it is shown as the caller set it and becomes the first
    // value to fall back on.
    m_nKeptTimeout = m_nReplyTimeout;
    EnableByKind();
}

// The numbers are positions in kLinkKindNames: 2 and 4, the two modems, enable the phone field,
// and 3, the multiplex port, enables the lists and their buttons. Kinds 0, 1 and 5 use neither.
// Disabling clears nothing, so a number or port list survives a change of kind.
void CCommSetupDlg::EnableByKind() {
    m_phone->Enable(m_nLinkKind == 2 || m_nLinkKind == 4);
    const bool multiport = m_nLinkKind == 3;
    for (wxWindow* w : {static_cast<wxWindow*>(m_found), static_cast<wxWindow*>(m_chosen),
                        static_cast<wxWindow*>(m_add), static_cast<wxWindow*>(m_refresh),
                        static_cast<wxWindow*>(m_remove)})
        w->Enable(multiport);
}

// Judges the text at each change. With the range the message names, 5 grows to 50 and is kept,
// while a further 0 makes 500, which brings the warning and puts 50 back.
void CCommSetupDlg::OnTimeoutChanged() {
    if (m_bSettingText) return;
    const std::string typed = m_timeout->GetValue().utf8_string();
    if (typed.empty()) return;  // being retyped; OK puts the kept value back
    if (std::optional<int> v = ParseReplyTimeout(typed)) {
        m_nReplyTimeout = m_nKeptTimeout = *v;
        return;
    }
    Ui().ShowMessage("Please enter an integer between 1 and 60.", kAppCaption, MsgIcon::Warning);
    m_bSettingText = true;
    m_timeout->ChangeValue(wxString::Format("%d", m_nKeptTimeout));
    m_bSettingText = false;
    m_nReplyTimeout = m_nKeptTimeout;
}

// The toolkit calls this on OK and closes the dialog only if it returns true. A text that does not
// parse, an emptied field for instance, is replaced by the kept value without a message, so OK is
// not held up. The other settings were already stored by their handlers.
bool CCommSetupDlg::TransferDataFromWindow() {
    if (!ParseReplyTimeout(m_timeout->GetValue().utf8_string())) {
        m_bSettingText = true;
        m_timeout->ChangeValue(wxString::Format("%d", m_nKeptTimeout));
        m_bSettingText = false;
    }
    m_nReplyTimeout = m_nKeptTimeout;
    return true;
}

void CCommSetupDlg::OnAddPorts() {
    wxArrayInt selected;
    m_found->GetSelections(selected);
    // The toolkit promises no order for the selections; sorting adds the ports from top to bottom.
    std::sort(selected.begin(), selected.end());
    for (int i : selected) {
        // The list shows the device with the port; the settings keep the name.
        const int n = PortNumberOfName(m_found->GetString(static_cast<unsigned>(i)).utf8_string());
        // The name is rebuilt from the number, so port 3 is stored as COM3 whatever else its row
        // shows. A port that AddChosenPort refuses is passed over and the rest still go in.
        if (!AddChosenPort(m_chosenPorts, "COM" + std::to_string(n))) continue;
    }
    ShowChosenPorts();
}

// Adds one row per stored port, in order, also for a port the system does not list, which then
// shows its stored name. Skipping one would shift the rows against m_chosenPorts.
void CCommSetupDlg::ShowChosenPorts() {
    m_chosen->Clear();
    for (const auto& p : m_chosenPorts) {
        const int at = FindPortEntry(m_availablePorts, PortNumberOfName(p));
        m_chosen->Append(WxText(at >= 0 ? m_availablePorts[static_cast<size_t>(at)] : p));
    }
}

// Reads the ports anew and refills the found list. The chosen list keeps its texts until
// ShowChosenPorts runs again.
void CCommSetupDlg::OnRefreshPorts() {
    m_found->Clear();
    if (ReadSerialPorts() > 0)
        for (const auto& p : m_availablePorts) m_found->Append(WxText(p));
}

void CCommSetupDlg::OnRemovePorts() {
    wxArrayInt selected;
    m_chosen->GetSelections(selected);
    std::sort(selected.begin(), selected.end());
    // Goes from the bottom up so that the remaining row numbers stay right: with rows 1 and 3
    // selected, removing 1 first would move 3 to 2. List and vector lose the same index, which
    // keeps them in step.
    for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
        m_chosen->Delete(static_cast<unsigned>(*it));
        if (static_cast<size_t>(*it) < m_chosenPorts.size())
            m_chosenPorts.erase(m_chosenPorts.begin() + *it);
    }
}

} // namespace orvix
