/*
 * Draws a button by hand and turns mouse, keyboard and focus events into clicks. The handlers
 * bound in Create change the mouse, hover and check flags and ask for a repaint. Paint then works
 * out the pressed, focused and disabled states and runs four virtual steps in order: background,
 * border, icon, caption. The mouse and the space key both end in Click, which toggles a check box
 * before it sends the event. RenderBitmap runs the same Paint into a bitmap.
 */
#include "icon_button.h"

#include <algorithm>
#include <wx/dcbuffer.h>
#include <wx/tooltip.h>
#include <wx/dcmemory.h>
#include <wx/renderer.h>
#include <wx/settings.h>

namespace orvix {

CIconButton::CIconButton(wxWindow* parent, wxWindowID id, const wxString& caption, Kind kind, const wxPoint& pos,
                         const wxSize& size) {
    Create(parent, id, caption, kind, pos, size);
}

bool CIconButton::Create(wxWindow* parent, wxWindowID id, const wxString& caption, Kind kind, const wxPoint& pos,
                         const wxSize& size) {
    m_bIsCheckBox = kind == CheckBox;
    m_bIsDefault = kind == DefaultButton;
    // wxAutoBufferedPaintDC in the paint handler requires this style; it also stops a separate
    // erase before each paint, which would flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    if (!wxControl::Create(parent, id, pos, size, wxBORDER_NONE | wxTAB_TRAVERSAL)) return false;
    SetLabel(caption);
    ResetColours(false);
    // Comes after SetLabel, because DoGetBestSize measures the caption to fill in a size left at
    // its default.
    SetInitialSize(size);
    Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
        wxAutoBufferedPaintDC dc(this);
        Paint(dc);
    });
    Bind(wxEVT_ENTER_WINDOW, [this](wxMouseEvent& e) {
        e.Skip();
        if (!m_bHover && IsEnabled()) {
            m_bHover = true;
            Refresh(false);
        }
    });
    Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent& e) { e.Skip(); EndHover(); });
    Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) { e.Skip(); EndHover(); });
    Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& e) { e.Skip(); Refresh(false); });
    // wxWidgets demands this handler from a window that captures the mouse. The press is dropped
    // without a click.
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { m_bMouseDown = false; EndHover(); });
    Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent&) {
        m_bMouseDown = true;
        SetFocus();
        // With the capture the release arrives here even when the mouse has left the button. The
        // test is needed because a window must not capture twice.
        if (!HasCapture()) CaptureMouse();
        Refresh(false);
    });
    // A double-click counts as a second press.
    Bind(wxEVT_LEFT_DCLICK, [this](wxMouseEvent&) {
        m_bMouseDown = true;
        if (!HasCapture()) CaptureMouse();
        Refresh(false);
    });
    Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& e) {
        if (HasCapture()) ReleaseMouse();
        const bool was = m_bMouseDown;
        m_bMouseDown = false;
        Refresh(false);
        // A click needs the press and the release both inside the button, so dragging off cancels
        // it. It comes last, with the capture released and the flags settled, since the handler it
        // runs may open a dialog.
        if (was && GetClientRect().Contains(e.GetPosition())) Click();
    });
    Bind(wxEVT_SYS_COLOUR_CHANGED, [this](wxSysColourChangedEvent& e) { e.Skip(); ResetColours(true); });
    Bind(wxEVT_KEY_UP, [this](wxKeyEvent& e) {
        // Acting on the release means that a held key, which repeats its key-down, clicks only
        // once.
        if (e.GetKeyCode() == WXK_SPACE) Click();
        else e.Skip();
    });
    return true;
}

wxSize CIconButton::DoGetBestSize() const {
    wxClientDC dc(const_cast<CIconButton*>(this));
    dc.SetFont(GetFont());
    wxSize text = GetLabel().empty() ? wxSize(0, 0) : dc.GetMultiLineTextExtent(GetLabel());
    // A 50x13 caption with a 16x16 icon gives 50 + 16 + 22 = 88 wide and 16 + 10 = 26 high. With
    // neither, the minimum of 24x24 below applies.
    int w = text.x + 16 + (m_icon.IsOk() ? m_icon.GetWidth() + 6 : 0);
    int h = std::max(text.y, m_icon.IsOk() ? m_icon.GetHeight() : 0) + 10;
    return wxSize(std::max(w, 24), std::max(h, 24));
}

void CIconButton::SetIconHandle(const wxBitmap& icon) {
    m_icon = icon.IsOk() ? icon : wxBitmap();
    Refresh(false);
}

void CIconButton::SetTipText(const wxString& text, bool activate) {
    if (text.empty()) return;
    SetToolTip(text);
    if (wxToolTip* tip = GetToolTip()) tip->Enable(activate);
}

// Sends no event, unlike Click, so code can set the state without running the handlers meant for
// the user's clicks.
void CIconButton::SetChecked(bool checked, bool redraw) {
    if (!m_bIsCheckBox) return;
    m_bChecked = checked;
    if (redraw) Refresh(false);
}

void CIconButton::ResetColours(bool redraw) {
    // All three states get the same colours here. A system colour change runs this again and
    // overwrites any colours set in the meantime.
    m_activeBack = m_focusBack = m_normalBack = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
    m_activeText = m_focusText = m_normalText = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT);
    if (redraw) Refresh(false);
}

void CIconButton::Click() {
    if (!IsEnabled()) return;
    SetFocus();
    if (m_bIsCheckBox) {
        // Toggled before the event goes out, so a handler that calls IsChecked sees the new state.
        m_bChecked = !m_bChecked;
        Refresh(false);
    }
    wxCommandEvent event(m_bIsCheckBox ? wxEVT_CHECKBOX : wxEVT_BUTTON, GetId());
    event.SetEventObject(this);
    event.SetInt(m_bChecked ? 1 : 0);
    ProcessWindowEvent(event);
}

