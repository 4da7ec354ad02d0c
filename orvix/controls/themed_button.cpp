/*
 * Draws a button through the native renderer when a theme is set and switched on, and otherwise
 * hands painting back to the base class. Both paint overrides ask the same question, so background
 * and border come from one look. The button's flags are first reduced to a single state, which is
 * then turned into renderer flags.
 */
#include "orvix/controls/themed_button.h"

#include "platform/profile.h"

#include <wx/dc.h>
#include <wx/renderer.h>

namespace orvix {

// A missing setting reads as 0 and means themed. It is read once here, so a later change needs a
// new object.
CThemeApi::CThemeApi() : m_bThemed(Profile().GetInt("Settings", "PlainButtons", 0) == 0) {}

CThemedButton::CThemedButton(wxWindow* parent, wxWindowID id, const wxString& caption, Kind kind,
                             const wxPoint& pos, const wxSize& size)
    : CIconButton(parent, id, caption, kind, pos, size) {
    m_bFlatBorder = false;
}

// The pointer is kept, not copied, so the theme object must outlive its use here.
void CThemedButton::SetTheme(const CThemeApi* theme) {
    m_pTheme = theme;
    if (!IsThemed()) m_bFlatBorder = true;
    Refresh();
}

void CThemedButton::SetFlat(bool flat, bool redraw) {
    m_bFlat = flat;
    if (redraw) Refresh(true);
}

// The order is the priority: a disabled button under the mouse is drawn disabled, and a default
// one being pressed is drawn pressed.
ThemedButtonState CThemedButton::StateOf(bool disabled, bool pressed, bool hovered, bool isDefault, bool flat,
                                         bool flatBorder) {
    if (disabled) return THEME_DISABLED;
    if (pressed) return THEME_PRESSED;
    if (hovered) return THEME_HOT;
    if (isDefault && (!flat || flatBorder)) return THEME_DEFAULTED;
    return THEME_NORMAL;
}

void CThemedButton::PaintBackground(wxDC& dc, const wxRect& rect) {
    if (!IsThemed()) {
        CIconButton::PaintBackground(dc, rect);
        return;
    }
    // The parent's background first, then the part in its state.
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(GetParent() ? GetParent()->GetBackgroundColour() : m_normalBack));
    dc.DrawRectangle(rect);
    const ThemedButtonState state =
        StateOf(m_bDisabled, m_bPressed, m_bHover, m_bIsDefault, m_bFlat, m_bFlatBorder);
    int flags = 0;
    switch (state) {
    case THEME_DISABLED: flags = wxCONTROL_DISABLED; break;
    case THEME_PRESSED: flags = wxCONTROL_PRESSED; break;
    case THEME_HOT: flags = wxCONTROL_CURRENT; break;
    case THEME_DEFAULTED: flags = m_bFlat ? wxCONTROL_CHECKED : wxCONTROL_ISDEFAULT; break;
    case THEME_NORMAL: break;
    }
    // A flat (toolbar) button shows its frame only when it is in play.
    if (m_bFlat && state == THEME_NORMAL) return;
    if (m_bFlat) flags |= wxCONTROL_FLAT;
    wxRendererNative::Get().DrawPushButton(this, dc, rect, flags);
}

void CThemedButton::PaintBorder(wxDC& dc, const wxRect& rect) {
    // The native part already carries its own frame.
    if (IsThemed()) return;
    CIconButton::PaintBorder(dc, rect);
}

} // namespace orvix
