// A text field that takes digits only. Typed characters other than digits
// are refused as the field's usual filter refuses them, but a key held with
// Alt, Ctrl or the Super key is no character for the field: it goes on to
// the dialog, so an access key (Alt+O on OK) works with the cursor in the
// field as it does anywhere else.
#pragma once

#include <wx/valtext.h>

namespace orvix {

class CDigitsValidator : public wxTextValidator {
public:
    CDigitsValidator() : wxTextValidator(wxFILTER_DIGITS) {}
    CDigitsValidator(const CDigitsValidator& other) : wxTextValidator(other) {}
    wxObject* Clone() const override { return new CDigitsValidator(*this); }

private:
    void OnModifiedChar(wxKeyEvent& event);
    wxDECLARE_EVENT_TABLE();
};

} // namespace orvix
