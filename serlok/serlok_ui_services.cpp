/*
 * Shows messages and questions through ShowMessageBox and keeps events moving during long work.
 * Each service checks for the main thread where it matters: a message from another thread is
 * queued, a question is answered no, and a pump does nothing. Progress requests get an object that
 * shows nothing but still pumps.
 */
#include "serlok/serlok_ui_services.h"

#include "orvix/controls/message_box/message_box.h"
#include "serlok/wx_text.h"

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/msgdlg.h>
#include <wx/thread.h>

namespace orvix::serlok {

namespace {
// Serlok has no progress window of its own: its transfers show progress in
// their dialogs. A request for one gets a silent progress that never cancels.
class QuietProgress final : public IProgress {
public:
    void SetRange(long, long, long) override {}
    void SetText(const std::string&) override {}
    void StepIt() override {}
    // Handles waiting events although nothing is drawn, so a long operation that calls it keeps
    // the windows responding.
    bool PeekAndPump() override {
        Ui().PumpMessages();
        return true;
    }
    bool IsCancelled() const override { return false; }
};
} // namespace

void SerlokUiServices::ShowMessage(const std::string& text, const std::string& caption, MsgIcon icon) {
    long style = wxOK | wxCENTRE;
    switch (icon) {
    case MsgIcon::Information: style |= wxICON_INFORMATION; break;
    case MsgIcon::Error: style |= wxICON_ERROR; break;
    case MsgIcon::Warning: style |= wxICON_WARNING; break;
    case MsgIcon::Question: style |= wxICON_QUESTION; break;
    case MsgIcon::None: style |= wxICON_NONE; break;
    }
    if (!wxIsMainThread()) {
        // The lambda holds copies of both texts, because the caller's strings may be gone when the
        // main thread shows the box. The calling thread goes on without waiting for it.
        wxTheApp->CallAfter([=] { ShowMessageBox(W(text), W(caption), style, nullptr); });
        return;
    }
    ShowMessageBox(W(text), W(caption), style, nullptr);
}

// No is the default button, and anything but a clear yes counts as no.
bool SerlokUiServices::AskYesNo(const std::string& text, const std::string& caption) {
    if (!wxIsMainThread()) return false;
    return ShowMessageBox(W(text), W(caption), wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION | wxCENTRE, nullptr) == wxYES;
}

std::unique_ptr<IProgress> SerlokUiServices::BeginProgress(const std::string&) {
    return std::make_unique<QuietProgress>();
}

// Handlers run inside this call, so a caller's state may have changed when it returns. Without a
// running event loop, only the events already queued for the application are handled.
void SerlokUiServices::PumpMessages() {
    if (!wxIsMainThread()) return;
    if (wxEventLoopBase* loop = wxEventLoopBase::GetActive()) loop->YieldFor(wxEVT_CATEGORY_ALL);
    else if (wxTheApp) wxTheApp->ProcessPendingEvents();
}

} // namespace orvix::serlok
