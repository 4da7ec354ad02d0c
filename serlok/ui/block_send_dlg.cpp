/*
 * Lets the user pick a file, sends it through m_sender and shows how far it is. The constructor
 * builds the controls, ties the sender's callbacks and a timer to the counters, and brings back
 * the last path from the profile; SelectPath replaces that path. OnSend stays inside SendFile for
 * the whole transfer, and the callbacks, timer ticks and Cancel are handled meanwhile. That is why
 * OnCancel first asks whether the sender is running.
 */
#include "serlok/ui/block_send_dlg.h"

#include "platform/profile.h"
#include "platform/resources.h"
#include "platform/ui_services.h"
#include "serlok/core/serlok_settings.h"
#include "serlok/serlok_ids.h"
#include "serlok/serlok_view.h"

#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/gauge.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include <cstdio>
#include <filesystem>

namespace orvix::serlok {

namespace {
constexpr const char* kPathKey = "YModemFile";

// Gives 0 for a missing or unreadable file as well as for an empty one, so callers need a single
// test for a file that cannot be sent.
uint64_t FileSize(const std::string& path) {
    std::error_code ec;
    auto n = std::filesystem::file_size(path, ec);
    return ec ? 0 : n;
}
} // namespace

// The unit changes above 2048 of the smaller one, and both limits belong to the smaller unit: 2048
// gives " 2048 B", 2049 gives " 2.0 KB", 2097152 gives " 2048.0 KB" and 2097153 gives " 2.0 MB".
// Zero gives an empty text, which leaves the size field blank when there is no file.
std::string CBlockSendDlg::SizeText(uint64_t size) {
    char t[48] = "";
    if (size == 0) return "";
    if (size <= 2048) std::snprintf(t, sizeof t, " %d B", static_cast<int>(size));
    else if (size <= 2097152) std::snprintf(t, sizeof t, " %2.1f KB", static_cast<double>(size) / 1024);
    else std::snprintf(t, sizeof t, " %2.1f MB", static_cast<double>(size) / 1048576);
    return t;
}

CBlockSendDlg::CBlockSendDlg(CSerlokView* view)
    : CSerlokDialog(view, IDD_BLOCK_SEND), m_pView(view), m_sender(view->Link()), m_timer(this, 1) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    m_pPath = new wxStaticText(this, 1017, wxEmptyString, wxDefaultPosition, wxSize(360, -1));
    top->Add(m_pPath, 0, wxEXPAND | wxALL, 8);
    m_pProgress = new wxGauge(this, 1018, 100);
    top->Add(m_pProgress, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
    auto* box = new wxStaticBoxSizer(wxVERTICAL, this, Text(1000));
    auto* grid = new wxFlexGridSizer(2, 4, 16);
    // Adds a label and its value field and returns the field. The value starts empty, so it gets a
    // fixed width; the window is fitted once, before there are numbers to show.
    auto row = [&](unsigned label, int id) {
        grid->Add(new wxStaticText(box->GetStaticBox(), wxID_ANY, Text(label)));
        auto* t = new wxStaticText(box->GetStaticBox(), id, wxEmptyString, wxDefaultPosition, wxSize(160, -1));
        grid->Add(t);
        return t;
    };
    m_pSize = row(1001, 1019);
    m_pBlocks = row(1002, 1020);
    m_pRetries = row(1003, 1021);
    m_pTime = row(1004, 1022);
    box->Add(grid, 0, wxALL, 6);
    top->Add(box, 0, wxEXPAND | wxALL, 8);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    m_pFile = new wxButton(this, 5, Text(5));
    m_pSend = new wxButton(this, 4, Text(4));
    buttons->Add(m_pFile, 0, wxALL, 4);
    buttons->Add(m_pSend, 0, wxALL, 4);
    m_pCancel = new wxButton(this, wxID_CANCEL, Text(2));
    buttons->Add(m_pCancel, 0, wxALL, 4);
    top->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 4);
    SetSizerAndFit(top);

