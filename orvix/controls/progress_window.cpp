#include "progress_window.h"

#include "modal_grab.h"
#include "orvix/model/control_rules.h"
#include "platform/resources.h"

#include <algorithm>
#include <gtk/gtk.h>
#include <cstdint>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/control.h>
#include <wx/dcclient.h>
#include <wx/evtloop.h>
#include <wx/gauge.h>
#include <wx/settings.h>
#include <wx/stattext.h>
#include <wx/utils.h>

namespace orvix {

namespace {
wxString W(const std::string& utf8) { return wxString::FromUTF8(utf8.data(), utf8.size()); }
constexpr int kWidth = 390;
constexpr int kMargin = 10;
} // namespace

// Esc typed into any window of the program while the window pumps.
class CProgressWindow::EscFilter : public wxEventFilter {
public:
    explicit EscFilter(CProgressWindow* owner) : m_owner(owner) { wxEvtHandler::AddFilter(this); }
    ~EscFilter() override { wxEvtHandler::RemoveFilter(this); }
    int FilterEvent(wxEvent& event) override {
        const wxEventType t = event.GetEventType();
        if ((t == wxEVT_CHAR_HOOK || t == wxEVT_CHAR || t == wxEVT_KEY_DOWN) &&
            m_owner->FilterEsc(static_cast<wxKeyEvent&>(event).GetKeyCode()))
            return Event_Processed;
        return Event_Skip;
    }

private:
    CProgressWindow* m_owner;
};

namespace {
constexpr unsigned IDS_PROGRESS_CANCEL = 61989;
wxWindow* g_keepEnabled = nullptr;
bool g_takeKeyboard = false;
} // namespace

CProgressKeepEnabled::CProgressKeepEnabled(wxWindow* window, bool takeKeyboard)
    : m_previous(g_keepEnabled), m_previousTakes(g_takeKeyboard) {
    g_keepEnabled = window;
    g_takeKeyboard = takeKeyboard;
}
CProgressKeepEnabled::~CProgressKeepEnabled() {
    g_keepEnabled = m_previous;
    g_takeKeyboard = m_previousTakes;
}
wxWindow* CProgressKeepEnabled::Current() { return g_keepEnabled; }
bool CProgressKeepEnabled::TakesKeyboard() { return g_takeKeyboard; }

CProgressWindow::CProgressWindow(wxWindow* parent, const std::string& title, bool smooth)
    : m_strTitle(title), m_strCaption(title), m_displayTimer(this), m_keepEnabled(CProgressKeepEnabled::Current()),
      m_bTakeKeyboard(m_keepEnabled && CProgressKeepEnabled::TakesKeyboard()) {
    if (!parent) parent = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    // A caption without close box or system menu; kept above the program's
    // windows.
    const long style = wxCAPTION | wxSTAY_ON_TOP | wxFRAME_NO_TASKBAR | (parent ? wxFRAME_FLOAT_ON_PARENT : 0);
    if (!Create(parent, wxID_ANY, W(title), wxDefaultPosition, wxSize(kWidth, 130), style)) return;
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    SetCursor(wxCursor(wxCURSOR_ARROWWAIT));
    m_wndText = new wxStaticText(this, IDC_TEXT, wxString(), wxPoint(0, 0), wxSize(10, 10),
                                 wxST_NO_AUTORESIZE | wxALIGN_LEFT);
    m_wndProgress = new wxGauge(this, IDC_PROGRESS, 100, wxPoint(0, 0), wxSize(10, 10),
                                wxGA_HORIZONTAL | (smooth ? wxGA_SMOOTH : 0));
    m_strCancel = LoadResString(IDS_PROGRESS_CANCEL);
    if (m_strCancel.empty()) m_strCancel = " &Cancel ";  // no table loaded
    m_wndCancel = new wxButton(this, IDC_CANCEL, W(m_strCancel), wxPoint(0, 0), wxSize(10, 10));
    const wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    m_wndText->SetFont(font);
    m_wndCancel->SetFont(font);
    m_wndCancel->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCancel(); });
    // A close asked of the window manager (a pager, a task list, Alt+F4)
    // is the user's Cancel; the window itself goes with its operation. The
    // toolkit passes a close on to a plain frame only while no modal dialog
    // is up; this window also waits for a dialog's own exchange, so it
    // takes closes as a dialog does.
    SetExtraStyle(GetExtraStyle() | wxTOPLEVEL_EX_DIALOG);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) {
        if (!e.CanVeto()) return e.Skip();
        e.Veto();
        OnCancel();
    });
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { m_bPaintInPump = ShowValues() || m_bPaintInPump; },
         m_displayTimer.GetId());
    m_bCreated = true;
    LayOutLines(m_nTextLines, kWidth);
    if (m_keepEnabled) {
        // Over the dialog it waits for; in a window group of its own, so the
        // dialog's modal grab does not swallow the clicks on its Cancel.
        const wxRect over = m_keepEnabled->GetScreenRect();
        const wxSize size = GetSize();
        Move(over.x + (over.width - size.x) / 2, over.y + (over.height - size.y) / 2);
        GtkWindowGroup* group = gtk_window_group_new();
        gtk_window_group_add_window(group, GTK_WINDOW(GetHandle()));
        g_object_unref(group);
    } else if (parent) {
        CentreOnParent();
    } else {
        Centre();
    }
    m_escFilter = std::make_unique<EscFilter>(this);
    ShowProgress();
}

