// A picture shown at its real size on which the user chooses a rectangle:
// the part of the picture a region-effect item shows. The selection is
// dragged, resized at its edges, drawn anew or set by a plain click; a
// dotted reference rectangle is drawn beside it. Every redraw reports the
// selection, in picture pixels, to the notified window with
// EVT_IMAGE_REGION_CHANGED (GetInt(): left | top << 16, GetExtraLong():
// width | height << 16).
#pragma once

#include "orvix/model/editor_geometry.h"
#include "platform/picture.h"

#include <string>
#include <wx/bitmap.h>
#include <wx/event.h>
#include <wx/window.h>

namespace orvix {

class CImagePackageList;

inline constexpr int WM_IMAGE_REGION_CHANGED = 2024;
wxDECLARE_EVENT(EVT_IMAGE_REGION_CHANGED, wxCommandEvent);

class CRegionPreviewStatic : public wxWindow {
public:
    CRegionPreviewStatic(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                         const wxSize& size = wxDefaultSize);

    using wxWindow::SetMinSize;
    // The selection's minimum size (the board's size).
    void SetMinSize(int width, int height);
    // A picture file, or "<package file>?...=<index>" for a built-in
    // package picture (looked up in `packages` below `packageDir`).
    void SetImageSpec(const std::string& spec);
    void SetPackages(const CImagePackageList* packages, const std::string& packageDir);
    // Reference and selection rectangles in picture pixels (right and
    // bottom exclusive).
    void SetRegions(int refLeft, int refTop, int refRight, int refBottom, int selLeft, int selTop, int selRight,
                    int selBottom);
    void SetNotifyWindow(wxWindow* window) { m_notify = window; }
    // Arrow keys (37-40) move the selection one pixel.
    void Nudge(int keyCode);

    SelRect GetSelection() const { return m_selection; }
    SelRect GetReference() const { return m_reference; }
    // The picture's place in the control.
    wxRect GetPictureRect() const { return m_picture; }
    bool HasPicture() const { return m_bitmap.IsOk(); }

    // What a press at `at` (client coordinates) followed by a release at
    // `to` does, as the mouse would; tests drive it directly.
    void PressAndRelease(const wxPoint& at, const wxPoint& to);

private:
    void LoadPicture();
    void Report();
    void OnPaint(wxPaintEvent&);
    void OnLeftDown(wxMouseEvent&);
    void OnMotion(wxMouseEvent&);
    void OnLeftUp(wxMouseEvent&);
    void OnCaptureLost(wxMouseCaptureLostEvent&);
    void OnSetCursor(wxSetCursorEvent&);
    // Which part of the selection lies under a point: 0 none, 1 inside,
    // else edge bits 2 left, 4 top, 8 right, 16 bottom.
    int HitTest(const wxPoint& p) const;
    wxRect SelectionInClient() const;
    void Begin(const wxPoint& at);
    void Track(const wxPoint& to);
    void End(const wxPoint& to);

    const CImagePackageList* m_packages = nullptr;
    std::string m_packageDir;
    std::string m_spec;
    wxBitmap m_bitmap;
    int m_picW = 0, m_picH = 0;
    wxRect m_picture;
    SelRect m_reference;
    SelRect m_selection;
    int m_minW = 16, m_minH = 16;
    int m_clicks = 0;
    wxWindow* m_notify = nullptr;

    // The drag in progress.
    int m_hit = 0;
    bool m_tracking = false;
    wxPoint m_start;
    SelRect m_startSel;
    wxRect m_band;
};

} // namespace orvix
