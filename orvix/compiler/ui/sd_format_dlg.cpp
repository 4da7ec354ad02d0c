/*
 * Formats a card on the UI thread while showing how far it is. OnInitDialog prepares the gauge and
 * starts a one-shot timer, whose event leads to FormatAndPrepare. That call returns only after
 * FormatSdCard has ended and its outcome has been shown. In between, the two callbacks update the
 * window and yield so that it is repainted.
 */
#include "sd_format_dlg.h"

#include "orvix/model/messages.h"
#include "platform/reasons.h"
#include "platform/resources.h"

#include <wx/app.h>
#include <wx/gauge.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace orvix {
namespace {
wxString W(const std::string& s) { return wxString::FromUTF8(s.data(), s.size()); }
} // namespace

CSdFormatDlg::CSdFormatDlg(wxWindow* parent, std::string drive, std::unique_ptr<ICardMedium> card)
    : wxDialog(parent, wxID_ANY, W(LoadDialogText(IDD, 0)), wxDefaultPosition, wxDefaultSize, wxCAPTION),
      m_strDrive(std::move(drive)), m_card(std::move(card)), m_timer(this, IDT_START) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    m_status = new wxStaticText(this, IDC_STATUS, W(LoadDialogText(IDD, IDC_STATUS)), wxDefaultPosition,
                                wxSize(420, -1), wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_MIDDLE);
    top->Add(m_status, 0, wxEXPAND | wxALL, 10);
    m_gauge = new wxGauge(this, IDC_PROGRESS, 100, wxDefaultPosition, wxSize(420, 18));
    top->Add(m_gauge, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    SetSizerAndFit(top);
    Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent&) { OnInitDialog(); });
    Bind(wxEVT_TIMER, &CSdFormatDlg::OnTimer, this);
    // The format cannot be stopped half-way: closing waits for its end.
    Bind(wxEVT_CLOSE_WINDOW, [](wxCloseEvent& e) { e.Veto(); });
}

void CSdFormatDlg::SetStatus(const std::string& text) {
    m_strStatus = text;
    m_status->SetLabel(W(text));
}

void CSdFormatDlg::OnInitDialog() {
    if (m_bStarted) {
        // Done already: shown again, it closes at once.
        CallAfter([this] {
            // Queued because the modal loop is not yet running during the init event.
            if (IsModal()) EndModal(0);
        });
        return;
    }
    // A missing card counts as 0 bytes here; FormatAndPrepare reports it later.
    m_nBlocks = SdFormatBlocks(m_card ? m_card->TotalBytes() : 0);
    // The positions reported by the format go to the gauge unscaled, so its range must match their
    // total: 4 blocks give 17.
    m_gauge->SetRange(static_cast<int>(2 * m_nBlocks + 9));
    m_gauge->SetValue(0);
    SetStatus("Drive : " + m_strDrive);
    // The delay lets the init event return and the window appear before the blocking work begins.
    m_timer.StartOnce(100);
}

void CSdFormatDlg::OnTimer(wxTimerEvent& event) {
    if (event.GetId() != IDT_START) {
        event.Skip();
        return;
    }
    m_timer.Stop();
    if (m_bStarted) return;
    // Set before the work, because the format yields to events and a second start must find it
    // already set.
    m_bStarted = true;
    FormatAndPrepare();
}

void CSdFormatDlg::FormatAndPrepare() {
    SdFormatCallbacks cb;
    cb.status = [this](const std::string& s) {
        SetStatus(s);
        // SafeYieldFor keeps the program's other windows disabled while events are handled, so no
        // other command starts in the middle of the format.
        wxTheApp->SafeYieldFor(this, wxEVT_CATEGORY_UI | wxEVT_CATEGORY_USER_INPUT);
    };
    cb.progress = [this](uint64_t position) {
        m_nLastPosition = static_cast<int>(position);
        m_gauge->SetValue(m_nLastPosition);
        wxTheApp->SafeYieldFor(this, wxEVT_CATEGORY_UI);
        return true;
    };
    // A missing card becomes an ordinary failure result and takes the same message path as a
    // failed format.
    m_result = m_card ? FormatSdCard(*m_card, m_strDrive, cb) : SdFormatResult{SdFormatCode::FormatFailed, ReasonText(Reason::NoCardChosen)};
    if (m_result.code == SdFormatCode::Ok) {
        ShowInfoMessage(SdFormatSuccessText());
    } else {
        ShowErrorMessage(SdFormatFailureMessage(m_result));
    }
    // EndModal sends no close event, so the veto does not hold it back. The code is 0 for success
    // and failure alike; the outcome is in m_result.
    if (IsModal()) EndModal(0);
    else Hide();
}

} // namespace orvix
