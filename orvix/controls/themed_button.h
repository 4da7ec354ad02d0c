// The icon button painted in the look of the desktop's theme, so the text
// entry's character buttons look like the system's push or toolbar
// buttons. Where no theme is wanted (the setting "PlainButtons" of section
// "Settings", or no theme interface given) it keeps CIconButton's flat
// painting with thin hover and pressed edges.
#pragma once

#include "orvix/controls/icon_button.h"

namespace orvix {

// The theme the buttons draw with: the toolkit's native renderer, unless
// the user asked for the plain look. One object for a dialog's buttons.
class CThemeApi {
public:
    CThemeApi();
    bool IsAppThemed() const { return m_bThemed; }

private:
    bool m_bThemed;
};

// Theme part states: normal 1, hot 2, pressed 3, disabled 4, defaulted (or
// checked, for the toolbar part) 5.
enum ThemedButtonState { THEME_NORMAL = 1, THEME_HOT = 2, THEME_PRESSED = 3, THEME_DISABLED = 4, THEME_DEFAULTED = 5 };

class CThemedButton : public CIconButton {
public:
    CThemedButton(wxWindow* parent, wxWindowID id, const wxString& caption, Kind kind = PushButton,
                  const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);

    // Null, or a theme that is off, gives CIconButton's flat edges back.
    void SetTheme(const CThemeApi* theme);
    void SetFlat(bool flat, bool redraw = true);
    bool IsThemed() const { return m_pTheme && m_pTheme->IsAppThemed(); }

    // The state a button is drawn in.
    static ThemedButtonState StateOf(bool disabled, bool pressed, bool hovered, bool isDefault, bool flat,
                                     bool flatBorder);

protected:
    void PaintBackground(wxDC& dc, const wxRect& rect) override;
    void PaintBorder(wxDC& dc, const wxRect& rect) override;

private:
    const CThemeApi* m_pTheme = nullptr;
    bool m_bFlat = false;
};

} // namespace orvix
