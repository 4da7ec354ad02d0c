/*
 * Draws small square pictures with wxWidgets calls on a grid of 24 by 24 units, scaled to the
 * pixel size asked for. Each drawing function makes its own canvas, paints shapes in grid units
 * and ends with Done, which detaches the drawing context and turns the background colour into
 * transparency. Later shapes cover earlier ones, so the order of the calls is part of each
 * picture.
 */
#include "frame_art.h"

#include "main_frame.h"

#include <wx/dcmemory.h>

namespace orvix {
namespace {

// Pixels of exactly this colour become transparent in Done, so no shape may be painted with it.
const wxColour kMaskColour(255, 0, 255);

struct Canvas {
    explicit Canvas(int size) : bmp(size, size, 24), dc(bmp), s(size / 24.0) {
        dc.SetBackground(wxBrush(kMaskColour));
        dc.Clear();
    }
    // Scales a grid value to the nearest pixel, for y, widths and radii too: at size 32, 5 units
    // give 6.67, plus 0.5, cut to 7.
    int X(double v) const { return static_cast<int>(v * s + 0.5); }
    void Rect(double x, double y, double w, double h, const wxColour& fill, const wxColour& line) {
        dc.SetPen(wxPen(line));
        dc.SetBrush(wxBrush(fill));
        dc.DrawRectangle(X(x), X(y), X(w), X(h));
    }
    void Poly(std::initializer_list<wxPoint> pts, const wxColour& fill, const wxColour& line) {
        std::vector<wxPoint> v;
        for (auto p : pts) v.emplace_back(X(p.x), X(p.y));
        dc.SetPen(wxPen(line));
        dc.SetBrush(wxBrush(fill));
        dc.DrawPolygon(static_cast<int>(v.size()), v.data());
    }
    void Circle(double x, double y, double r, const wxColour& fill, const wxColour& line) {
        // A small size could round the outline to 0 pixels; the lower bound keeps it at 1.
        dc.SetPen(wxPen(line, std::max(1, X(1.5))));
        dc.SetBrush(fill.IsOk() ? wxBrush(fill) : *wxTRANSPARENT_BRUSH);
        dc.DrawCircle(X(x), X(y), X(r));
    }
    void Line(double x1, double y1, double x2, double y2, const wxColour& c, double width = 2) {
        dc.SetPen(wxPen(c, std::max(1, X(width))));
        dc.DrawLine(X(x1), X(y1), X(x2), X(y2));
    }
    void Page(double x, double y) {
        // A sheet of 14 by 18 units with its top right corner cut by 4. Fractions of x and y are
        // dropped before scaling.
        Poly({{int(x), int(y)}, {int(x) + 10, int(y)}, {int(x) + 14, int(y) + 4}, {int(x) + 14, int(y) + 18},
              {int(x), int(y) + 18}},
             *wxWHITE, wxColour(80, 80, 80));
    }
    wxBitmap Done() {
        // The bitmap must leave the drawing context before its mask is set, so nothing can be
        // drawn after this call.
        dc.SelectObject(wxNullBitmap);
        // The bitmap takes ownership of the mask.
        bmp.SetMask(new wxMask(bmp, kMaskColour));
        return bmp;
    }
    wxBitmap bmp;
    // Declared after bmp because it is constructed on it, and so is destroyed first.
    wxMemoryDC dc;
    double s;
};

const wxColour kDark(60, 60, 60);

} // namespace

wxBitmap DrawAppBitmap(int size) {
    Canvas c(size);
    c.Rect(1, 4, 22, 16, wxColour(20, 20, 20), kDark);
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 5; ++col) {
            // Neighbours alternate: row 0, column 0 is amber, and row 0, column 1 is red.
            wxColour led = (row + col) % 2 ? wxColour(255, 60, 40) : wxColour(255, 200, 0);
            c.Circle(4 + col * 4, 8 + row * 4, 1.2, led, led);
        }
    return c.Done();
}

