/*
 * Drives an XmodemReceiver from two sides: received chunks come through the link's sink, and a
 * timer supplies the passing time and the link state. Both paths refresh the fields and then call
 * EndIfDone, which closes the dialog once the receiver reports that it is done. The constructor
 * builds the controls and hooks the link, Run starts the receiver and the timer, and the
 * destructor unhooks the link.
 */
#include "serlok/ui/xmodem_receive_dlg.h"

#include "platform/ui_services.h"
#include "serlok/serlok_ids.h"
#include "serlok/serlok_view.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace orvix::serlok {

CXmodemReceiveDlg::CXmodemReceiveDlg(CSerlokView* view, const std::string& target)
    : CSerlokDialog(view, IDD_XMODEM_RECEIVE), m_pView(view), m_tick(this, 2000) {
    m_rx = std::make_unique<XmodemReceiver>(target, [this](uint8_t b) { m_pView->Link().Send(&b, 1); });
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* box = new wxStaticBoxSizer(wxVERTICAL, this, Text(1017));
    auto* grid = new wxFlexGridSizer(2, 4, 12);
    wxWindow* b = box->GetStaticBox();
    grid->Add(new wxStaticText(b, 1004, Text(1004)));
    grid->Add(new wxStaticText(b, 1005, W(target)));
    // Adds a label and its read-only box as one row of the two-column grid, so the order of the
    // calls is the order of the rows.
    auto field = [&](const char* label, int id) {
        grid->Add(new wxStaticText(b, wxID_ANY, label));
        auto* t = new wxTextCtrl(b, id, "0", wxDefaultPosition, wxSize(80, -1), wxTE_READONLY);
        grid->Add(t);
        return t;
    };
    m_pPacket = field("Packet No :", 1013);
    grid->Add(new wxStaticText(b, 1007, Text(1007)));
    m_pMode = new wxStaticText(b, 1008, "CRC");
    grid->Add(m_pMode);
    m_pRetry = field("Retry Count :", 1014);
    m_pTotal = field("Total Retry Count :", 1015);
    grid->Add(new wxStaticText(b, wxID_ANY, "Last Error :"));
    m_pError = new wxStaticText(b, 1006, "0", wxDefaultPosition, wxSize(220, -1));
    grid->Add(m_pError);
    grid->Add(new wxStaticText(b, wxID_ANY, "The Time Elapsed :"));
    m_pTime = new wxStaticText(b, 1011, "00 : 00 : 00");
    grid->Add(m_pTime);
    box->Add(grid, 0, wxALL, 8);
    top->Add(box, 0, wxEXPAND | wxALL, 8);
    auto* cancel = new wxButton(this, 1016, Text(1016));
    top->Add(cancel, 0, wxALIGN_RIGHT | wxALL, 8);
    SetSizerAndFit(top);
    SetEscapeId(1016);

    cancel->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCancel(); });
    // The event is not skipped, so the default close handling does not run and the dialog stays
    // until EndIfDone ends it.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { OnCancel(); });
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
        m_pView->Link().RouteReceived();
        // A port that hung up (the adapter unplugged, the far end gone)
        // ends the transfer with that reason.
        m_rx->Tick(Now(), m_pView->Link().Connected());
        ShowState();
        EndIfDone();
    });
    // Hooked last: the sink writes to the controls, whose pointers are unset before this point.
    m_pView->Link().SetXmodemSink([this](const uint8_t* d, size_t n) { OnXmodemData(d, n); });
}

CXmodemReceiveDlg::~CXmodemReceiveDlg() {
    m_tick.Stop();
    // The sink holds this dialog's pointer and must not outlive it.
    m_pView->Link().SetXmodemSink(nullptr);
}

// Milliseconds since the dialog was constructed, on a steady clock that changes to the system time
// do not disturb.
int64_t CXmodemReceiveDlg::Now() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_start).count();
}

int CXmodemReceiveDlg::Run() {
    // The receiver is started before the timer, so the first Tick finds it running.
    m_rx->Start(Now());
    m_tick.Start(100);
    return ShowModal();
}

void CXmodemReceiveDlg::OnXmodemData(const uint8_t* data, size_t count) {
    if (count == 0) return;
    m_rx->ParseBytes(data, count, Now());
    ShowState();
    EndIfDone();
}

void CXmodemReceiveDlg::OnCancel() {
    m_rx->Cancel();
    EndIfDone();
}

void CXmodemReceiveDlg::ShowState() {
    m_pMode->SetLabel(m_rx->CrcMode() ? "CRC" : "Checksum");
    m_pPacket->ChangeValue(wxString::Format("%d", m_rx->PacketNumber()));
    m_pRetry->ChangeValue(wxString::Format("%d", m_rx->Retry()));
    m_pTotal->ChangeValue(wxString::Format("%d", m_rx->TotalRetry()));
    m_pError->SetLabel(XmodemErrorText(m_rx->LastError()));
    // 3725400 ms gives 3725 s, shown as "01 : 02 : 05".
    int s = static_cast<int>(Now() / 1000);
    m_pTime->SetLabel(wxString::Format("%02d : %02d : %02d", s / 3600, s / 60 % 60, s % 60));
}

void CXmodemReceiveDlg::EndIfDone() {
    if (!m_rx->Done() || m_ended) return;
    // Set before the message box, whose event loop can bring another chunk or cancel here; a
    // second box would follow otherwise.
    m_ended = true;
    m_tick.Stop();
    using State = XmodemReceiver::State;
    MsgIcon icon = m_rx->GetState() == State::Finished ? MsgIcon::None
                   : m_rx->GetState() == State::FileError ? MsgIcon::Error
                                                           : MsgIcon::Information;
    Ui().ShowMessage(m_rx->Message(), "Xmodem-Receiving a file", icon);
    // EndModal is valid only while ShowModal runs. Only a finished file returns wxID_OK.
    if (IsModal()) EndModal(m_rx->GetState() == State::Finished ? wxID_OK : wxID_CANCEL);
}

} // namespace orvix::serlok
