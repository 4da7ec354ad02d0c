/*
 * Draws a button from bitmaps, with the native look as fallback, and sends the button event on a
 * click. SetImages fills m_faces from index 0 without gaps, and m_nFaces limits what FaceInUse may
 * choose. The mouse handlers keep m_bPressed; a release inside the button, the space key or Return
 * leads to Click. The caption font is worked out from a pixel height at the first paint that needs
 * it and then kept.
 */
#include "image_push_button.h"

#include <algorithm>
#include <map>
#include <utility>
#include <wx/dcbuffer.h>
#include <wx/dcscreen.h>
#include <wx/renderer.h>

namespace orvix {

wxFont FontOfPixelHeight(const wxString& face, int pixelHeight) {
    // Kept until the program ends and without a lock, so calls belong on the GUI thread, as the
    // screen device context does.
    static std::map<std::pair<wxString, int>, wxFont> made;
    const auto key = std::make_pair(face, pixelHeight);
    if (auto it = made.find(key); it != made.end()) return it->second;
    wxFont font(wxFontInfo().FaceName(face));
    wxScreenDC dc;
    auto heightAt = [&](int points) {
        font.SetPointSize(points);
        dc.SetFont(font);
        return dc.GetCharHeight();
    };
    // The height grows with the size, nearly in proportion: the default
    // size's height predicts the answer, which its neighbours then confirm.
    const int start = std::max(1, font.GetPointSize());
    const int startHeight = heightAt(start);
    // If 10 points measure 20 pixels and 15 are wanted, the guess is 10 * 15 / 20 = 7. The size
    // never goes below 1 point, so for a tiny height the font may be taller than asked.
    int points = std::max(1, start * pixelHeight / std::max(1, startHeight));
    int height = points == start ? startHeight : heightAt(points);
    while (height > pixelHeight && points > 1) height = heightAt(--points);
    while (heightAt(points + 1) <= pixelHeight) ++points;
    // The last measure tried one point too many and left the font at that size, so the chosen size
    // is set again.
    font.SetPointSize(points);
    made.emplace(key, font);
    return font;
}

CImagePushButton::CImagePushButton(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxControl(parent, id, pos, size, wxBORDER_NONE | wxWANTS_CHARS) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CImagePushButton::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &CImagePushButton::OnLeftDown, this);
    // The second press of a quick pair arrives as a double-click; without this line it would be
    // lost.
    Bind(wxEVT_LEFT_DCLICK, &CImagePushButton::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &CImagePushButton::OnLeftUp, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CImagePushButton::OnCaptureLost, this);
    Bind(wxEVT_KEY_DOWN, &CImagePushButton::OnKey, this);
    Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& e) { Refresh(); e.Skip(); });
    Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) { Refresh(); e.Skip(); });
}

void CImagePushButton::SetImages(const wxBitmap& up, const wxBitmap& down, const wxBitmap& disabled) {
    m_nFaces = 0;
    for (auto& f : m_faces) f = wxNullBitmap;
    if (!up.IsOk()) return;
    m_faces[m_nFaces++] = up;
    if (down.IsOk()) m_faces[m_nFaces++] = down;
    // Index 2 means disabled, so this face is taken only after a down face. Otherwise it would
    // land at index 1 and show while pressed.
    if (disabled.IsOk() && m_nFaces == 2) m_faces[m_nFaces++] = disabled;
    SetSize(up.GetSize());
    SetMinSize(up.GetSize());
    Refresh();
}

void CImagePushButton::SetCaption(const wxString& text) {
    m_caption = text;
    SetLabel(text);
    Refresh();
}

void CImagePushButton::SetTextColours(const wxColour& normal, const wxColour& disabled) {
    m_crText = normal;
    m_crTextDisabled = disabled;
    Refresh();
}

void CImagePushButton::SetCaptionFont(const wxString& face, int height) {
    // Dropping the old font makes CaptionFont look up the new one.
    m_font = wxNullFont;
    m_fontFace = face;
    m_nFontHeight = height;
    Refresh();
}

const wxFont& CImagePushButton::CaptionFont() {
    // With no height set the font stays invalid, and OnPaint keeps the device context's own.
    if (!m_font.IsOk() && m_nFontHeight > 0) m_font = FontOfPixelHeight(m_fontFace, m_nFontHeight);
    return m_font;
}

int CImagePushButton::FaceInUse() const {
    // Disabled comes before pressed. With fewer than three faces a disabled button shows one of
    // the others.
    if (!IsEnabled() && m_nFaces >= 3) return 2;
    if (m_bPressed && m_nFaces >= 2) return 1;
    return 0;
}

bool CImagePushButton::Enable(bool enable) {
    const bool changed = wxControl::Enable(enable);
    Refresh();
    return changed;
}

wxSize CImagePushButton::DoGetBestSize() const {
    return m_nFaces ? m_faces[0].GetSize() : wxSize(57, 21);
}

void CImagePushButton::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    const wxRect rect(wxPoint(0, 0), GetClientSize());
    dc.SetBackground(wxBrush(GetParent()->GetBackgroundColour()));
    dc.Clear();
    if (m_nFaces) {
        dc.DrawBitmap(m_faces[FaceInUse()], 0, 0);
    } else {
        wxRendererNative::Get().DrawPushButton(this, dc, rect, m_bPressed ? int(wxCONTROL_PRESSED) : 0);
    }
    if (!m_caption.empty()) {
        // CaptionFont fills m_font, so this call must come before m_font is used.
        if (CaptionFont().IsOk()) dc.SetFont(m_font);
        dc.SetTextForeground(IsEnabled() ? m_crText : m_crTextDisabled);
        dc.DrawLabel(m_caption, rect, wxALIGN_CENTER);
    }
}

void CImagePushButton::OnLeftDown(wxMouseEvent&) {
    if (!IsEnabled()) return;
    SetFocus();
    m_bPressed = true;
    if (!HasCapture()) CaptureMouse();
    Refresh();
}

void CImagePushButton::OnLeftUp(wxMouseEvent& e) {
    if (HasCapture()) ReleaseMouse();
    const bool wasPressed = m_bPressed;
    m_bPressed = false;
    Refresh();
    // A release outside the button cancels the press.
    if (wasPressed && wxRect(wxPoint(0, 0), GetClientSize()).Contains(e.GetPosition())) Click();
}

void CImagePushButton::OnCaptureLost(wxMouseCaptureLostEvent&) {
    m_bPressed = false;
    Refresh();
}

void CImagePushButton::OnKey(wxKeyEvent& e) {
    if (e.GetKeyCode() == WXK_SPACE || e.GetKeyCode() == WXK_RETURN) {
        Click();
        return;
    }
    e.Skip();
}

void CImagePushButton::Click() {
    wxCommandEvent ev(wxEVT_BUTTON, GetId());
    ev.SetEventObject(this);
    // The handlers run before this returns, so callers change their own state first.
    ProcessWindowEvent(ev);
}

} // namespace orvix
