// A horizontal slider drawn from pictures: the channel (its active variant
// left of the thumb) and the thumb (its active variant while dragged). The
// parent hears of it through posted events: EVT_SLIDER_MOVING while the
// thumb is dragged, EVT_SLIDER_MOVED when a drag ends or a key moved it;
// the event's id is the slider's id and GetInt() the new position. Setting
// the position from code posts nothing.
#pragma once

#include "orvix/model/editor_geometry.h"

#include <wx/bitmap.h>
#include <wx/control.h>
#include <wx/event.h>

namespace orvix {

// The window messages these events stand for.
inline constexpr int WM_SLIDER_MOVING = 10449;
inline constexpr int WM_SLIDER_MOVED = 10450;
wxDECLARE_EVENT(EVT_SLIDER_MOVING, wxCommandEvent);
wxDECLARE_EVENT(EVT_SLIDER_MOVED, wxCommandEvent);

class CImageSlider : public wxControl {
public:
    CImageSlider(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                 const wxSize& size = wxDefaultSize);

    void SetRangeMax(int max) { m_nMax = max; }
    void SetRangeMin(int min) { m_nMin = min; }
    void SetRange(int min, int max) { m_nMin = min, m_nMax = max; Refresh(); }
    // Clamped to the maximum, then the minimum; repaints, posts nothing.
    void SetPos(int pos);
    int GetPos() const { return m_nPos; }
    int GetRangeMin() const { return m_nMin; }
    int GetRangeMax() const { return m_nMax; }
    void SetMargins(int left, int top, int right, int bottom);
    void SetFocusRectShown(bool show) { m_bShowFocusRect = show; }
    // Channel pictures (the control takes the normal one's size); an
    // invalid normal picture removes them.
    bool SetChannelBitmaps(const wxBitmap& normal, const wxBitmap& active = wxNullBitmap);
    bool SetThumbBitmaps(const wxBitmap& normal, const wxBitmap& active = wxNullBitmap);
    bool IsDragging() const { return m_bDragging; }
    // The geometry in force (channel width, thumb, margins, range).
    SliderScale Scale() const;

    bool AcceptsFocus() const override { return true; }

protected:
    wxSize DoGetBestSize() const override { return wxSize(m_nWidth > 0 ? m_nWidth : 100, m_nHeight > 0 ? m_nHeight : 17); }

private:
    void OnPaint(wxPaintEvent&);
    void OnLeftDown(wxMouseEvent&);
    void OnMotion(wxMouseEvent&);
    void OnLeftUp(wxMouseEvent&);
    void OnCaptureLost(wxMouseCaptureLostEvent&);
    void OnKeyDown(wxKeyEvent&);
    void DragTo(int mouseX);
    void Post(const wxEventType& type);

    int m_nMax = 100, m_nMin = 0, m_nPos = 0, m_nPage = 20;
    int m_nWidth = 0, m_nHeight = 0, m_nThumbWidth = 0, m_nThumbHeight = 0;
    int m_nMarginLeft = 0, m_nMarginRight = 0, m_nMarginTop = 0, m_nMarginBottom = 0;
    int m_nDragOffset = 0;
    bool m_bDragging = false;
    bool m_bShowFocusRect = true;
    wxBitmap m_channel, m_channelActive, m_thumb, m_thumbActive;
};

} // namespace orvix
