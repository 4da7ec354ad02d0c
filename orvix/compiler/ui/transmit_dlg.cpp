// The dialog's Send runs the headless procedure; its pauses and waits pump
// this window's events, so it repaints, counts its time and takes Cancel
// while the board is given time or the data goes.
#include "transmit_dlg.h"

#include "orvix/controls/color_progress_bar.h"
#include "orvix/link/ui/dialog_texts.h"
#include "platform/ui_services.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

namespace orvix {

namespace {
enum {
    IDC_LABEL_STORAGE = 1063,
    IDC_LABEL_FILE = 1064,
    IDC_LABEL_USAGE = 1067,
    IDC_GROUP_TIME = 2001,
    IDC_LABEL_ELAPSED = 2002,
    IDC_LABEL_PROGRESS = 2003,
    IDC_GROUP_FILE = 2004,
    IDC_GROUP_OPTIONS = 2005,
};
constexpr unsigned IDS_TRANSMIT_RESULT = 61500;
} // namespace

// Builds the controls and binds their events; the values are filled later, in OnInitDialog,
// because the opener sets the public fields only after construction.
CTransmitDlg::CTransmitDlg(wxWindow* parent, CLinkFrame& frame)
    : wxDialog(parent, wxID_ANY, DlgText(IDD, 0)), m_frame(frame) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    // Adds one caption and value pair to a two-column grid. `value` is a reference to the member
    // pointer, so the call also stores the new control in the dialog. The fixed width of 110 keeps
    // room for text that is still empty when the dialog is fitted.
    auto label = [&](wxWindow* box, wxFlexGridSizer* grid, unsigned id, wxStaticText*& value, int valueId) {
        grid->Add(new wxStaticText(box, wxID_ANY, DlgText(IDD, id)), 0, wxALIGN_CENTER_VERTICAL);
        value = new wxStaticText(box, valueId, "", wxDefaultPosition, wxSize(110, -1));
        grid->Add(value, 0, wxALIGN_CENTER_VERTICAL);
    };
    auto* time = new wxStaticBoxSizer(wxVERTICAL, this, DlgText(IDD, IDC_GROUP_TIME));
    auto* timeGrid = new wxFlexGridSizer(2, 4, 12);
    label(time->GetStaticBox(), timeGrid, IDC_LABEL_ELAPSED, m_elapsed, IDC_ELAPSED);
    label(time->GetStaticBox(), timeGrid, IDC_LABEL_PROGRESS, m_progressText, IDC_PROGRESS_TEXT);
    time->Add(timeGrid, 0, wxALL, 4);
    m_bar = new CColorProgressBar(time->GetStaticBox(), IDC_PROGRESS, wxDefaultPosition, wxSize(320, 22));
    time->Add(m_bar, 0, wxEXPAND | wxALL, 4);
    top->Add(time, 0, wxEXPAND | wxALL, 8);

    auto* file = new wxStaticBoxSizer(wxVERTICAL, this, DlgText(IDD, IDC_GROUP_FILE));
    auto* fileGrid = new wxFlexGridSizer(2, 4, 12);
    label(file->GetStaticBox(), fileGrid, IDC_LABEL_STORAGE, m_storage, IDC_STORAGE);
    label(file->GetStaticBox(), fileGrid, IDC_LABEL_FILE, m_fileSize, IDC_FILE_SIZE);
    label(file->GetStaticBox(), fileGrid, IDC_LABEL_USAGE, m_usage, IDC_USAGE);
    file->Add(fileGrid, 0, wxALL, 4);
    top->Add(file, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);

    auto* options = new wxStaticBoxSizer(wxVERTICAL, this, DlgText(IDD, IDC_GROUP_OPTIONS));
    m_deleteFirst = new wxCheckBox(options->GetStaticBox(), IDC_DELETE_FIRST, DlgText(IDD, IDC_DELETE_FIRST));
    m_deleteFirst->SetValue(true);
    options->Add(m_deleteFirst, 0, wxALL, 4);
    top->Add(options, 0, wxEXPAND | wxALL, 8);
    m_device = new wxStaticText(this, IDC_DEVICE, "");
    top->Add(m_device, 0, wxLEFT | wxRIGHT, 8);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    m_send = new wxButton(this, IDC_SEND, DlgText(IDD, IDC_SEND));
    buttons->Add(m_send, 0, wxRIGHT, 6);
    buttons->Add(new wxButton(this, wxID_CANCEL, DlgText(IDD, IDC_CANCEL)), 0, wxRIGHT, 6);
    m_close = new wxButton(this, IDC_CLOSE, DlgText(IDD, IDC_CLOSE));
    buttons->Add(m_close);
    top->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 8);
    SetSizerAndFit(top);
    // Created last of the parts: the meter takes the pointers of the bar and both texts, which
    // must exist by now.
    m_meter = std::make_unique<CTransferMeter>(m_bar, m_elapsed, m_progressText);

    Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent&) { OnInitDialog(); });
    m_send->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSend(); });
    m_close->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Finish(wxID_OK); });
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCancel(); }, wxID_CANCEL);
    // The window's close box takes the same path as Cancel, so closing during a send interrupts it
    // instead of hiding the dialog under the running procedure.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { OnCancel(); });
    m_deleteFirst->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& e) { m_bDeleteFirst = e.IsChecked(); });
}

// The timer stops while the controls still exist: members go before the wxDialog base, which
// destroys the child windows.
CTransmitDlg::~CTransmitDlg() { m_meter->Stop(); }

