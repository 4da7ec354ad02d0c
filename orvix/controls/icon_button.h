// CIconButton: a flat button with an icon and its caption, drawn in a hover
// state while the mouse is over it; a push button, the default button or a
// check box, with a tooltip. The themed buttons derive from it and paint
// their own background and border.
#pragma once

#include <wx/bitmap.h>
#include <wx/control.h>

namespace orvix {

class CIconButton : public wxControl {
public:
    enum Kind { PushButton, DefaultButton, CheckBox };

    CIconButton() = default;
    CIconButton(wxWindow* parent, wxWindowID id, const wxString& caption, Kind kind = PushButton,
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);
    bool Create(wxWindow* parent, wxWindowID id, const wxString& caption, Kind kind = PushButton,
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);

    // An invalid bitmap leaves the button without icon.
    void SetIconHandle(const wxBitmap& icon);
    void SetTipText(const wxString& text, bool activate = true);
    void SetChecked(bool checked, bool redraw = true);
    bool IsChecked() const { return m_bChecked; }
    void ResetColours(bool redraw = true);
    bool IsHovered() const { return m_bHover; }
    bool IsCheckBox() const { return m_bIsCheckBox; }
    bool IsDefault() const { return m_bIsDefault; }

    // A click as the user makes it: focus, check toggle, the button event.
    void Click();
    // The button's picture at its current size and state.
    wxBitmap RenderBitmap();

    bool Enable(bool enable = true) override;
    bool AcceptsFocus() const override { return IsEnabled(); }

protected:
    virtual void PaintBackground(wxDC& dc, const wxRect& rect);
    virtual void PaintBorder(wxDC& dc, const wxRect& rect);
    virtual void PaintIcon(wxDC& dc, bool hasCaption, const wxRect& item, const wxRect& caption, bool pressed,
                           bool disabled);
    virtual void PaintCaption(wxDC& dc, const wxString& caption, const wxRect& item, const wxRect& captionRect,
                              bool pressed, bool disabled);
    wxSize DoGetBestSize() const override;

    bool m_bHover = false;
    bool m_bPressed = false;
    bool m_bFocused = false;
    bool m_bDisabled = false;
    bool m_bMouseDown = false;
    bool m_bIsDefault = false;
    bool m_bIsCheckBox = false;
    bool m_bChecked = false;
    bool m_bFlatBorder = true;
    wxBitmap m_icon;
    // Background and text of the active (hovered or pressed), focused and
    // normal states.
    wxColour m_activeBack, m_activeText, m_focusBack, m_focusText, m_normalBack, m_normalText;

private:
    void Paint(wxDC& dc);
    void EndHover();
};

} // namespace orvix
