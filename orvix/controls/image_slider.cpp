/*
 * Draws a slider from channel and thumb bitmaps and reports its position to the parent window. The
 * state is m_nPos; the way between positions and pixels goes through a SliderScale that Scale
 * builds from the current width, margins and range. Mouse moves reach DragTo, which posts
 * EVT_SLIDER_MOVING when the thumb shifts, while the end of a drag or a handled key posts
 * EVT_SLIDER_MOVED. The drawing size follows the channel bitmap, or the window when there is none.
 */
#include "image_slider.h"

#include <wx/dcbuffer.h>
#include <wx/renderer.h>

namespace orvix {

wxDEFINE_EVENT(EVT_SLIDER_MOVING, wxCommandEvent);
wxDEFINE_EVENT(EVT_SLIDER_MOVED, wxCommandEvent);

CImageSlider::CImageSlider(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxControl(parent, id, pos, size, wxBORDER_NONE | wxWANTS_CHARS) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    const wxSize client = GetClientSize();
    m_nWidth = client.x;
    m_nHeight = client.y;
    Bind(wxEVT_PAINT, &CImageSlider::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &CImageSlider::OnLeftDown, this);
    Bind(wxEVT_MOTION, &CImageSlider::OnMotion, this);
    Bind(wxEVT_LEFT_UP, &CImageSlider::OnLeftUp, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CImageSlider::OnCaptureLost, this);
    Bind(wxEVT_KEY_DOWN, &CImageSlider::OnKeyDown, this);
    Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& e) { Refresh(); e.Skip(); });
    Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) { Refresh(); e.Skip(); });
    Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        // With a channel bitmap the scale keeps the picture's size, so the thumb stays on the
        // channel even if the window is stretched.
        if (!m_channel.IsOk()) {
            m_nWidth = e.GetSize().x;
            m_nHeight = e.GetSize().y;
        }
        Refresh();
        e.Skip();
    });
}

SliderScale CImageSlider::Scale() const {
    // Built anew on each call, so a changed margin, range or bitmap takes effect at once.
    return SliderScale{m_nWidth, m_nThumbWidth, m_nMarginLeft, m_nMarginRight, m_nMin, m_nMax};
}

// Sends no event; the mouse and key handlers post theirs after calling it.
void CImageSlider::SetPos(int pos) {
    m_nPos = Scale().ClampPos(pos);
    Refresh();
}

void CImageSlider::SetMargins(int left, int top, int right, int bottom) {
    m_nMarginLeft = left;
    m_nMarginTop = top;
    m_nMarginRight = right;
    m_nMarginBottom = bottom;
    Refresh();
}

bool CImageSlider::SetChannelBitmaps(const wxBitmap& normal, const wxBitmap& active) {
    m_channel = m_channelActive = wxNullBitmap;
    // An invalid normal bitmap drops the active one too, and the slider measures itself by its
    // window again.
    if (!normal.IsOk()) {
        m_nWidth = GetClientSize().x;
        m_nHeight = GetClientSize().y;
        return true;
    }
    m_channel = normal;
    m_channelActive = active;
    m_nWidth = normal.GetWidth();
    m_nHeight = normal.GetHeight();
    // m_channel is already set here, so the size handler leaves the bitmap's width and height
    // alone.
    SetSize(wxSize(m_nWidth, m_nHeight));
    SetMinSize(wxSize(m_nWidth, m_nHeight));
    Refresh();
    return true;
}

bool CImageSlider::SetThumbBitmaps(const wxBitmap& normal, const wxBitmap& active) {
    m_thumb = m_thumbActive = wxNullBitmap;
    m_nThumbWidth = m_nThumbHeight = 0;
    if (!normal.IsOk()) return true;
    m_thumb = normal;
    m_thumbActive = active;
    m_nThumbWidth = normal.GetWidth();
    m_nThumbHeight = normal.GetHeight();
    if (!m_channel.IsOk()) {
        m_nWidth = GetClientSize().x;
        m_nHeight = GetClientSize().y;
    }
    Refresh();
    return true;
}

