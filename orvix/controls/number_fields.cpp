/*
 * Keeps a spin control's refused text on screen and checks a form's typed numbers before they are
 * used. GTKInput reads the text and decides whether to hold it, and GTKOutput then leaves it
 * standing or shows the number. CheckNumberFields reads the shown text, not the stored number, so
 * the held text is what gets judged.
 */
#include "number_fields.h"

#include "platform/ui_services.h"

#include <gtk/gtk.h>
#include <wx/textctrl.h>

namespace orvix {

CTypedSpinCtrl::CTypedSpinCtrl(wxWindow* parent, int id, int low, int high, int initial)
    : wxSpinCtrl(parent, id, wxString::Format("%d", initial), wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, low,
                 high, initial) {}

void CTypedSpinCtrl::SetValue(int value) {
    m_holdText = false;
    wxSpinCtrl::SetValue(value);
    // Setting the number it already holds may leave the text as it stood:
    // then the text is written anew.
    if (GetTextValue() != wxString::Format("%d", value)) {
        // The call above may have read the old text through GTKInput and set the hold again.
        m_holdText = false;
        wxSpinCtrl::SetValue(wxString::Format("%d", value));
    }
}

wxSpinCtrl::GTKInputResult CTypedSpinCtrl::GTKInput(double* value) const {
    const std::optional<int64_t> typed = TypedNumber(GetTextValue().utf8_string(), GetMin(), GetMax());
    m_holdText = !typed;
    // A refused text hands back the current number, so "5x" typed over 7 leaves 7 and the text is
    // held.
    m_heldValue = gtk_spin_button_get_value(GTK_SPIN_BUTTON(m_widget));
    *value = typed ? static_cast<double>(*typed) : m_heldValue;
    return GTKInput_Converted;
}

bool CTypedSpinCtrl::GTKOutput(wxString* text) const {
    // An arrow or a button that steps the number shows the new number.
    if (m_holdText && gtk_spin_button_get_value(GTK_SPIN_BUTTON(m_widget)) != m_heldValue) m_holdText = false;
    // With "5x" held at 7, an arrow to 8 has ended the hold above, so "8" is written; otherwise
    // the text goes back unchanged.
    if (!m_holdText) return wxSpinCtrl::GTKOutput(text);
    *text = GetTextValue();
    return true;
}

std::string ShownText(const wxWindow* control) {
    if (const auto* edit = dynamic_cast<const wxTextCtrl*>(control)) return edit->GetValue().utf8_string();
    if (const auto* spin = dynamic_cast<const wxSpinCtrl*>(control)) return spin->GetTextValue().utf8_string();
    return {};
}

bool CheckNumberFields(wxWindow* dialog, const std::vector<NumberField>& fields, const std::string& caption) {
    std::vector<TypedField> typed;
    std::vector<wxWindow*> controls;
    for (const NumberField& f : fields) {
        wxWindow* control = dialog->FindWindow(f.control);
        if (!control || !control->IsEnabled()) continue;
        typed.push_back({&f, ShownText(control)});
        // Grows in step with `typed`, so the refused index finds its control too, even after
        // skipped fields.
        controls.push_back(control);
    }
    const int refused = FirstRefused(typed);
    if (refused < 0) return true;
    Ui().ShowMessage(NumberRefusal(*typed[static_cast<size_t>(refused)].field), caption, MsgIcon::Warning);
    wxWindow* control = controls[static_cast<size_t>(refused)];
    if (control->IsShownOnScreen()) control->SetFocus();
    return false;
}

} // namespace orvix
