/*
 * Shows a colour as a swatch on a button and lets the user pick another from a popup menu or the
 * system colour dialog. A click ends in Choose, which only sends an event and leaves the button's
 * own colour alone; the swatch changes when the handler calls SetColour. The menu entries and the
 * colours share one index, which is turned into a menu id and back.
 */
#include "orvix/controls/colour_picker_button.h"

#include "orvix/model/property_values.h"
#include "platform/resources.h"

#include <wx/bitmap.h>
#include <wx/colordlg.h>
#include <wx/dcmemory.h>
#include <wx/menu.h>

namespace orvix {

wxDEFINE_EVENT(EVT_PICKER_COLOR_CHOSEN, wxCommandEvent);
wxDEFINE_EVENT(EVT_LEDPICKER_COLOR_CHOSEN, wxCommandEvent);

namespace {
// Red is the lowest byte: 0x0000FF becomes (255, 0, 0), and FromWx packs it back the same way.
wxColour ToWx(uint32_t cr) { return wxColour(cr & 0xFF, (cr >> 8) & 0xFF, (cr >> 16) & 0xFF); }
uint32_t FromWx(const wxColour& c) { return c.Red() | c.Green() << 8 | c.Blue() << 16; }
// Must stay at or above kPickerColourCount, or the custom entry would share its id with a colour.
constexpr int kCustomItem = 8;
} // namespace

CColourPickerButton::CColourPickerButton(wxWindow* parent, wxWindowID id, Kind kind, const wxSize& size)
    : wxButton(parent, id, wxEmptyString, wxDefaultPosition, size), m_kind(kind) {
    Bind(wxEVT_BUTTON, &CColourPickerButton::OnClick, this);
    Redraw();
}

void CColourPickerButton::SetColour(uint32_t colorref) {
    // Drops the top byte, so the stored value compares as a plain 0x00BBGGRR colour.
    m_colour = colorref & 0xFFFFFF;
    Redraw();
}

int CColourPickerButton::GetColourIndex() const { return PickerColourIndex(m_colour); }

void CColourPickerButton::Redraw() {
    const wxSize size = GetClientSize();
    // Leaves a margin for the button's frame, 90 x 28 giving 74 x 16, and never goes below 8 when
    // the button has little or no size yet.
    wxBitmap swatch(std::max(8, size.x - 16), std::max(8, size.y - 12));
    {
        wxMemoryDC dc(swatch);
        dc.SetBrush(wxBrush(ToWx(m_colour)));
        dc.SetPen(*wxGREY_PEN);
        dc.DrawRectangle(0, 0, swatch.GetWidth(), swatch.GetHeight());
    }
    SetBitmap(swatch);
    Refresh();
    Update();
}

void CColourPickerButton::Choose(uint32_t colorref) {
    wxCommandEvent event(m_kind == Kind::Picker ? EVT_PICKER_COLOR_CHOSEN : EVT_LEDPICKER_COLOR_CHOSEN, GetId());
    event.SetEventObject(this);
    event.SetExtraLong(static_cast<long>(colorref & 0xFFFFFF));
    // Handled synchronously: the dialog's handler has run by the time this returns.
    ProcessWindowEvent(event);
}

void CColourPickerButton::OnClick(wxCommandEvent&) {
    wxMenu menu;
    // Every entry in the interface language, the eight colours as "Custom...".
    constexpr unsigned IDS_COLOUR_BLACK = 62170;  // then red, green, ... white, in the pickers' order
    for (int i = 0; i < kPickerColourCount; ++i) {
        const std::string name = LoadResString(IDS_COLOUR_BLACK + static_cast<unsigned>(i));
        // The built-in name stands in when the string table has none, so no entry is left blank.
        menu.Append(wxID_HIGHEST + 1 + i, name.empty() ? wxString(kPickerColourNames[i]) : wxString::FromUTF8(name));
    }
    menu.AppendSeparator();
    constexpr unsigned IDS_PICKER_CUSTOM = 62163, IDS_TITLE_CHOOSE_COLOR = 62164;
    const std::string custom = LoadResString(IDS_PICKER_CUSTOM);
    menu.Append(wxID_HIGHEST + 1 + kCustomItem, custom.empty() ? wxString("Custom...") : wxString::FromUTF8(custom));
    const int chosen = GetPopupMenuSelectionFromUser(menu, 0, GetSize().y);
    if (chosen == wxID_NONE) return;
    // Undoes the offset used when appending: index 3 went in as wxID_HIGHEST + 4 and comes back as
    // 3.
    const int item = chosen - wxID_HIGHEST - 1;
    if (item >= 0 && item < kPickerColourCount) {
        Choose(kPickerColours[item]);
    } else if (item == kCustomItem) {
        wxColourData data;
        data.SetColour(ToWx(m_colour));
        wxColourDialog dlg(this, &data);
        if (const std::string title = LoadResString(IDS_TITLE_CHOOSE_COLOR); !title.empty())
            dlg.SetTitle(wxString::FromUTF8(title));
        // Leaving the colour dialog any other way sends no event.
        if (dlg.ShowModal() == wxID_OK) Choose(FromWx(dlg.GetColourData().GetColour()));
    }
}

} // namespace orvix
