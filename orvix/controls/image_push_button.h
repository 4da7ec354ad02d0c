// A push button painted from up to three pictures (up, down, disabled) with
// a caption drawn over them; the editor's delete button. A click sends the
// ordinary button event to the parent.
#pragma once

#include <wx/bitmap.h>
#include <wx/control.h>
#include <wx/font.h>

namespace orvix {

// `face` at the largest whole point size whose character height, as a
// screen device context measures it, is at most `pixelHeight`: the font
// that wx makes from a pixel height, found with three measures instead of a
// search's ten (each new size costs the font library a whole match and two
// threads), and made once a run for each face and height.
wxFont FontOfPixelHeight(const wxString& face, int pixelHeight);

class CImagePushButton : public wxControl {
public:
    CImagePushButton(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                     const wxSize& size = wxDefaultSize);

    // Up, down and disabled faces; an invalid up face drops all of them
    // (the button then draws a plain frame). The button takes the up
    // face's size.
    void SetImages(const wxBitmap& up, const wxBitmap& down = wxNullBitmap,
                   const wxBitmap& disabled = wxNullBitmap);
    void SetCaption(const wxString& text);
    void SetTextColours(const wxColour& normal, const wxColour& disabled);
    // The caption in `face` at the largest whole point size whose character
    // height is at most `height` pixels (FontOfPixelHeight), measured when
    // the caption is first drawn.
    void SetCaptionFont(const wxString& face, int height);
    // The caption's font; not valid when none was set.
    const wxFont& CaptionFont();
    const wxString& GetCaption() const { return m_caption; }
    // Which face a paint uses: 0 up, 1 down, 2 disabled.
    int FaceInUse() const;

    bool Enable(bool enable = true) override;
    bool AcceptsFocus() const override { return IsEnabled(); }

protected:
    wxSize DoGetBestSize() const override;

private:
    void OnPaint(wxPaintEvent&);
    void OnLeftDown(wxMouseEvent&);
    void OnLeftUp(wxMouseEvent&);
    void OnCaptureLost(wxMouseCaptureLostEvent&);
    void OnKey(wxKeyEvent&);
    void Click();

    wxBitmap m_faces[3];
    int m_nFaces = 0;
    wxString m_caption;
    wxColour m_crText{255, 255, 255};
    wxColour m_crTextDisabled{255, 255, 255};
    wxFont m_font;
    wxString m_fontFace;
    int m_nFontHeight = 0;
    bool m_bPressed = false;
};

} // namespace orvix