void CTransmitDlg::OnInitDialog() {
    m_bar->UseTransferColours();
    m_bar->SetRange32(0, 103);
    m_bar->SetStep(1);
    m_elapsed->SetLabel(ElapsedText(0));
    m_progressText->SetLabel(ElapsedText(0));
    m_storage->SetLabel(TransmitSizeText(m_nCapacity));
    m_fileSize->SetLabel(TransmitSizeText(m_nFileSize));
    m_usage->SetLabel(wxString::Format("%4.1f", static_cast<double>(m_fUsage)));
    // SetValue raises no checkbox event, so this copies the opener's choice to the box without
    // running the handler that writes it back.
    m_deleteFirst->SetValue(m_bDeleteFirst);
    // A one-way serial link reads nothing back: the board's capacity is not
    // known there, and the file is not held to it.
    const CBoardProtocol& p = m_frame.m_protocol;
    const bool capacityKnown = p.m_nLinkKind == LINK_NETWORK || p.m_nTransferMethod != METHOD_SIMPLEX;
    // Equal is already too large: with a known capacity of 1000 bytes, a file of 999 enables Send
    // and one of 1000 does not. A capacity left at 0 refuses every file, unless the link is one
    // that reads nothing back.
    const bool fits = !capacityKnown || m_nFileSize < m_nCapacity;
    m_send->Enable(fits);
    if (fits) m_send->SetFocus();
    m_device->Show(m_frame.m_protocol.m_nLinkKind == LINK_MULTIPLEXER);
    Layout();
}

// The one way out for every ending. A set `m_end` replaces both EndModal and Hide, so whoever sets
// it must close the dialog itself.
void CTransmitDlg::Finish(int code) {
    m_meter->Stop();
    if (m_end) m_end(code);
    else if (IsModal()) EndModal(code);
    else Hide();
}

// Runs the whole send before it returns, which is why the lambdas below may capture locals by
// reference. While it runs, events still reach this object, and `m_bSending` tells the other
// handlers so.
void CTransmitDlg::OnSend() {
    // A click that arrives through the pumped events must not start a second send inside the
    // first.
    if (m_bSending) return;
    m_send->Disable();
    // Close would end the dialog under the running send, so it is locked; Cancel stays enabled as
    // the way to interrupt.
    m_close->Disable();
    m_deleteFirst->Disable();
    m_bSending = true;
    m_meter->Start();
    // One container: the bar keeps a step for the end; chunks count blocks.
    const TransferProgress progress = m_meter->Progress(m_nMode == 2 ? 0 : 1);
    CBoardProtocol& p = m_frame.m_protocol;
    auto onTarget = [&](const Target& t) {
        // The previous board's result stopped the clock, so each new board has to start it again;
        // the seconds add up over all targets.
        m_meter->Resume();
        CTransferMeter::ShowDevice(m_device, p, t);
    };
    // Each board's answer as it comes, with the clock stopped; silence gets
    // the failure box below.
    auto onResult = [&](const Target& t, int result) {
        m_meter->Stop();
        // Filled before the box opens, so the user reads the result over a full bar; after any
        // other result the bar stays where the transfer ended.
        if (result == TARGET_CONFIRMED || result == TARGET_UNCONFIRMED) m_meter->Fill();
        ShowTransmitResult(p, t, result);
    };
    SendReport r;
    if (m_nMode == 2) {
        ChunkSendOptions o;
        o.containerPath = m_strContainerPath;
        o.chunkFolder = m_strChunkFolder;
        o.chunks = m_chunks;
        o.totalSize = m_nTotalSize;
        o.compiled = m_compiled;
        o.deleteFirst = m_bDeleteFirst;
        o.progress = progress;
        o.onTarget = onTarget;
        o.onResult = onResult;
        r = SendChunkedContainer(m_frame, o);
    } else {
        // Every mode other than 2 lands here, not just 0.
        SingleSendOptions o;
        o.packPath = m_strPackPath;
        o.compiled = m_compiled;
        o.packedTwice = m_bPackedTwice;
        o.deleteFirst = m_bDeleteFirst;
        o.progress = progress;
        o.onTarget = onTarget;
        o.onResult = onResult;
        r = SendSingleContainer(m_frame, o);
    }
    m_meter->Stop();
    // Cleared before any ending below: from here on OnCancel finishes the dialog itself instead of
    // signalling a send that is over.
    m_bSending = false;
    // Stored before Finish, since the opener may read it as soon as the dialog ends.
    m_lastOutcome = r.outcome;
    m_deleteFirst->Enable();
    switch (r.outcome) {
    case SendOutcome::Cancelled: Finish(wxID_CANCEL); return;
    case SendOutcome::InitFailed:
    case SendOutcome::NotConnected:
        // The board may answer another try: the dialog stays.
        m_send->Enable();
        m_close->Enable();
        return;
    case SendOutcome::Success: Finish(wxID_OK); return;
    case SendOutcome::Refused: Finish(wxID_CANCEL); return;  // each refusal had its box
    // The remaining outcomes get one box here and then end as Cancel does, so the opener tells
    // them apart by `m_lastOutcome`, not by the return code.
    default:
        Ui().ShowMessage(TransmitFailureText(r), LoadResString(IDS_TRANSMIT_RESULT), MsgIcon::Error);
        Finish(wxID_CANCEL);
        return;
    }
}

void CTransmitDlg::OnCancel() {
    if (m_bSending) {
        // The running send sees the cancel at its next wait and ends the
        // dialog itself, quietly.
        m_meter->Stop();
        // Dropping the busy flag is the whole cancel signal. Finish is not called here because
        // OnSend is still on the stack; it gets the Cancelled outcome and calls Finish once the
        // send has unwound.
        m_frame.m_protocol.SetBusy(false);
        return;
    }
    Finish(wxID_CANCEL);
}

} // namespace orvix
