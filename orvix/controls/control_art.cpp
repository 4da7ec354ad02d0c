/*
 * Draws the slider and delete button pictures in memory with fixed sizes and mostly fixed colours;
 * each call returns a new bitmap and keeps nothing.
 */
#include "control_art.h"

#include <wx/dcmemory.h>
#include <wx/settings.h>

namespace orvix {

wxBitmap SliderChannelBitmap(bool active) {
    wxBitmap bmp(100, 17, 24);
    wxMemoryDC dc(bmp);
    dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
    dc.Clear();
    const wxColour fill = active ? wxColour(0x2F, 0x6F, 0xD0) : wxColour(0xB8, 0xB8, 0xB8);
    dc.SetPen(wxPen(wxColour(0x70, 0x70, 0x70)));
    dc.SetBrush(wxBrush(fill));
    dc.DrawRoundedRectangle(2, 6, 96, 6, 2);
    dc.SelectObject(wxNullBitmap);
    return bmp;
}

wxBitmap SliderThumbBitmap(bool active) {
    wxBitmap bmp(23, 11, 24);
    wxMemoryDC dc(bmp);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    dc.SetPen(wxPen(wxColour(0x30, 0x30, 0x30)));
    dc.SetBrush(wxBrush(active ? wxColour(0xFF, 0xC0, 0x40) : wxColour(0xF0, 0xF0, 0xF0)));
    dc.DrawRoundedRectangle(0, 0, 23, 11, 3);
    dc.SelectObject(wxNullBitmap);
    return bmp;
}

wxBitmap PushButtonFace(int state) {
    wxBitmap bmp(57, 21, 24);
    wxMemoryDC dc(bmp);
    // Any state other than 1 or 2 gets the face of a button that is up.
    const wxColour face = state == 2 ? wxColour(0xB0, 0xB0, 0xB0)
                        : state == 1 ? wxColour(0x8E, 0x1E, 0x1E)
                                     : wxColour(0xC0, 0x30, 0x30);
    dc.SetBackground(wxBrush(face));
    dc.Clear();
    // Light top and left edges over dark bottom and right ones look raised; state 1 swaps the
    // pens, so the button looks pressed.
    dc.SetPen(wxPen(state == 1 ? wxColour(0x40, 0x10, 0x10) : wxColour(0xE8, 0x80, 0x80)));
    dc.DrawLine(0, 0, 56, 0);
    dc.DrawLine(0, 0, 0, 20);
    dc.SetPen(wxPen(state == 1 ? wxColour(0xE8, 0x80, 0x80) : wxColour(0x40, 0x10, 0x10)));
    dc.DrawLine(56, 0, 56, 20);
    // DrawLine leaves out its end point, so this runs to 57 to cover the corner pixel at 56.
    dc.DrawLine(0, 20, 57, 20);
    dc.SelectObject(wxNullBitmap);
    return bmp;
}

} // namespace orvix