CProgressWindow::~CProgressWindow() {
    m_displayTimer.Stop();
    m_escFilter.reset();
    if (m_disabler) {
        m_disabler.reset();
        RestoreModalGrabs();
    }
}

void CProgressWindow::LayOutLines(int lines, int width) {
    wxClientDC dc(m_wndText);
    dc.SetFont(m_wndText->GetFont());
    wxString ms = "M";
    for (int i = 1; i < lines; ++i) ms += "\nM";
    const int textHeight = dc.GetMultiLineTextExtent(ms).y;
    // The access key's mark is not drawn.
    const wxSize label = dc.GetTextExtent(wxControl::RemoveMnemonics(W(m_strCancel)) + "  ");
    const int ex = wxSystemSettings::GetMetric(wxSYS_EDGE_X, this) > 0 ? wxSystemSettings::GetMetric(wxSYS_EDGE_X, this) : 2;
    const int ey = wxSystemSettings::GetMetric(wxSYS_EDGE_Y, this) > 0 ? wxSystemSettings::GetMetric(wxSYS_EDGE_Y, this) : 2;
    const wxRect text(kMargin, kMargin, width, textHeight);
    wxSize button(label.x + 4 * ex, label.y + 3 * ey);
    button.IncTo(m_wndCancel->GetBestSize());
    const wxRect cancel(text.GetRight() + 1 - button.x, text.GetBottom() + 1 + kMargin, button.x, button.y);
    const wxRect bar(text.x, cancel.y + ey, cancel.x - kMargin - text.x, cancel.height - 2 * ey);
    SetClientSize(width + 2 * kMargin, textHeight + button.y + 3 * kMargin);
    m_wndText->SetSize(text);
    m_wndCancel->SetSize(cancel);
    m_wndProgress->SetSize(bar);
    m_nBarWidth = m_wndProgress->GetClientSize().x;
}

void CProgressWindow::SetRange(int lower, int upper, int step) {
    if (!m_bCreated) return;
    m_nLower = lower;
    m_nUpper = upper;
    m_nStep = step;
    // The bar counts from 0; an empty or reversed range shows empty.
    m_nBarRange = upper > lower ? upper - lower : 1;
    m_wndProgress->SetRange(m_nBarRange);
}

int CProgressWindow::SetPos(int position) {
    if (!m_bCreated) return m_nPos;
    ShowProgress();
    const int before = m_nPos;
    m_nPos = position;
    const int percent = ProgressPercent(position, m_nLower, m_nUpper);
    if (percent != m_nPercent) {
        m_nPercent = percent;
        m_strCaption = ProgressCaption(m_strTitle, percent);
        m_bCaptionDirty = true;
    }
    const int range = m_nBarRange;
    long long value = static_cast<long long>(position) - m_nLower;
    if (value < 0) value = 0;
    if (value > range) value = range;
    // The bar is redrawn only when its filled width moves by a pixel: a
    // long run of small steps costs no repaint per step.
    const int width = std::max(m_nBarWidth, 1);
    const int pixel = static_cast<int>(value * width / std::max(range, 1));
    if (pixel != m_nBarPixel || value == range || value == 0) {
        m_nBarPixel = pixel;
        if (m_nBarValue != static_cast<int>(value) || value == range || value == 0) {
            m_nBarValue = static_cast<int>(value);
            m_bBarDirty = true;
        }
    }
    ScheduleDisplay();
    return before;
}

int CProgressWindow::StepIt() {
    if (!m_bCreated) return m_nPos;
    // Saturating: a long run of steps never wraps the position.
    const long long next = static_cast<long long>(m_nPos) + m_nStep;
    return SetPos(next > INT32_MAX ? INT32_MAX : next < INT32_MIN ? INT32_MIN : static_cast<int>(next));
}

void CProgressWindow::SetText(const std::string& text) {
    if (!m_bCreated) return;
    std::string clipped = ClipUtf8(text, kProgressTextMax);
    if (clipped == m_strText) return;
    m_strText = std::move(clipped);
    m_bTextDirty = true;
    ScheduleDisplay();
}

