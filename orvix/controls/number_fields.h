// The check every form that sends to a board makes of its typed numbers
// before anything goes out (orvix/model/typed_number.h holds the rule).
#pragma once

#include "orvix/model/typed_number.h"

#include <string>
#include <vector>

#include <wx/spinctrl.h>

namespace orvix {

// A spin control that keeps what the user typed. The toolkit's own spin
// button, when it loses the keyboard (a click on Send), rewrites a text
// that is no number in its range as the nearest number ("5x" as 5, "30" as
// 23), so the check at Send would see a value nobody typed; this one leaves
// such a text standing for the check to refuse, and keeps its last number.
class CTypedSpinCtrl : public wxSpinCtrl {
public:
    CTypedSpinCtrl(wxWindow* parent, int id, int low, int high, int initial);
    // A value set by the program replaces whatever text stands.
    using wxSpinCtrl::SetValue;
    void SetValue(int value);
    GTKInputResult GTKInput(double* value) const override;
    bool GTKOutput(wxString* text) const override;

private:
    mutable bool m_holdText = false;
    mutable double m_heldValue = 0;  // the number kept when the text was refused
};

// What a field's control shows: an edit's text, a spin control's text
// (which may differ from the number it last took), else "".
std::string ShownText(const wxWindow* control);

// Each field's control, found in `dialog` by its id, against the field's
// range. The first refused gets a box naming field, range and unit (under
// `caption`) and then the keyboard: false. A disabled or missing control
// holds nothing the user typed and is passed over.
bool CheckNumberFields(wxWindow* dialog, const std::vector<NumberField>& fields, const std::string& caption);

} // namespace orvix
