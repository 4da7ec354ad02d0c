#include "package_dialogs.h"

#include "dialog_exchange.h"
#include "dialog_texts.h"
#include "orvix/controls/color_progress_bar.h"
#include "orvix/controls/log_list_box.h"
#include "orvix/link/link_constants.h"
#include "platform/profile.h"
#include "platform/serial_ports.h"
#include "platform/ui_services.h"

#include <filesystem>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/filedlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace orvix {

namespace {
// The bars of both dialogs: black to blue on blue-grey, yellow figures,
// one step per block.
CColorProgressBar* MakeBar(wxWindow* parent, int id, int width) {
    auto* bar = new CColorProgressBar(parent, id, wxDefaultPosition, wxSize(width, 22));
    bar->UseTransferColours();
    bar->SetStep(1);
    return bar;
}

// The progress of a sender on a bar: the range first, then the blocks.
TransferProgress BarProgress(CColorProgressBar* bar, int* blocks = nullptr) {
    return [bar, blocks](int w, long l) {
        if (w == 0) {
            bar->SetRange32(0, static_cast<int>(l));
            bar->SetPos(0);
            if (blocks) *blocks = static_cast<int>(l);
        } else if (w == 1) {
            bar->SetPos(static_cast<int>(l));
        } else {
            bar->StepIt();
        }
        bar->Update();
    };
}

// The title of Program Transfer's file chooser.
constexpr unsigned IDS_TITLE_OPEN_PROGRAM = 62380;

// The program file last chosen in Program Transfer, kept in the profile:
// the dialog opens with it again, and its chooser starts at it, also after
// a restart.
constexpr const char* kProgramSection = "ProgramTransfer";
std::string LastProgramFile() { return Profile().GetString(kProgramSection, "File", ""); }
void RememberProgramFile(const std::string& path) { Profile().WriteString(kProgramSection, "File", path); }

bool IsFile(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

void Finish(wxDialog* dlg, int code) {
    if (dlg->IsModal()) dlg->EndModal(code);
    else dlg->SetReturnCode(code);
}
} // namespace

// ---- CAutoUpdateDlg ----

CAutoUpdateDlg::CAutoUpdateDlg(wxWindow* parent, CLinkFrame& frame)
    : wxDialog(parent, wxID_ANY, DlgText(IDD, 0)), m_frame(frame), m_timer(this, 1) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    m_info = new wxStaticText(this, IDC_INFO, DlgText(IDD, IDC_INFO), wxDefaultPosition, wxSize(360, -1));
    top->Add(m_info, 0, wxALL | wxEXPAND, 12);
    m_bar = MakeBar(this, IDC_PROGRESS, 360);
    top->Add(m_bar, 0, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 12);
    SetSizerAndFit(top);
    Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent&) { OnInitDialog(); });
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
        m_timer.Stop();
        RunUpdate();
    });
}

void CAutoUpdateDlg::OnInitDialog() {
    if (!m_strInfo.empty()) m_info->SetLabel(WxText(m_strInfo));
    // The window shows itself before the transfer holds the link.
    m_timer.StartOnce(1000);
}

void CAutoUpdateDlg::RunUpdate() {
    m_timer.Stop();
    // The window has no button: its close box and Escape cancel the
    // transfer, which then ends without its answer.
    const bool cancelledBefore = m_frame.m_bCommandCancelled;
    bool cancelled = false;
    {
        CDialogCloseGuard guard(*this, [this, &cancelled] {
            cancelled = true;
            m_frame.m_bCommandCancelled = true;
            m_frame.m_protocol.SetBusy(false);
        });
        m_outcome = SendPackageUpdate(m_frame, m_strPackagePath, m_nPackageKind, m_nMode, m_strFontFolder,
                                      BarProgress(m_bar, &m_nBlocks));
        m_frame.m_bCommandCancelled = cancelledBefore;
    }
    if (cancelled) {
        if (m_outcome.step == PKG_OK) m_outcome.step = PKG_END;
        m_outcome.result = TARGET_CANCELLED;
        Finish(this, 0);
        return;
    }
    if (m_outcome.step == PKG_OK) m_bar->SetPos(m_nBlocks);
    if (m_bAnswer) ShowPackageUpdateResult(m_outcome);
    Finish(this, m_outcome.step == PKG_OK ? wxID_OK : 0);
}

// ---- CProgramSendDlg ----

