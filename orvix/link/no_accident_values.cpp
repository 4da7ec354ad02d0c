/*
 * Converts hour totals between a low/high pair of 32-bit fields, a 64-bit number and the text of a
 * form, where unit 0 counts in days. RecordAsShown sends each pair through text and back, so the
 * result holds just what the form can display. Out-of-range numbers are mostly clamped and
 * impossible dates replaced by the caller's today.
 */
#include "no_accident_values.h"

#include "orvix/model/typed_number.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <utility>

namespace orvix {

int64_t JoinHours(int32_t low, int32_t high) { return static_cast<int64_t>(high) * kNoAccidentSplit + low; }

void SplitHours(int64_t hours, int32_t& low, int32_t& high) {
    hours = std::max<int64_t>(hours, 0);
    const int64_t h = std::min<int64_t>(hours / kNoAccidentSplit, INT32_MAX);
    high = static_cast<int32_t>(h);
    // The remainder stays below kNoAccidentSplit unless high was capped; then it can outgrow 32
    // bits, so low is capped too.
    low = static_cast<int32_t>(hours - h * kNoAccidentSplit > INT32_MAX ? INT32_MAX : hours - h * kNoAccidentSplit);
}

std::string HoursText(int64_t hours, uint32_t unit) {
    // Days round down: 49 hours give 2. Negative totals end up as 0 below.
    int64_t v = unit == 0 ? hours / 24 - (hours % 24 < 0 ? 1 : 0) : hours;
    return std::to_string(std::max<int64_t>(v, 0));
}

namespace {
int64_t Number(const std::string& text) {
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (end == text.c_str()) return 0;
    // Text too large for 64 bits gets the largest value that can still be multiplied by 24.
    if (errno == ERANGE) return v < 0 ? 0 : INT64_MAX / 24;
    return v;
}
} // namespace

int64_t HoursOfText(const std::string& text, uint32_t unit) {
    int64_t v = std::clamp<int64_t>(Number(text), 0, INT64_MAX / 24);
    return unit == 0 ? v * 24 : v;
}

int64_t LargestTyped(int64_t maxHours, uint32_t unit) { return unit == 0 ? maxHours / 24 : maxHours; }

// The rule every form that sends to a board applies to a typed number.
std::optional<int64_t> TypedValue(const std::string& text, int64_t largest) { return TypedNumber(text, 0, largest); }

bool IsCalendarDate(uint32_t yymmdd) {
    if (yymmdd > 991231) return false;
    const int day = static_cast<int>(yymmdd % 100), month = static_cast<int>(yymmdd / 100 % 100);
    const int year = 2000 + static_cast<int>(yymmdd / 10000);
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1) return false;
    const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    // 240229 passes because 2024 is a leap year; 230229 fails against 28.
    return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

uint32_t ShownDate(uint32_t yymmdd, uint32_t today) { return IsCalendarDate(yymmdd) ? yymmdd : today; }

NoAccidentRecord RecordAsShown(const NoAccidentRecord& record, uint32_t unit, uint32_t today) {
    NoAccidentRecord shown = record;
    // The pairs are copied but hold pointers, so SplitHours writes into shown. With unit 0, 49
    // hours become "2" and return as 48.
    for (auto [low, high] : {std::pair{&shown.targetLow, &shown.targetHigh},
                             std::pair{&shown.achievedLow, &shown.achievedHigh},
                             std::pair{&shown.incrementLow, &shown.incrementHigh}})
        SplitHours(HoursOfText(HoursText(JoinHours(*low, *high), unit), unit), *low, *high);
    shown.unit = unit == 1 ? 1 : 0;
    shown.expectedDate = ShownDate(shown.expectedDate, today);
    shown.startDate = ShownDate(shown.startDate, today);
    return shown;
}

DepartmentRecord DepartmentAsShown(const DepartmentRecord& record, uint32_t today) {
    DepartmentRecord shown = record;
    if (shown.unit != 0 && shown.unit != 1) shown.unit = 0;
    if (shown.increment <= 0) shown.increment = 24;
    const int32_t per = shown.unit == 0 ? 24 : 1;
    // Negatives become 0 before the rounding down to whole days; with unit 0, 49 becomes 48.
    for (int32_t* v : {&shown.target, &shown.achieved, &shown.increment}) *v = std::max(*v, 0) / per * per;
    shown.expectedDate = static_cast<int32_t>(ShownDate(static_cast<uint32_t>(shown.expectedDate), today));
    shown.startDate = static_cast<int32_t>(ShownDate(static_cast<uint32_t>(shown.startDate), today));
    return shown;
}

int32_t DepartmentHoursOfText(const std::string& text, int32_t unit) {
    // The day limit is 89478485, which gives 2147483640 hours and still fits the 32-bit result.
    const int64_t limit = unit == 0 ? INT32_MAX / 24 : INT32_MAX;
    const int64_t v = std::clamp<int64_t>(Number(text), 0, limit);
    return static_cast<int32_t>(unit == 0 ? v * 24 : v);
}

void SetDepartmentName(DepartmentRecord& r, const std::string& cp949) {
    size_t n = 0;
    // Walk whole characters: a lead byte (0x81-0xFE) takes its trail byte.
    while (n < cp949.size()) {
        const unsigned char c = static_cast<unsigned char>(cp949[n]);
        const size_t len = c >= 0x81 && c <= 0xFE && n + 1 < cp949.size() ? 2 : 1;
        // At most 31 bytes are taken: after 30, a two-byte character is left out whole instead of
        // being cut.
        if (n + len > 31 || c == 0) break;
        n += len;
    }
    // Clears what a longer earlier name would leave behind the new one.
    r.name.fill(0);
    std::copy_n(cp949.begin(), n, r.name.begin());
}

bool TakeEditedNoAccident(NoAccidentRecord& engine, const NoAccidentRecord& edited, uint32_t today) {
    if (edited == engine) return false;
    engine = edited;
    // Stamped after the assignment, which would otherwise overwrite it with the edited record's
    // date.
    engine.updateDate = today;
    return true;
}

} // namespace orvix
