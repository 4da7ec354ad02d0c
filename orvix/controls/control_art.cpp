#include "control_art.h"

#include <wx/dcmemory.h>
#include <wx/settings.h>

namespace orvix {

namespace {

struct IconLook {
    unsigned colour;  // 0xRRGGBB
    const char* mark;
};

// One colour and letter per icon cell, in the order of the type icon table.
constexpr IconLook kIcons[kItemTypeIconCount] = {
    {0x2E7D32, "P"}, {0x455A64, "T"}, {0xC62828, "C"}, {0x6A1B9A, "R"}, {0x00838F, "W"}, {0xEF6C00, "E"},
    {0x1565C0, "T"}, {0x283593, "R"}, {0x558B2F, "A"}, {0x4E342E, "9"}, {0xAD1457, "Z"}, {0x00695C, "S"},
    {0x37474F, "|"}, {0xD84315, "0"}, {0xF9A825, "*"}, {0x5D4037, "D"}, {0x424242, "K"}, {0x0277BD, "i"},
    {0x6D4C41, "="}, {0x303F9F, "M"}, {0x7B1FA2, "Y"}, {0x1B5E20, ">"},
};

wxColour Rgb(unsigned v) { return wxColour((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF); }

} // namespace

wxBitmap ItemTypeIconStrip() {
    wxBitmap bmp(16 * kItemTypeIconCount, 16, 24);
    wxMemoryDC dc(bmp);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    wxFont font(wxFontInfo(8).Bold());
    dc.SetFont(font);
    for (int i = 0; i < kItemTypeIconCount; ++i) {
        const int x = i * 16;
        dc.SetPen(wxPen(Rgb(kIcons[i].colour)));
        dc.SetBrush(wxBrush(Rgb(kIcons[i].colour)));
        dc.DrawRoundedRectangle(x + 1, 1, 14, 14, 3);
        dc.SetTextForeground(*wxWHITE);
        const wxString mark = kIcons[i].mark;
        const wxSize ext = dc.GetTextExtent(mark);
        dc.DrawText(mark, x + (16 - ext.x) / 2, (16 - ext.y) / 2);
    }
    dc.SelectObject(wxNullBitmap);
    return bmp;
}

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
    const wxColour face = state == 2 ? wxColour(0xB0, 0xB0, 0xB0)
                        : state == 1 ? wxColour(0x8E, 0x1E, 0x1E)
                                     : wxColour(0xC0, 0x30, 0x30);
    dc.SetBackground(wxBrush(face));
    dc.Clear();
    dc.SetPen(wxPen(state == 1 ? wxColour(0x40, 0x10, 0x10) : wxColour(0xE8, 0x80, 0x80)));
    dc.DrawLine(0, 0, 56, 0);
    dc.DrawLine(0, 0, 0, 20);
    dc.SetPen(wxPen(state == 1 ? wxColour(0xE8, 0x80, 0x80) : wxColour(0x40, 0x10, 0x10)));
    dc.DrawLine(56, 0, 56, 20);
    dc.DrawLine(0, 20, 57, 20);
    dc.SelectObject(wxNullBitmap);
    return bmp;
}

} // namespace orvix