CProgramSendDlg::CProgramSendDlg(wxWindow* parent, CLinkFrame& frame)
    : wxDialog(parent, wxID_ANY, DlgText(IDD, 0)), m_listPorts(ListSerialPorts), m_frame(frame) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    m_target = new wxChoice(this, IDC_TARGET, wxDefaultPosition, wxSize(110, -1));
    row->Add(m_target, 0, wxRIGHT | wxALIGN_CENTER_VERTICAL, 6);
    m_path = new wxTextCtrl(this, IDC_FILE_PATH, "", wxDefaultPosition, wxSize(330, -1), wxTE_READONLY);
    m_path->SetBackgroundColour(*wxWHITE);
    row->Add(m_path, 1, wxALIGN_CENTER_VERTICAL);
    top->Add(row, 0, wxALL | wxEXPAND, 8);
    m_wndLog = new CLogListBox(this, IDC_LOG, wxDefaultPosition, wxSize(460, 220));
    top->Add(m_wndLog, 1, wxLEFT | wxRIGHT | wxEXPAND, 8);
    m_bar = MakeBar(this, IDC_PROGRESS, 460);
    top->Add(m_bar, 0, wxALL | wxEXPAND, 8);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    for (int id : {IDC_VERSION, IDC_SELECT_FILE, IDC_SEND, IDC_CANCEL_SEND})
        buttons->Add(new wxButton(this, id, DlgText(IDD, static_cast<unsigned>(id))), 0, wxRIGHT, 6);
    // Close does what the close box does (and Escape): the dialog goes, or
    // a running send stops first.
    buttons->Add(new wxButton(this, wxID_CLOSE, DlgText(IDD, IDC_CLOSE)));
    top->Add(buttons, 0, wxLEFT | wxRIGHT | wxBOTTOM | wxALIGN_RIGHT, 8);
    SetSizerAndFit(top);

    Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent&) { OnInitDialog(); });
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnVersionInfo(); }, IDC_VERSION);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSelectFile(); }, IDC_SELECT_FILE);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSend(); }, IDC_SEND);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCancelSend(); }, IDC_CANCEL_SEND);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Close(); }, wxID_CLOSE);
    Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnTargetChanged(); }, IDC_TARGET);
    // No Cancel button: Escape closes it as the close box and Close do (and
    // stops a running send instead, see CDialogButtonExchange).
    CloseOnEscape(*this);
}

CProgramSendDlg::~CProgramSendDlg() {
    CBoardProtocol& p = m_frame.m_protocol;
    if (m_bSending) p.SetBusy(false);
    if (p.m_nLinkKind == LINK_CDMA) {
        p.Pause(100);
        p.HangUpCdmaModem();
    }
}

void CProgramSendDlg::OnInitDialog() {
    const CBoardProtocol& p = m_frame.m_protocol;
    m_wndLog->EnableColor(true);
    m_bSending = 0;
    // The file chosen when the dialog was last open, while it is still there.
    const std::string last = LastProgramFile();
    m_strFilePath = IsFile(last) ? last : std::string();
    m_bFileChosen = m_strFilePath.empty() ? 0 : 1;
    m_path->ChangeValue(WxText(m_strFilePath));
    m_target->Clear();
    if (p.m_nLinkKind == LINK_MULTIPLEXER) {
        // Every device found, at least the two of the usual pair.
        const int devices = std::max(2, p.m_nFoundDevices);
        for (int d = 1; d <= devices; ++d) m_target->Append(wxString::Format("RX1001-%d", d));
        m_target->SetSelection(std::clamp(p.m_nCurrentDevice - 1, 0, devices - 1));
        m_target->Show();
    } else if (p.m_nLinkKind == LINK_MULTIPORT) {
        // Each port with its device, as the other port lists name it; the
        // entry's index still picks the port of the link's list.
        const std::vector<std::string> labels = m_listPorts ? m_listPorts() : std::vector<std::string>{};
        for (int i = 0; i < TargetCount(p); ++i) {
            const int port = static_cast<int>(p.m_portList[static_cast<size_t>(i)]);
            const int at = FindPortEntry(labels, port);
            m_target->Append(at >= 0 ? WxText(labels[static_cast<size_t>(at)]) : wxString::Format("COM%d", port));
        }
        if (m_target->GetCount() > 0) m_target->SetSelection(0);
        m_target->SetMinSize(wxSize(std::max(110, m_target->GetBestSize().x), -1));
        m_target->Show();
    } else {
        m_target->Hide();
    }
    UpdateButtons();
    GetSizer()->SetSizeHints(this);
    Layout();
}

