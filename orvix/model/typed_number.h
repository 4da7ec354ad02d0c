// The numbers a user types into a form that sends to a board. Each field
// has its range and unit; a text that is no whole number in that range is
// refused with a box that names the field, the range and the unit, and the
// form sends nothing. Never clamped, never read as 0: what goes out is what
// the user typed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvix {

struct NumberField {
    int control = 0;      // the control's id in its dialog
    std::string label;    // the field's label as the form shows it
    int64_t low = 0, high = 0;
    std::string unit;     // as the form shows it; empty when the value has none
};

// The value of `text`: a whole number from `low` to `high` (blanks around it
// allowed, a minus sign only before a number and only when `low` is below
// 0), else nothing: letters, an empty field, a fraction, a number past
// either end or past what 64 bits hold.
std::optional<int64_t> TypedNumber(const std::string& text, int64_t low, int64_t high);

// The field as a sentence names it: the label's blanks of alignment made
// one, its access key mark and its colon gone.
std::string FieldName(const std::string& label);

// The refusal of a typed value, in the interface language.
std::string NumberRefusal(const NumberField& field);

struct TypedField {
    const NumberField* field = nullptr;
    std::string text;  // what the control shows
};
// The first of `typed` that is refused (its position), or -1.
int FirstRefused(const std::vector<TypedField>& typed);

} // namespace orvix
