#include "wx_ui_services.h"

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/msgdlg.h>
#include <wx/progdlg.h>
#include <wx/thread.h>

namespace orvix {
namespace {

wxString W(const std::string& utf8) { return wxString::FromUTF8(utf8.data(), utf8.size()); }

class WxProgress final : public IProgress {
public:
    explicit WxProgress(const std::string& title)
        : m_dialog(W(title), wxString(' ', 60), 100, nullptr,
                   wxPD_CAN_ABORT | wxPD_APP_MODAL | wxPD_SMOOTH | wxPD_ELAPSED_TIME) {}

    void SetRange(long lower, long upper, long step) override {
        m_lower = lower;
        m_upper = upper > lower ? upper : lower + 1;
        m_step = step;
        m_pos = lower;
        m_dialog.SetRange(static_cast<int>(m_upper - m_lower));
        Update();
    }
    void SetText(const std::string& text) override {
        m_text = W(text);
        Update();
    }
    void StepIt() override {
        m_pos += m_step;
        if (m_pos > m_upper) m_pos = m_upper;
        Update();
    }
    bool PeekAndPump() override {
        Update();
        return !m_cancelled;
    }
    bool IsCancelled() const override { return m_cancelled; }

private:
    void Update() {
        if (m_cancelled) return;
        // The dialog ends itself at its maximum; stay one short of it.
        int value = static_cast<int>(m_pos - m_lower);
        if (value >= m_dialog.GetRange()) value = m_dialog.GetRange() - 1;
        if (value < 0) value = 0;
        bool go = m_text.empty() ? m_dialog.Update(value) : m_dialog.Update(value, m_text);
        m_text.clear();
        if (!go) m_cancelled = true;
    }

    wxProgressDialog m_dialog;
    long m_lower = 0, m_upper = 100, m_step = 1, m_pos = 0;
    wxString m_text;
    bool m_cancelled = false;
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
        wxTheApp->CallAfter([=] { wxMessageBox(W(text), W(caption), style, nullptr); });
        return;
    }
    wxMessageBox(W(text), W(caption), style, nullptr);
}

bool WxUiServices::AskYesNo(const std::string& text, const std::string& caption) {
    if (!wxIsMainThread()) return false;
    return wxMessageBox(W(text), W(caption), wxYES_NO | wxICON_QUESTION | wxCENTRE, nullptr) == wxYES;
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
