// The colour button of the item dialogs: a swatch button whose menu offers
// the eight board colours by name and "Custom..." (the system colour
// dialog). A choice sets the button's colour and tells the dialog with
// EVT_PICKER_COLOR_CHOSEN (the plain picker, message 2028) or
// EVT_LEDPICKER_COLOR_CHOSEN (the LED picker, message 2038); the event's id
// is the button's id and its extra long the chosen COLORREF (0x00BBGGRR).
#pragma once

#include <cstdint>

#include <wx/bmpbuttn.h>
#include <wx/button.h>

namespace orvix {

constexpr int WM_PICKER_COLOR_CHOSEN = 2028;
constexpr int WM_LEDPICKER_COLOR_CHOSEN = 2038;

wxDECLARE_EVENT(EVT_PICKER_COLOR_CHOSEN, wxCommandEvent);
wxDECLARE_EVENT(EVT_LEDPICKER_COLOR_CHOSEN, wxCommandEvent);

class CColourPickerButton : public wxButton {
public:
    enum class Kind { Picker, LedPicker };
    CColourPickerButton(wxWindow* parent, wxWindowID id, Kind kind, const wxSize& size = wxSize(90, 28));

    void SetColour(uint32_t colorref);
    uint32_t GetColour() const { return m_colour; }
    // COLOR_INDEX of the colour (0 when it is not one of the eight).
    int GetColourIndex() const;
    // What a choice in the menu does: sends the notification. The dialog
    // then sets the colour itself, as it does for a real choice.
    void Choose(uint32_t colorref);

private:
    void OnClick(wxCommandEvent&);
    void Redraw();

    Kind m_kind;
    uint32_t m_colour = 0;
};

} // namespace orvix