void CProgramSendDlg::UpdateButtons() {
    FindWindow(IDC_VERSION)->Enable(!m_bSending);
    FindWindow(IDC_SELECT_FILE)->Enable(!m_bSending);
    FindWindow(IDC_CANCEL_SEND)->Enable(m_bSending != 0);
    FindWindow(IDC_SEND)->Enable(!m_bSending && m_bFileChosen);
}

void CProgramSendDlg::AddLog(int kind, const std::string& text) {
    m_wndLog->AddLine(LogTextColourIndex(kind), kLogBackgroundIndex, text);
}

void CProgramSendDlg::OnVersionInfo() {
    CDialogButtonExchange exchange(*this, m_frame, BoardWait::Reading);
    if (!exchange) return;
    ReadProgramVersions(m_frame, [this, &exchange](int kind, const std::string& text) {
        exchange.CloseWait();
        AddLog(kind, text);
    });
}

void CProgramSendDlg::OnSelectFile() {
    std::string path;
    if (m_chooseFile) {
        path = m_chooseFile();
    } else {
        // Starts at the file chosen before (in this dialog or an earlier one).
        const std::string before = IsFile(m_strFilePath) ? m_strFilePath : LastProgramFile();
        wxString folder, name;
        if (IsFile(before)) {
            const std::filesystem::path p(before);
            folder = WxText(p.parent_path().string());
            name = WxText(p.filename().string());
        }
        wxFileDialog dlg(this, ResText(IDS_TITLE_OPEN_PROGRAM), folder, name, "Torvane Files (*.kpk)|*.kpk;*.kzp",
                         wxFD_OPEN | wxFD_FILE_MUST_EXIST);
        if (dlg.ShowModal() == wxID_OK) path = dlg.GetPath().utf8_string();
    }
    if (path.empty()) return;
    RememberProgramFile(path);
    m_strFilePath = path;
    m_path->ChangeValue(WxText(path));
    m_bFileChosen = 1;
    UpdateButtons();
}

void CProgramSendDlg::OnSend() {
    // The dialog's bar and its Cancel Send stand for the wait window.
    CDialogButtonExchange exchange(*this, m_frame, CDialogButtonExchange::NoWaitWindow{});
    if (!exchange) return;
    m_pSend = &exchange;
    m_bSending = 1;
    UpdateButtons();
    // The keyboard leaves the Send button it is disabling, for the button
    // that stops the send (and Escape still reaches the dialog).
    FindWindow(IDC_CANCEL_SEND)->SetFocus();
    const bool ok = SendProgramFile(m_frame, m_strFilePath, BarProgress(m_bar),
                                    [this](int kind, const std::string& text) { AddLog(kind, text); });
    if (ok) m_bar->SetPos(m_bar->m_nUpper);
    m_bar->SetPos(0);
    m_bSending = 0;
    m_pSend = nullptr;
    UpdateButtons();
}

void CProgramSendDlg::OnCancelSend() {
    if (m_pSend) m_pSend->Cancel();
    else m_frame.m_protocol.SetBusy(false);
}

void CProgramSendDlg::OnTargetChanged() {
    CBoardProtocol& p = m_frame.m_protocol;
    const int i = m_target->GetSelection();
    if (i < 0) return;
    if (p.m_nLinkKind == LINK_MULTIPLEXER) {
        const int d = i + 1;
        if (d == p.m_nCurrentDevice) return;
        if (p.SelectDevice(d)) {
            p.m_nCurrentDevice = d;
        } else {
            Ui().ShowMessage("Couldn't connect a RX1001-" + std::to_string(d), "Error", MsgIcon::Error);
            m_target->SetSelection(std::max(0, p.m_nCurrentDevice - 1));
        }
    } else if (p.m_nLinkKind == LINK_MULTIPORT && m_frame.m_bLinkOpen) {
        const int port = static_cast<int>(p.m_portList[static_cast<size_t>(i)]);
        m_frame.CloseLink();
        if (!m_frame.OpenLink(port, m_frame.m_nBaudRate))
            Ui().ShowMessage("Couldn't open COM" + std::to_string(port), "Error", MsgIcon::Error);
    }
}

} // namespace orvix
