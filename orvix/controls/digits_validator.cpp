#include "digits_validator.h"

namespace orvix {

// Runs before the digit filter of the base class, which would take the
// key's character and eat the event: a key with a modifier is handed on
// as no character at all, so the filter lets it pass and the toolkit
// looks for the access key.
wxBEGIN_EVENT_TABLE(CDigitsValidator, wxTextValidator)
    EVT_CHAR(CDigitsValidator::OnModifiedChar)
wxEND_EVENT_TABLE()

void CDigitsValidator::OnModifiedChar(wxKeyEvent& event) {
    event.Skip();
    if (event.AltDown() || event.ControlDown() || event.MetaDown()) event.m_uniChar = WXK_NONE;
}

} // namespace orvix