bool CIconButton::Enable(bool enable) {
    // Read before disabling, because a disabled window may already have lost the focus.
    const bool hadFocus = !enable && HasFocus();
    if (!wxControl::Enable(enable)) return false;
    if (!enable) {
        // The focus goes on to the next control in the tab order.
        if (hadFocus) Navigate(wxNavigationKeyEvent::IsForward);
        EndHover();
    }
    Refresh(false);
    return true;
}

void CIconButton::EndHover() {
    if (!m_bHover) return;
    m_bHover = false;
    Refresh(false);
}

void CIconButton::PaintBackground(wxDC& dc, const wxRect& rect) {
    // Hovered or pressed wins over focused, and focused over normal; PaintCaption picks its text
    // colour in the same order.
    const wxColour& back = (m_bHover || m_bPressed) ? m_activeBack : m_bFocused ? m_focusBack : m_normalBack;
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(back));
    dc.DrawRectangle(rect);
}

void CIconButton::PaintBorder(wxDC& dc, const wxRect& rect) {
    if (!m_bFlatBorder || (!m_bPressed && !m_bHover)) return;
    const wxColour light = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT);
    const wxColour dark = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW);
    // Light on the top and left looks raised; swapping the two colours when pressed makes the
    // button look sunken.
    const wxColour& topLeft = m_bPressed ? dark : light;
    const wxColour& bottomRight = m_bPressed ? light : dark;
    dc.SetPen(wxPen(topLeft));
    dc.DrawLine(rect.GetLeft(), rect.GetBottom(), rect.GetLeft(), rect.GetTop());
    dc.DrawLine(rect.GetLeft(), rect.GetTop(), rect.GetRight(), rect.GetTop());
    dc.SetPen(wxPen(bottomRight));
    dc.DrawLine(rect.GetRight(), rect.GetTop(), rect.GetRight(), rect.GetBottom());
    // DrawLine leaves out its end point, so the line runs one pixel past the left edge to fill the
    // corner.
    dc.DrawLine(rect.GetRight(), rect.GetBottom(), rect.GetLeft() - 1, rect.GetBottom());
}

void CIconButton::PaintIcon(wxDC& dc, bool hasCaption, const wxRect& item, const wxRect&, bool pressed,
                            bool disabled) {
    if (!m_icon.IsOk()) return;
    // Beside a caption the icon sits 3 pixels from the left; alone it is centred, so a 16-pixel
    // icon in a 100-pixel button starts at 42.
    int x = hasCaption ? item.x + 3 : item.x + (item.width - m_icon.GetWidth()) / 2;
    int y = item.y + (item.height - m_icon.GetHeight()) / 2;
    // A check box does not shift, since being checked counts as pressed and would leave its
    // picture off centre.
    if (pressed && !m_bIsCheckBox) {
        ++x;
        ++y;
    }
    dc.DrawBitmap(disabled ? m_icon.ConvertToDisabled() : m_icon, x, y, true);
}

void CIconButton::PaintCaption(wxDC& dc, const wxString& caption, const wxRect&, const wxRect& captionRect,
                               bool pressed, bool disabled) {
    wxRect r = captionRect;
    if (pressed && !m_bIsCheckBox) r.Offset(1, 1);
    dc.SetFont(GetFont());
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    if (disabled) {
        // Engraved: highlight one pixel right and down, shadow in place.
        dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT));
        dc.DrawLabel(caption, wxRect(r.x + 1, r.y + 1, r.width, r.height), wxALIGN_CENTRE);
        dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW));
        dc.DrawLabel(caption, r, wxALIGN_CENTRE);
        return;
    }
    dc.SetTextForeground((m_bHover || m_bPressed) ? m_activeText : m_bFocused ? m_focusText : m_normalText);
    dc.DrawLabel(caption, r, wxALIGN_CENTRE);
}

void CIconButton::Paint(wxDC& dc) {
    // A checked check box counts as pressed, so it stays sunken after the mouse is released.
    m_bPressed = m_bMouseDown || (m_bIsCheckBox && m_bChecked);
    m_bFocused = HasFocus();
    m_bDisabled = !IsEnabled();
    const wxRect item(GetClientSize());
    wxRect captionRect = item;
    const wxString caption = GetLabel();
    if (m_icon.IsOk() && !caption.empty()) {
        // The caption is centred in what the icon leaves: a 16-pixel icon takes 22, so 78 of 100
        // pixels remain.
        const int left = 3 + m_icon.GetWidth() + 3;
        captionRect.x += left;
        captionRect.width -= left;
    }
    PaintBackground(dc, item);
    PaintBorder(dc, item);
    PaintIcon(dc, !caption.empty(), item, captionRect, m_bPressed, m_bDisabled);
    if (!caption.empty()) PaintCaption(dc, caption, item, captionRect, m_bPressed, m_bDisabled);
}

wxBitmap CIconButton::RenderBitmap() {
    const wxSize size = GetClientSize();
    // A bitmap cannot have a zero side, so a button with no client area still gives one of 1x1.
    wxBitmap bmp(std::max(size.x, 1), std::max(size.y, 1), 24);
    wxMemoryDC dc(bmp);
    Paint(dc);
    // The bitmap must be out of the device context before it is handed on.
    dc.SelectObject(wxNullBitmap);
    return bmp;
}

} // namespace orvix
