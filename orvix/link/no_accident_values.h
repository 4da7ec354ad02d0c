// The numbers of the no-accident dialogs: hours split in a high and a low
// part, shown in days or hours, and department names cut to what the
// record holds. A value is converted only when the user edits it, so
// opening a dialog and pressing OK changes nothing; what "Send" writes to
// the board is the record as the dialog shows it, value, unit and dates,
// and a typed value the record cannot hold is refused, never clamped.
#pragma once

#include "board_records.h"

#include <cstdint>
#include <optional>
#include <string>

namespace orvix {

inline constexpr int64_t kNoAccidentSplit = 1000000000;
// The largest value of each record, in hours: the site record's two signed
// parts (high at most 2147483647, low below the split), a department's one
// signed 32-bit field.
inline constexpr int64_t kNoAccidentMaxHours = int64_t{2147483647} * kNoAccidentSplit + (kNoAccidentSplit - 1);
inline constexpr int64_t kDepartmentMaxHours = 2147483647;

// The largest number a user may type for a value in `unit` (0 days: the
// whole days within `maxHours`; 1 hours).
int64_t LargestTyped(int64_t maxHours, uint32_t unit);
// A typed value: a whole number from 0 to `largest` (blanks around it
// allowed), else nothing: a sign, a fraction, other text, an empty field
// or a number past `largest` is no value the record can hold.
std::optional<int64_t> TypedValue(const std::string& text, int64_t largest);
// yymmdd of a day of the calendar (year 2000 + yy).
bool IsCalendarDate(uint32_t yymmdd);
// The date a dialog's picker shows for a record's date: the date itself,
// or `today` for one the record cannot mean (991399, 0).
uint32_t ShownDate(uint32_t yymmdd, uint32_t today);

// high x 1000000000 + low, both read as signed.
int64_t JoinHours(int32_t low, int32_t high);
// Negative values are 0; the parts by 64-bit integer division (a value too
// large for the high part is kept at its largest).
void SplitHours(int64_t hours, int32_t& low, int32_t& high);
// The text of a value in a unit (0 days: hours / 24 rounded down; 1 hours).
std::string HoursText(int64_t hours, uint32_t unit);
// What the user typed, back in hours (text that is no number reads 0).
int64_t HoursOfText(const std::string& text, uint32_t unit);
// The record as the dialog shows it in `unit`: each value read back from
// its shown text, so that in days it holds whole days (1234 hours, shown
// as 51 days, become 1224); the unit the dialog shows (a board's unit 5
// is shown as days and becomes 0); each date as its picker shows it
// (ShownDate). What the dialog's "Send" writes to the board.
NoAccidentRecord RecordAsShown(const NoAccidentRecord& record, uint32_t unit, uint32_t today);
// A department record as the dialog shows it, by the same rule: a unit
// other than hours is days, an increase of 0 or less is 24 hours, each
// value the whole days (or hours) shown, each date as its picker shows it.
DepartmentRecord DepartmentAsShown(const DepartmentRecord& record, uint32_t today);
// A department value typed by the user, in hours, kept within 0 and the
// largest value the record holds.
int32_t DepartmentHoursOfText(const std::string& text, int32_t unit);
// A department name typed by the user (CP949 bytes) into the record: at
// most 31 bytes, never ending inside a double-byte character.
void SetDepartmentName(DepartmentRecord& record, const std::string& cp949);

// The record a dialog ended with "OK" on becomes the engine's; an edited
// one gets `today` as its date of last change, an unedited one stays as it
// was. True when the engine's record changed.
bool TakeEditedNoAccident(NoAccidentRecord& engine, const NoAccidentRecord& edited, uint32_t today);

} // namespace orvix
