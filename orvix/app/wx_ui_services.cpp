#include "wx_ui_services.h"

#include "orvix/controls/message_box/message_box.h"
#include "orvix/controls/progress_window.h"

#include <vector>

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/weakref.h>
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
        // goes when the event loop is idle, and until then a Cancel of it
        // reaches no operation (the handler's owner is gone).
        m_window->m_onCancel = nullptr;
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

// A box of a command must be in front and take the keys: a progress window
// kept on top would cover it and leave the program looking frozen. While a
// box is up every shown progress window is put aside; the ones whose
// operation goes on past the box come back after it (a window the
// operation takes down right after its box never shows again).
class BoxInFront {
public:
    BoxInFront() {
        ++s_boxes;
        for (wxWindow* w : wxTopLevelWindows) {
            auto* progress = dynamic_cast<CProgressWindow*>(w);
            if (!progress || !progress->IsShown()) continue;
            progress->HideProgress();
            s_aside.emplace_back(progress);
        }
    }
    ~BoxInFront() {
        if (--s_boxes > 0 || s_aside.empty() || !wxTheApp) return;
        wxTheApp->CallAfter([] {
            if (s_boxes > 0) return;  // the next box takes them back
            std::vector<wxWeakRef<CProgressWindow>> aside;
            aside.swap(s_aside);
            for (const wxWeakRef<CProgressWindow>& p : aside)
                if (p && !p->IsCancelled() && wxTopLevelWindows.Find(p.get())) p->ShowProgress();
        });
    }
    BoxInFront(const BoxInFront&) = delete;
    BoxInFront& operator=(const BoxInFront&) = delete;

    // The window the box belongs to: the newest modal dialog, else the
    // window with the keyboard, else the main window.
    static wxWindow* Parent() {
        const auto usable = [](wxWindow* w) {
            return w && w->IsShown() && !w->IsBeingDeleted() && !dynamic_cast<CProgressWindow*>(w) &&
                   wxTopLevelWindows.Find(w);
        };
        for (auto node = wxTopLevelWindows.GetLast(); node; node = node->GetPrevious()) {
            auto* dialog = dynamic_cast<wxDialog*>(node->GetData());
            if (dialog && dialog->IsModal() && usable(dialog)) return dialog;
        }
        if (wxWindow* focus = wxWindow::FindFocus()) {
            wxWindow* top = wxGetTopLevelParent(focus);
            if (usable(top)) return top;
        }
        wxWindow* main = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
        return usable(main) ? main : nullptr;
    }

private:
    static inline int s_boxes = 0;
    static inline std::vector<wxWeakRef<CProgressWindow>> s_aside;
};

int Box(const std::string& text, const std::string& caption, long style) {
    BoxInFront front;
    return ShowMessageBox(W(text), W(caption), style, BoxInFront::Parent());
}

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
        wxTheApp->CallAfter([=] { Box(text, caption, style); });
        return;
    }
    Box(text, caption, style);
}

bool WxUiServices::AskYesNo(const std::string& text, const std::string& caption) {
    if (!wxIsMainThread()) return false;
    return Box(text, caption, wxYES_NO | wxICON_QUESTION | wxCENTRE) == wxYES;
}

bool WxUiServices::AskYesNoDefaultNo(const std::string& text, const std::string& caption) {
    if (!wxIsMainThread()) return false;
    return Box(text, caption, wxYES_NO | wxNO_DEFAULT | wxICON_WARNING | wxCENTRE) == wxYES;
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
