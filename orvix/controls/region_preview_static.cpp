/*
 * Shows a picture and lets the user move, resize or redraw a rectangle over it. A mouse drag runs
 * through Begin, Track and End: Begin fixes the part that was hit and the starting selection,
 * Track recomputes from those, and End settles the result. LoadPicture places the picture, and
 * m_picture then links the client coordinates of mouse and painting to the picture pixels of the
 * selection. LoadPicture, End and Nudge finish with Report, which limits the selection and sends
 * the event, and then ask for a repaint.
 */
#include "region_preview_static.h"

#include "orvix/render/image_package.h"
#include "orvix/render/thumbnail_source.h"
#include "thumbnail_list_ctrl.h"

#include <algorithm>
#include <cctype>
#include <wx/dcbuffer.h>
#include <wx/settings.h>

namespace orvix {

wxDEFINE_EVENT(EVT_IMAGE_REGION_CHANGED, wxCommandEvent);

namespace {
const wxColour kFrame(0x43, 0x5E, 0xA5);  // COLORREF 0xA55E43
constexpr int kFrameWidth = 3;
constexpr int kEdge = 4;  // how near an edge a press resizes
} // namespace

CRegionPreviewStatic::CRegionPreviewStatic(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxWindow(parent, id, pos, size, wxBORDER_NONE) {
    // wxAutoBufferedPaintDC in OnPaint needs this background style; OnPaint then has to fill the
    // whole client area itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CRegionPreviewStatic::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &CRegionPreviewStatic::OnLeftDown, this);
    Bind(wxEVT_MOTION, &CRegionPreviewStatic::OnMotion, this);
    Bind(wxEVT_LEFT_UP, &CRegionPreviewStatic::OnLeftUp, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CRegionPreviewStatic::OnCaptureLost, this);
    Bind(wxEVT_SET_CURSOR, &CRegionPreviewStatic::OnSetCursor, this);
    // The picture's place depends on the client size, so a resize loads it again and also reports
    // the selection. Skip lets the normal size handling go on.
    Bind(wxEVT_SIZE, [this](wxSizeEvent& e) { LoadPicture(); e.Skip(); });
}

// Both sizes are kept at 1 or more. The current selection stays as it is; the new minimum counts
// from the next drag, click or nudge.
void CRegionPreviewStatic::SetMinSize(int width, int height) {
    m_minW = std::max(1, width);
    m_minH = std::max(1, height);
    Refresh();
}

// Keeps only the pointer, so the list must outlive its use here. Nothing is reloaded, so call this
// before SetImageSpec. The directory is joined to the package name without a separator.
void CRegionPreviewStatic::SetPackages(const CImagePackageList* packages, const std::string& packageDir) {
    m_packages = packages;
    m_packageDir = packageDir;
}

void CRegionPreviewStatic::SetImageSpec(const std::string& spec) {
    m_spec = spec;
    LoadPicture();
}

void CRegionPreviewStatic::SetRegions(int rl, int rt, int rr, int rb, int sl, int st, int sr, int sb) {
    m_reference = SelRect{rl, rt, rr, rb};
    m_selection = SelRect{sl, st, sr, sb};
    LoadPicture();
}

// Clears the old bitmap first, so after a failed load HasPicture is false and the picture size is
// 0 by 0.
void CRegionPreviewStatic::LoadPicture() {
    m_bitmap = wxBitmap();
    m_picW = m_picH = 0;
    Picture picture;
    bool ok = false;
    const size_t q = m_spec.find('?');
    if (m_spec.empty()) {
        ok = false;
    } else if (q == std::string::npos) {
        ok = LoadThumbnailPicture(m_spec, picture);
        if (!ok) {
            // Any picture format by its content, whatever the extension.
            ok = picture.Load(m_spec);
        }
    } else {
        // A package picture: "<package>?...=<index>"; anything not found is
        // a 16 x 16 black picture.
        const std::string package = m_packageDir + m_spec.substr(0, q);
        const std::string rest = m_spec.substr(q + 1);
        // The index follows the last '=', or is the whole remainder when there is none: both
        // "p?a=3&b=7" and "p?7" give 7.
        const size_t eq = rest.rfind('=');
        const std::string digits = eq == std::string::npos ? rest : rest.substr(eq + 1);
        long index = -1;
        // Only plain digits are accepted, and at most eight of them, so std::stol cannot overflow;
        // anything else leaves -1, which the range check below refuses.
        if (!digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) { return std::isdigit((unsigned char)c); }))
            index = digits.size() < 9 ? std::stol(digits) : -1;
        // Without a package list pk is -1, and the && chain below stops before it uses the null
        // pointer.
        const int pk = m_packages ? m_packages->FindPackageByPath(package) : -1;
        ok = pk >= 0 && index >= 0 && index < m_packages->GetPackageHeader(pk).imageCount &&
             m_packages->DecodeImage(pk, static_cast<int>(index), picture, 1);
        if (!ok) ok = picture.Create(16, 16);
    }
    const wxSize client = GetClientSize();
    if (ok && picture.IsValid()) {
        m_picW = static_cast<int>(picture.Width());
        m_picH = static_cast<int>(picture.Height());
        m_bitmap = wxBitmap(PictureToImage(picture));
        // Centred at real size. The origin goes negative when the picture is larger than the
        // control: 300 pixels in a width of 200 start at -50.
        m_picture = wxRect((client.x - m_picW) / 2, (client.y - m_picH) / 2, m_picW, m_picH);
    } else {
        // With no picture the middle half of the control stands in: a client area of 200 x 100
        // gives a rectangle at 50,25 of 100 x 50.
        m_picture = wxRect(client.x / 4, client.y / 4, client.x * 3 / 4 - client.x / 4, client.y * 3 / 4 - client.y / 4);
    }
    Report();
    Refresh();
}