std::string CProgressWindow::GetText() const { return m_strText; }

void CProgressWindow::ScheduleDisplay() {
    // A step only records its values: the timer shows the last ones, at
    // most once per paint cycle, when the operation next pumps.
    if (!m_bTextDirty && !m_bCaptionDirty && !m_bBarDirty) return;
    if (m_displayTimer.IsRunning()) return;
    const auto since = std::chrono::steady_clock::now() - m_lastDisplay;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(PaintCycle() - since).count();
    m_displayTimer.StartOnce(static_cast<int>(std::max<long long>(left, 1)));
}

std::chrono::milliseconds CProgressWindow::PaintCycle() const {
    const auto stretched = std::chrono::duration_cast<std::chrono::milliseconds>(m_paintCost * kPaintShare);
    return std::clamp(stretched, kPaintCycle, kLongestPaintCycle);
}

void CProgressWindow::FlushDisplay() { ShowValues(); }

bool CProgressWindow::ShowValues() {
    if (!m_bCreated) return false;
    m_displayTimer.Stop();
    m_lastDisplay = std::chrono::steady_clock::now();
    const bool changed = m_bCaptionDirty || m_bTextDirty || m_bBarDirty;
    if (m_bCaptionDirty) SetTitle(W(m_strCaption));
    // SetLabelText: no mnemonic, so "&" shows as itself; nothing is
    // formatted, so "%" too.
    if (m_bTextDirty) m_wndText->SetLabelText(W(m_strText));
    if (m_bBarDirty) m_wndProgress->SetValue(std::clamp(m_nBarValue, 0, m_wndProgress->GetRange()));
    m_bCaptionDirty = m_bTextDirty = m_bBarDirty = false;
    return changed;
}

void CProgressWindow::ShowProgress() {
    if (!m_bCreated || IsShown()) return;
    if (m_bTakeKeyboard || !m_keepEnabled) {
        // Every other window is disabled and takes no key (or the dialog it
        // waits for has nothing left to hold the keyboard): the window takes
        // the keyboard, so that Escape reaches it and cancels.
        Show();
        Raise();
        m_wndCancel->SetFocus();
    } else {
        ShowWithoutActivating();
    }
    // Every other top-level window waits for the operation.
    if (!m_disabler) m_disabler = std::make_unique<wxWindowDisabler>(this, m_keepEnabled.get());
    Refresh();
    Update();
}

void CProgressWindow::HideProgress() {
    if (!m_bCreated) return;
    m_displayTimer.Stop();
    if (m_disabler) {
        m_disabler.reset();
        // A modal dialog under the window is modal again.
        RestoreModalGrabs();
    }
    if (IsShown()) Hide();
}

bool CProgressWindow::FilterEsc(int keyCode) {
    // A hidden window (put aside for a box, or done and waiting to be
    // destroyed) cancels nothing: the Escape is the box's or the next
    // window's.
    if (!m_bEscCancels || m_bCancelled || !IsShown() || keyCode != WXK_ESCAPE) return false;
    OnCancel();
    return true;
}

void CProgressWindow::PeekAndPump(bool cancelOnEsc) {
    if (m_bPumping || m_bCancelled) return;
    m_bEscCancels = cancelOnEsc;
    // The queue is looked at once per pump cycle: a look asks the toolkit
    // and the system, which costs more than a short unit of work, and a
    // click or key waits at most a cycle.
    const auto now = std::chrono::steady_clock::now();
    if (now < m_nextPump) return;
    m_nextPump = now + kPumpCycle;
    m_bPumping = true;
    m_bPaintInPump = false;
    if (wxTheApp) {
        wxTheApp->ProcessPendingEvents();
        if (wxEventLoopBase* loop = wxEventLoopBase::GetActive()) {
            // One look at the queue when it is empty; the yield never nests.
            if (loop->Pending() && !loop->IsYielding()) loop->YieldFor(wxEVT_CATEGORY_ALL);
        } else {
            wxTheApp->Yield(true);
        }
    }
    if (m_bPaintInPump) {
        // The timer put new values on screen in this pump: the toolkit laid
        // out and painted them before the pump returned.
        const auto cost = std::chrono::steady_clock::now() - now;
        m_paintCost = m_paintCost == m_paintCost.zero() ? cost : (3 * m_paintCost + cost) / 4;
        m_bPaintInPump = false;
    }
    m_bPumping = false;
}

void CProgressWindow::OnCancel() {
    if (m_bCancelled) return;
    m_bCancelled = true;
    HideProgress();
    if (m_onCancel) m_onCancel();
    if (wxTheApp && wxTheApp->GetTopWindow()) wxTheApp->GetTopWindow()->Raise();
}

} // namespace orvix