void CImageSlider::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(wxBrush(GetParent()->GetBackgroundColour()));
    dc.Clear();
    const SliderScale s = Scale();
    const int centre = s.PixelOf(m_nPos);
    if (m_channel.IsOk()) {
        if (m_channelActive.IsOk()) {
            // The active picture fills the part left of the thumb: in a 200-pixel channel with the
            // centre at 80 it covers columns 0 to 79, the normal one 80 to 199. An empty part is
            // skipped, as GetSubBitmap needs a real area. The active bitmap must be at least as
            // large as the normal one.
            const int split = std::clamp(centre, 0, m_nWidth);
            if (split > 0) dc.DrawBitmap(m_channelActive.GetSubBitmap(wxRect(0, 0, split, m_nHeight)), 0, 0);
            if (split < m_nWidth)
                dc.DrawBitmap(m_channel.GetSubBitmap(wxRect(split, 0, m_nWidth - split, m_nHeight)), split, 0);
        } else {
            dc.DrawBitmap(m_channel, 0, 0);
        }
    }
    const wxBitmap& thumb = m_bDragging && m_thumbActive.IsOk() ? m_thumbActive : m_thumb;
    if (thumb.IsOk()) dc.DrawBitmap(thumb, centre - m_nThumbWidth / 2, m_nMarginTop);
    if (HasFocus() && m_bShowFocusRect)
        wxRendererNative::Get().DrawFocusRect(this, dc, wxRect(wxPoint(0, 0), GetClientSize()));
}

void CImageSlider::Post(const wxEventType& type) {
    wxWindow* parent = GetParent();
    if (!parent) return;
    auto* ev = new wxCommandEvent(type, GetId());
    ev->SetInt(m_nPos);
    ev->SetEventObject(this);
    // The queue takes ownership of the event, and the parent handles it later, with the position
    // as it was when posted.
    wxQueueEvent(parent, ev);
}

void CImageSlider::DragTo(int mouseX) {
    const SliderScale s = Scale();
    const int x = s.ClampPixel(mouseX - m_nDragOffset);
    // Compared in pixels, so moving the mouse on beyond an end of the channel posts nothing.
    if (x == s.PixelOf(m_nPos)) return;
    // Must come before Post, which sends m_nPos.
    SetPos(s.PosOf(x));
    Post(EVT_SLIDER_MOVING);
}

void CImageSlider::OnLeftDown(wxMouseEvent& e) {
    if (!HasCapture()) CaptureMouse();
    SetFocus();
    m_bDragging = true;
    // With an 11-pixel thumb centred at 80, a press at 83 gives offset 3 and moves nothing; a
    // press at 100 gives offset 0 and pulls the thumb there.
    const int centre = Scale().PixelOf(m_nPos);
    const int x = e.GetX();
    // Far from the thumb it jumps under the mouse; on it, it keeps its grip.
    m_nDragOffset = std::abs(x - centre) > m_nThumbWidth / 2 ? 0 : x - centre;
    DragTo(x);
    Refresh();
}

void CImageSlider::OnMotion(wxMouseEvent& e) {
    if (m_bDragging) DragTo(e.GetX());
}

void CImageSlider::OnLeftUp(wxMouseEvent&) {
    if (HasCapture()) ReleaseMouse();
    // A release without a drag, such as after a lost capture, posts nothing.
    if (!m_bDragging) return;
    m_bDragging = false;
    Refresh();
    Post(EVT_SLIDER_MOVED);
}

void CImageSlider::OnCaptureLost(wxMouseCaptureLostEvent&) {
    if (!m_bDragging) return;
    m_bDragging = false;
    Refresh();
    // A lost capture ends the drag like a release, so the parent still gets its final event.
    Post(EVT_SLIDER_MOVED);
}

void CImageSlider::OnKeyDown(wxKeyEvent& e) {
    // PosAfterKey is given these numbers, not the wx key codes.
    int code = 0;
    switch (e.GetKeyCode()) {
    case WXK_PAGEUP: code = 33; break;
    case WXK_PAGEDOWN: code = 34; break;
    case WXK_END: code = 35; break;
    case WXK_HOME: code = 36; break;
    case WXK_LEFT: code = 37; break;
    case WXK_UP: code = 38; break;
    case WXK_RIGHT: code = 39; break;
    case WXK_DOWN: code = 40; break;
    default: e.Skip(); return;
    }
    SetPos(Scale().PosAfterKey(code, m_nPos, m_nPage));
    // Posted for each handled key, even when the position was already at its limit.
    Post(EVT_SLIDER_MOVED);
}

} // namespace orvix
