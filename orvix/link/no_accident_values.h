// The numbers of the no-accident dialogs: hours split in a high and a low
// part, shown in days or hours, and department names cut to what the
// record holds. A value is converted only when the user edits it, so
// opening a dialog and pressing OK changes nothing.
#pragma once

#include "board_records.h"

#include <cstdint>
#include <string>

namespace orvix {

inline constexpr int64_t kNoAccidentSplit = 1000000000;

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
// as 51 days, become 1224). What the dialog's "Send" writes to the board.
NoAccidentRecord RecordAsShown(const NoAccidentRecord& record, uint32_t unit);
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