wxIcon AppIcon(int size) {
    wxIcon icon;
    icon.CopyFromBitmap(DrawAppBitmap(size));
    return icon;
}

wxBitmap DrawButtonImage(int commandId, int size) {
    Canvas c(size);
    // Expects the program's own command ids, not the values WxCommandId returns.
    switch (commandId) {
    case ID_FILE_NEW:
        c.Page(5, 3);
        break;
    case ID_FILE_OPEN:
        c.Poly({{2, 6}, {9, 6}, {11, 8}, {20, 8}, {20, 20}, {2, 20}}, wxColour(240, 200, 80), wxColour(150, 110, 20));
        c.Poly({{5, 11}, {23, 11}, {20, 20}, {2, 20}}, wxColour(255, 225, 120), wxColour(150, 110, 20));
        break;
    case ID_FILE_SAVE:
        c.Rect(3, 3, 18, 18, wxColour(50, 90, 180), wxColour(20, 40, 100));
        c.Rect(7, 3, 10, 7, *wxWHITE, wxColour(20, 40, 100));
        c.Rect(6, 13, 12, 8, wxColour(220, 220, 220), wxColour(20, 40, 100));
        break;
    case ID_EDIT_CUT:
        c.Line(8, 3, 15, 15, kDark);
        c.Line(16, 3, 9, 15, kDark);
        // The null colour is not IsOk, so Circle leaves the ring hollow and its inside stays
        // transparent.
        c.Circle(7, 18, 3, wxNullColour, wxColour(200, 40, 40));
        c.Circle(17, 18, 3, wxNullColour, wxColour(200, 40, 40));
        break;
    case ID_EDIT_COPY:
        c.Page(3, 2);
        c.Page(8, 5);
        break;
    case ID_EDIT_PASTE:
        c.Rect(3, 4, 15, 18, wxColour(180, 130, 70), wxColour(110, 70, 30));
        c.Rect(7, 2, 7, 4, wxColour(200, 200, 200), kDark);
        c.Page(9, 8);
        break;
    case ID_RUN:
        c.Poly({{6, 3}, {20, 12}, {6, 21}}, wxColour(40, 170, 60), wxColour(20, 100, 30));
        break;
    case ID_STOP:
        c.Rect(5, 5, 14, 14, wxColour(210, 40, 40), wxColour(130, 20, 20));
        break;
    case ID_CONNECT:
        c.Rect(2, 9, 8, 6, wxColour(90, 90, 90), kDark);
        c.Rect(14, 9, 8, 6, wxColour(90, 90, 90), kDark);
        c.Line(10, 12, 14, 12, wxColour(40, 170, 60), 3);
        c.Line(6, 9, 6, 4, kDark);
        c.Line(18, 15, 18, 20, kDark);
        break;
    case ID_TRANSMIT_SCENARIO:
        c.Rect(9, 4, 14, 12, wxColour(20, 20, 20), kDark);
        for (int col = 0; col < 3; ++col) c.Circle(12 + col * 4, 10, 1.2, wxColour(255, 70, 40), wxColour(255, 70, 40));
        // Drawn last so that the arrow lies over the board's lower left corner.
        c.Poly({{1, 16}, {7, 16}, {7, 13}, {12, 18}, {7, 23}, {7, 20}, {1, 20}}, wxColour(240, 150, 30),
               wxColour(160, 90, 10));
        break;
    case ID_APP_ABOUT:
        c.Circle(12, 12, 9, wxColour(50, 110, 200), wxColour(30, 70, 150));
        c.Rect(11, 10, 2.5, 8, *wxWHITE, *wxWHITE);
        // The same 2.5 units as the stem below, so both round to one width.
        c.Rect(11, 6, 2.5, 2.5, *wxWHITE, *wxWHITE);
        break;
    default:
        c.Rect(4, 4, 16, 16, wxColour(200, 200, 200), kDark);
        break;
    }
    return c.Done();
}

} // namespace orvix
