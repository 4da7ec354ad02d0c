/*
 * Turns typed text into a whole number within a field's range and words the refusal when it is
 * none. FirstRefused runs TypedNumber over a form's fields and stops at the first failure.
 * NumberRefusal then words the message for one field, naming it through FieldName. No state is
 * kept between calls.
 */
#include "typed_number.h"

#include "platform/reasons.h"
#include "platform/resources.h"

namespace orvix {

namespace {
constexpr unsigned IDS_NUMBER_OUT_OF_RANGE = 62871;
constexpr unsigned IDS_NUMBER_OUT_OF_RANGE_NO_UNIT = 62872;
} // namespace

std::optional<int64_t> TypedNumber(const std::string& text, int64_t low, int64_t high) {
    const size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos) return std::nullopt;
    const size_t end = text.find_last_not_of(" \t") + 1;
    size_t i = begin;
    const bool negative = text[i] == '-';
    if (negative) {
        if (low >= 0) return std::nullopt;
        ++i;
    }
    if (i == end) return std::nullopt;
    // Built towards the sign's side so that the far end of 64 bits is
    // reached without passing it.
    int64_t v = 0;
    for (; i < end; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return std::nullopt;
        const int digit = c - '0';
        if (negative) {
            // Tested before the multiplication so that v * 10 - digit cannot overflow. With low
            // -128 and v -12, digit 9 gives the bound -119 / 10 = -11 and is refused, while digit
            // 8 gives -12 and passes.
            if (v < (low + digit) / 10) return std::nullopt;
            v = v * 10 - digit;
            // Division rounds towards 0, so with a low of -5 the test above lets "-8" through (3 /
            // 10 is 0).
            if (v < low) return std::nullopt;
        } else {
            if (v > (high - digit) / 10) return std::nullopt;
            v = v * 10 + digit;
        }
    }
    // A value still below low may grow with its next digit, so low is tested only after the last
    // one.
    if (v < low || v > high) return std::nullopt;
    return v;
}

std::string FieldName(const std::string& label) {
    std::string name;
    for (size_t i = 0; i < label.size(); ++i) {
        const char c = label[i];
        // "(&X)" after a label, or "&" before its letter.
        if (c == '(' && i + 3 < label.size() && label[i + 1] == '&' && label[i + 3] == ')') {
            // Together with the loop's own step this passes all four characters.
            i += 3;
            continue;
        }
        if (c == '&') continue;
        if (c == ' ' && (name.empty() || name.back() == ' ')) continue;
        name += c;
    }
    while (!name.empty() && (name.back() == ' ' || name.back() == ':')) name.pop_back();
    return name;
}

std::string NumberRefusal(const NumberField& f) {
    const std::string name = FieldName(f.label), low = std::to_string(f.low), high = std::to_string(f.high);
    if (f.unit.empty()) return FillText(LoadResString(IDS_NUMBER_OUT_OF_RANGE_NO_UNIT), {name, low, high});
    return FillText(LoadResString(IDS_NUMBER_OUT_OF_RANGE), {name, low, high, f.unit});
}

int FirstRefused(const std::vector<TypedField>& typed) {
    for (size_t i = 0; i < typed.size(); ++i)
        if (!TypedNumber(typed[i].text, typed[i].field->low, typed[i].field->high)) return static_cast<int>(i);
    return -1;
}

} // namespace orvix