    m_sender.onProgress = [this](int kind, int value) { OnProgress(kind, value); };
    m_sender.onRetry = [this] { ShowCounters(); };
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
        // Counts ticks, not clock time: the value is in seconds because OnSend starts the timer
        // with 1000 ms.
        ++m_nElapsed;
        ShowCounters();
    });
    m_pFile->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        wxFileDialog dlg(this, W(LoadResString(IDS_TITLE_BLOCK_SEND_FILE)), wxEmptyString, wxEmptyString,
                         "Torvane Files (*.kpk)|*.kpk;*.kzp", wxFD_OPEN | wxFD_FILE_MUST_EXIST);
        if (dlg.ShowModal() == wxID_OK) SelectPath(U(dlg.GetPath()));
    });
    m_pSend->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSend(); });
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCancel(); }, wxID_CANCEL);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { OnCancel(); });

    // The last file, unless it is gone or empty.
    std::string path = Profile().GetString(kSerlokSection, kPathKey, "");
    // A stored path needs at least four characters and a dot somewhere, so "a.b" is dropped.
    // Clearing it also leaves Send disabled until a file is picked.
    if (path.size() < 4 || path.find('.') == std::string::npos || FileSize(path) == 0) path.clear();
    m_strPath = path;
    m_pPath->SetLabel(W(path));
    m_pSize->SetLabel(W(SizeText(FileSize(path))));
    m_pSend->Enable(!path.empty());
    ShowCounters();
}

void CBlockSendDlg::SelectPath(const std::string& path) {
    m_strPath = path;
    m_pPath->SetLabel(W(path));
    m_pSize->SetLabel(W(SizeText(FileSize(path))));
    m_pSend->Enable(!path.empty());
    // Stored on selection, not after a send, so the choice is remembered even if nothing is sent.
    Profile().WriteString(kSerlokSection, kPathKey, path);
}

// A zero counter shows as blank, so an idle dialog has empty fields. For the time, 3725 seconds
// gives 3725 / 3600 = 1, 62 % 60 = 2 and 3725 % 60 = 5, shown as " 01 : 02 : 05".
void CBlockSendDlg::ShowCounters() {
    m_pBlocks->SetLabel(m_nTotal ? wxString::Format(" %d / %d ", m_nCurrent, m_nTotal) : wxString());
    m_pRetries->SetLabel(m_sender.retries ? wxString::Format(" %d ", m_sender.retries) : wxString());
    m_pTime->SetLabel(m_nElapsed ? wxString::Format(" %02d : %02d : %02d", m_nElapsed / 3600, m_nElapsed / 60 % 60,
                                                    m_nElapsed % 60)
                                 : wxString());
}

// Kind 0 brings the block total and restarts the bar; other kinds bring the current block. The
// range is at least 1 even for a total of 0, and the bar stops at its range: block 12 of 10 fills
// the bar, while the text shows 12 / 10.
void CBlockSendDlg::OnProgress(int kind, int value) {
    if (kind == 0) {
        m_nTotal = value;
        m_pProgress->SetRange(std::max(1, value));
        m_pProgress->SetValue(0);
    } else {
        m_nCurrent = value;
        m_pProgress->SetValue(std::min(value, m_pProgress->GetRange()));
    }
    ShowCounters();
}

int CBlockSendDlg::OnSend() {
    // The keyboard focus must stay on a control that can take it: on a
    // disabled button it is lost and Esc reaches nothing, neither to stop
    // the send nor, after it, to close the dialog.
    m_pCancel->SetFocus();
    m_pFile->Disable();
    m_pSend->Disable();
    // The counters still hold the last send's numbers, which stay on view after it ends, so they
    // are cleared here.
    m_nTotal = m_nCurrent = m_nElapsed = 0;
    m_sender.retries = 0;
    ShowCounters();
    m_timer.Start(1000);
    m_sender.ymLimitKb = m_pView->Settings().ymLimit;
    int result = m_sender.SendFile(m_strPath);
    m_timer.Stop();
    m_pProgress->SetValue(0);
    m_pFile->Enable();
    m_pSend->Enable(!m_strPath.empty());
    (m_pSend->IsEnabled() ? m_pSend : m_pFile)->SetFocus();
    // Success is silent. An unconfirmed send is reported as information, not as an error, and a
    // file error gets its own message with the path below.
    if (result == BLOCK_SEND_UNCONFIRMED)
        Ui().ShowMessage(LoadResString(IDS_BLOCK_SEND_UNCONFIRMED), kSerlokCaption, MsgIcon::Information);
    else if (result != BLOCK_SEND_OK && result != BLOCK_SEND_FILE)
        Ui().ShowMessage(BlockSendErrorText(result), kSerlokCaption, MsgIcon::Error);
    if (result == BLOCK_SEND_FILE)
        Ui().ShowMessage("The file cannot be read or is empty:\n" + m_strPath, kSerlokCaption, MsgIcon::Error);
    return result;
}

// Serves the Cancel button and the window's close box. During a send it only asks the sender to
// stop; OnSend then gets the result and enables the buttons, and a further Cancel closes the
// dialog.
void CBlockSendDlg::OnCancel() {
    if (m_sender.Running()) {
        m_sender.Cancel();
        return;
    }
    EndModal(wxID_CANCEL);
}

} // namespace orvix::serlok
