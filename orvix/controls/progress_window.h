// CProgressWindow: the small top-most window of a long operation on the
// user-interface thread: the caption carries the percentage done, a text of
// up to four lines, a bar and Cancel. The operation steps it once per unit
// of work and calls PeekAndPump, which dispatches the pending events and
// delivers Cancel (and Esc typed anywhere, when asked).
//
// A step only records its values. The caption, text and bar are put on
// screen by a timer, at most once per paint cycle (PaintCycle): an
// operation that steps thousands of times a second, changing the text at
// every step, pays for one repaint per cycle, and the last values are
// always shown. The cycle is kPaintCycle, stretched on a busy machine so
// that the repaints keep to their share of the operation's time.
// PeekAndPump looks at the queue at most once per pump cycle (kPumpCycle),
// so a short unit of work does not pay for a look each time.
//
// While it is shown every other top-level window is disabled, so no second
// command starts under the operation; Cancel, Esc and timers still work,
// and the windows are enabled again when it hides or goes, however the
// operation ends. The window then takes the keyboard itself: a disabled
// window takes no key, so Esc would reach nothing. A dialog that waits for
// its own operation can stay enabled (CProgressKeepEnabled), so its Cancel
// and close box keep working, and keeps the keyboard.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <wx/minifram.h>
#include <wx/timer.h>
#include <wx/weakref.h>
#include <wx/window.h>

class wxButton;
class wxGauge;
class wxStaticText;
class wxWindowDisabler;

namespace orvix {

// While one lives, the progress windows that come up leave `window` enabled
// and take their clicks past its modal grab: a dialog whose exchange they
// wait for keeps its Cancel, its close box and Escape, which end it. The
// dialog disables its other controls itself. A dialog left without a
// control that can hold the keyboard gives it to the progress window
// (`takeKeyboard`), whose Cancel then takes Escape.
class CProgressKeepEnabled {
public:
    explicit CProgressKeepEnabled(wxWindow* window, bool takeKeyboard = false);
    ~CProgressKeepEnabled();
    CProgressKeepEnabled(const CProgressKeepEnabled&) = delete;
    CProgressKeepEnabled& operator=(const CProgressKeepEnabled&) = delete;
    static wxWindow* Current();
    static bool TakesKeyboard();

private:
    wxWindow* m_previous;
    bool m_previousTakes;
};

class CProgressWindow : public wxMiniFrame {
public:
    enum { IDC_CANCEL = 10, IDC_TEXT = 11, IDC_PROGRESS = 12 };

    // Creates and shows the window at once (centred on `parent`, or on the
    // program's top window when none is given; activated unless a dialog
    // kept enabled holds the keyboard).
    CProgressWindow(wxWindow* parent, const std::string& title, bool smooth = true);
    ~CProgressWindow() override;

    bool IsCreated() const { return m_bCreated; }
    void SetRange(int lower, int upper, int step);
    // The bar's previous position.
    int SetPos(int position);
    int StepIt();
    // At most 511 characters, shown as they are ("&" and "%" too).
    void SetText(const std::string& text);
    void ShowProgress();
    void HideProgress();
    // Dispatches the pending events; Esc cancels when `cancelOnEsc`. A call
    // made while one runs (from a handler it dispatched) does nothing.
    void PeekAndPump(bool cancelOnEsc = true);
    bool IsCancelled() const { return m_bCancelled; }
    // Runs when the user cancels, before the operation sees the flag (the
    // link clears its exchange-active flag here, which ends a waiting read).
    std::function<void()> m_onCancel;

    void OnCancel();
    int GetPercent() const { return m_nPercent; }
    // Puts the values set so far on screen now.
    void FlushDisplay();
    const std::string& GetTitleText() const { return m_strTitle; }
    std::string GetText() const;
    wxGauge* GetBar() const { return m_wndProgress; }

    // Least time between two updates of what is on screen. A repaint of
    // the window costs a few milliseconds of the operation's time (the
    // theme's bar, the caption, the text laid out again, and the waits for
    // the X server on a busy machine), so five a second keep it near 2 %
    // of an operation that steps continuously; faster would not be read.
    static constexpr std::chrono::milliseconds kPaintCycle{200};
    // A repaint waits for the X server, which answers late on a busy
    // machine: the cycle then grows to kPaintShare times what the last
    // repaints cost, so that they take no more than 1/kPaintShare (2 %) of
    // the operation's time, up to kLongestPaintCycle.
    static constexpr int kPaintShare = 50;
    static constexpr std::chrono::milliseconds kLongestPaintCycle{1000};
    // Least time between two looks at the event queue (PeekAndPump).
    static constexpr std::chrono::milliseconds kPumpCycle{10};
    // The paint cycle now.
    std::chrono::milliseconds PaintCycle() const;

private:
    void LayOutLines(int lines, int width);
    bool FilterEsc(int keyCode);
    // Shows the values now when a paint cycle has passed since the last
    // update, or else once it has.
    void ScheduleDisplay();
    // Puts the values on screen; false when none had changed.
    bool ShowValues();

    bool m_bCreated = false;
    bool m_bCancelled = false;
    int m_nPos = 0;
    int m_nPercent = 0;
    int m_nStep = 1;
    int m_nUpper = 100;
    int m_nLower = 0;
    int m_nTextLines = 4;
    int m_nBarPixel = -1;
    int m_nBarRange = 100;  // the bar's range, as given to it
    int m_nBarWidth = 1;    // its width in pixels, from the layout
    bool m_bPumping = false;
    bool m_bEscCancels = true;  // from the start: a wait before the first pump is cancelled too
    wxStaticText* m_wndText = nullptr;
    wxGauge* m_wndProgress = nullptr;
    wxButton* m_wndCancel = nullptr;
    std::string m_strTitle;
    // What is to be shown, and whether it differs from the screen.
    std::string m_strText;
    std::string m_strCaption;
    int m_nBarValue = 0;
    bool m_bTextDirty = false, m_bCaptionDirty = false, m_bBarDirty = false;
    std::chrono::steady_clock::time_point m_lastDisplay{};
    wxTimer m_displayTimer;
    // What a repaint costs the pump in which the timer made it, smoothed;
    // and whether the timer has made one in the pump under way.
    std::chrono::steady_clock::duration m_paintCost{};
    bool m_bPaintInPump = false;
    std::chrono::steady_clock::time_point m_nextPump{};
    std::string m_strCancel;  // the language table's Cancel
    std::unique_ptr<wxWindowDisabler> m_disabler;
    wxWeakRef<wxWindow> m_keepEnabled;  // the dialog left enabled, if any
    bool m_bTakeKeyboard = false;
    class EscFilter;
    std::unique_ptr<EscFilter> m_escFilter;
};

} // namespace orvix