// Limits the selection even when no window is notified. ProcessEvent is synchronous, so the
// handler has run before this returns. Track does not come here, so a drag is reported once, at
// its end.
void CRegionPreviewStatic::Report() {
    const int pw = m_bitmap.IsOk() ? m_picW : m_picture.width;
    const int ph = m_bitmap.IsOk() ? m_picH : m_picture.height;
    m_selection = LimitSelection(m_selection, pw, ph);
    if (!m_notify) return;
    wxCommandEvent ev(EVT_IMAGE_REGION_CHANGED, GetId());
    ev.SetEventObject(this);
    const int w = m_selection.right - m_selection.left, h = m_selection.bottom - m_selection.top;
    // Two 16-bit halves share one integer: left 10 and top 20 give 20 * 65536 + 10 = 1310730.
    ev.SetInt(static_cast<int>((m_selection.left & 0xFFFF) | (m_selection.top & 0xFFFF) << 16));
    ev.SetExtraLong(static_cast<long>((w & 0xFFFF) | (h & 0xFFFF) << 16));
    m_notify->GetEventHandler()->ProcessEvent(ev);
}

wxRect CRegionPreviewStatic::SelectionInClient() const {
    return wxRect(m_picture.x + m_selection.left, m_picture.y + m_selection.top,
                  m_selection.right - m_selection.left, m_selection.bottom - m_selection.top);
}

void CRegionPreviewStatic::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW)));
    dc.Clear();
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(kFrame));
    if (m_bitmap.IsOk()) {
        // The frame is a filled rectangle three pixels larger on each side; the bitmap drawn next
        // covers its middle.
        dc.DrawRectangle(wxRect(m_picture).Inflate(kFrameWidth, kFrameWidth));
        dc.DrawBitmap(m_bitmap, m_picture.x, m_picture.y);
    } else {
        dc.DrawRectangle(m_picture);
    }
    // Without the transparent brush the outlines below would be filled and hide the picture.
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    // The selection with a hatched border, the reference dotted.
    const wxRect sel = SelectionInClient();
    dc.SetPen(wxPen(*wxBLACK, 1, wxPENSTYLE_SOLID));
    dc.DrawRectangle(sel);
    dc.SetPen(wxPen(*wxWHITE, 3, wxPENSTYLE_BDIAGONAL_HATCH));
    dc.DrawRectangle(wxRect(sel).Inflate(2, 2));
    dc.SetPen(wxPen(*wxBLACK, 1, wxPENSTYLE_DOT));
    dc.DrawRectangle(m_picture.x + m_reference.left, m_picture.y + m_reference.top,
                     m_reference.right - m_reference.left, m_reference.bottom - m_reference.top);
    // m_hit keeps its value after a drag, so m_tracking must be tested too or the band would stay
    // on screen.
    if (m_tracking && m_hit == 0) {
        dc.SetPen(wxPen(*wxWHITE, 1, wxPENSTYLE_DOT));
        dc.DrawRectangle(m_band);
    }
}

int CRegionPreviewStatic::HitTest(const wxPoint& p) const {
    const wxRect s = SelectionInClient();
    // The grip zone reaches outside the selection as well, so an edge can be caught from either
    // side.
    const wxRect outer = wxRect(s).Inflate(kEdge, kEdge);
    if (!outer.Contains(p)) return 0;
    int bits = 0;
    if (std::abs(p.x - s.GetLeft()) <= kEdge) bits |= 2;
    if (std::abs(p.y - s.GetTop()) <= kEdge) bits |= 4;
    // The right edge is left + width, as the selection's right is exclusive; GetRight() would be
    // one pixel less. With the selection at 10,10, a press at 12,11 sets 2 and 4, giving 6 for the
    // top left corner.
    if (std::abs(p.x - (s.GetLeft() + s.width)) <= kEdge) bits |= 8;
    if (std::abs(p.y - (s.GetTop() + s.height)) <= kEdge) bits |= 16;
    return bits ? bits : 1;
}

