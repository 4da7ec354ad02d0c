#include "wx_ui_services.h"

#include "orvix/controls/message_box/message_box.h"
#include "orvix/controls/progress_window.h"

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/msgdlg.h>
#include <wx/thread.h>

namespace orvix {
namespace {

wxString W(const std::string& utf8) { return wxString::FromUTF8(utf8.data(), utf8.size()); }

// The program's progress window behind the core's progress interface.
class WxProgress final : public IProgress {
public:
    explicit WxProgress(const std::string& title)
        : m_window(new CProgressWindow(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, title, true)) {}
    ~WxProgress() override {
        // The other windows are enabled again at once; the window itself
        // goes when the event loop is idle.
        m_window->HideProgress();
        m_window->Destroy();
    }
    void SetRange(long lower, long upper, long step) override {
        m_window->SetRange(static_cast<int>(lower), static_cast<int>(upper), static_cast<int>(step));
    }
    void SetText(const std::string& text) override { m_window->SetText(text); }
    void StepIt() override { m_window->StepIt(); }
    bool PeekAndPump() override {
        m_window->PeekAndPump(true);
        return !m_window->IsCancelled();
    }
    bool IsCancelled() const override { return m_window->IsCancelled(); }
    void SetCancelHandler(std::function<void()> handler) override { m_window->m_onCancel = std::move(handler); }

private:
    CProgressWindow* m_window;
};

} // namespace

void WxUiServices::ShowMessage(const std::string& text, const std::string& caption, MsgIcon icon) {
    long style = wxOK | wxCENTRE;
    switch (icon) {
    case MsgIcon::Information: style |= wxICON_INFORMATION; break;
    case MsgIcon::Error: style |= wxICON_ERROR; break;
    case MsgIcon::Warning: style |= wxICON_WARNING; break;
    case MsgIcon::Question: style |= wxICON_QUESTION; break;
    case MsgIcon::None: style |= wxICON_NONE; break;
    }
    if (!wxIsMainThread()) {
        // A worker never waits for the user-interface thread.
        wxTheApp->CallAfter([=] { ShowMessageBox(W(text), W(caption), style, nullptr); });
        return;
    }
    ShowMessageBox(W(text), W(caption), style, nullptr);
}

bool WxUiServices::AskYesNo(const std::string& text, const std::string& caption) {
    if (!wxIsMainThread()) return false;
    return ShowMessageBox(W(text), W(caption), wxYES_NO | wxICON_QUESTION | wxCENTRE, nullptr) == wxYES;
}

bool WxUiServices::AskYesNoDefaultNo(const std::string& text, const std::string& caption) {
    if (!wxIsMainThread()) return false;
    return ShowMessageBox(W(text), W(caption), wxYES_NO | wxNO_DEFAULT | wxICON_WARNING | wxCENTRE, nullptr) == wxYES;
}

std::unique_ptr<IProgress> WxUiServices::BeginProgress(const std::string& title) {
    return std::make_unique<WxProgress>(title);
}

void WxUiServices::PumpMessages() {
    if (!wxIsMainThread()) return;
    if (wxEventLoopBase* loop = wxEventLoopBase::GetActive()) loop->YieldFor(wxEVT_CATEGORY_ALL);
    else if (wxTheApp) wxTheApp->ProcessPendingEvents();
}

} // namespace orvix