void CRegionPreviewStatic::Begin(const wxPoint& at) {
    m_tracking = true;
    m_hit = HitTest(at);
    m_start = at;
    m_startSel = m_selection;
    m_band = wxRect(at, at);
}

void CRegionPreviewStatic::Track(const wxPoint& to) {
    if (!m_tracking) return;
    const int dx = to.x - m_start.x, dy = to.y - m_start.y;
    if (m_hit == 0) {
        m_band = wxRect(m_start, to);
        Refresh();
        return;
    }
    // Starts from the selection at the press, not the last one shown, so limits met on the way do
    // not add up. With hit 6, a move by 10,-5 shifts left by 10 and top by -5.
    SelRect r = m_startSel;
    if (m_hit == 1) {
        r.left += dx, r.right += dx, r.top += dy, r.bottom += dy;
    } else {
        if (m_hit & 2) r.left += dx;
        if (m_hit & 4) r.top += dy;
        if (m_hit & 8) r.right += dx;
        if (m_hit & 16) r.bottom += dy;
    }
    SelRect fitted;
    // When the fit fails, the last accepted selection stays.
    if (FitSelection(r, m_picW, m_picH, m_minW, m_minH, fitted)) m_selection = fitted;
    Refresh();
}

void CRegionPreviewStatic::End(const wxPoint& to) {
    if (!m_tracking) return;
    // Must come before m_tracking is cleared, since Track does nothing without it.
    Track(to);
    m_tracking = false;
    const bool moved = to != m_start;
    const int pw = m_picW, ph = m_picH;
    if (m_hit == 0) {
        // A new rectangle, or the minimum rectangle at a plain click.
        SelRect r{m_start.x - m_picture.x, m_start.y - m_picture.y, to.x - m_picture.x, to.y - m_picture.y};
        // With the picture at 50,25 and a 16 x 16 minimum, a click at 60,40 asks for 10,15 to
        // 26,31.
        if (!moved) r = SelRect{r.left, r.top, r.left + m_minW, r.top + m_minH};
        SelRect fitted;
        if (FitSelection(r, pw, ph, m_minW, m_minH, fitted)) m_selection = fitted;
    } else if (!moved || m_selection == m_startSel) {
        // A click on the selection that changed nothing steps through the
        // whole picture, the reference and the centred minimum.
        m_clicks = (m_clicks + 1) % 3;
        m_selection = SelectionForClick(m_clicks, pw, ph, m_minW, m_minH, m_reference);
    }
    Report();
    Refresh();
}

void CRegionPreviewStatic::PressAndRelease(const wxPoint& at, const wxPoint& to) {
    Begin(at);
    End(to);
}

void CRegionPreviewStatic::OnLeftDown(wxMouseEvent& e) {
    // Capture keeps the moves and the release coming when the pointer leaves the control.
    if (!HasCapture()) CaptureMouse();
    Begin(e.GetPosition());
}

void CRegionPreviewStatic::OnMotion(wxMouseEvent& e) {
    // A move with Shift held is ignored.
    if (e.ShiftDown()) return;
    if (m_tracking && e.LeftIsDown()) Track(e.GetPosition());
}

void CRegionPreviewStatic::OnLeftUp(wxMouseEvent& e) {
    // Capture is given up before End, whose report runs the notified window's handler.
    if (HasCapture()) ReleaseMouse();
    End(e.GetPosition());
}

void CRegionPreviewStatic::OnCaptureLost(wxMouseCaptureLostEvent&) {
    if (m_tracking) End(m_start);
}

void CRegionPreviewStatic::OnSetCursor(wxSetCursorEvent& e) {
    const int hit = HitTest(wxPoint(e.GetX(), e.GetY()));
    if (hit == 0) {
        e.Skip();
        return;
    }
    wxStockCursor c = wxCURSOR_SIZING;
    if (hit != 1) {
        const bool h = hit & (2 | 8), v = hit & (4 | 16);
        // Top left (2 and 4) and bottom right (8 and 16) share one diagonal; the other corners,
        // such as top right with 12, take the opposite one.
        c = h && v ? (((hit & 2) && (hit & 4)) || ((hit & 8) && (hit & 16)) ? wxCURSOR_SIZENWSE : wxCURSOR_SIZENESW)
            : h    ? wxCURSOR_SIZEWE
                   : wxCURSOR_SIZENS;
    }
    e.SetCursor(wxCursor(c));
}

void CRegionPreviewStatic::Nudge(int keyCode) {
    m_selection = NudgeSelection(m_selection, keyCode, m_picW, m_picH, m_minW, m_minH);
    Report();
    Refresh();
}

} // namespace orvix
