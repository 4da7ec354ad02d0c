/*
 * Converts a year's chosen days between a flag table and a compact byte list, and checks dates and
 * their weekday bits. Encoding and decoding mirror each other, so a decoded list gives back the
 * encoded flags.
 */
#include "orvix/model/annual_days.h"

#include <algorithm>

namespace orvix {

// Months without days take no bytes. With 3 and 5 January chosen the list is 0x41, 2, 3, 5, length
// is 16 and dayCount is 2.
EncodedDayList EncodeDayList(const DayFlags& days) {
    EncodedDayList list;
    size_t pos = 0;
    for (int month = 0; month < 12; ++month) {
        size_t countAt = 0;
        uint8_t n = 0;
        for (int day = 0; day < 31; ++day) {
            if (!days[month][day]) continue;
            if (n == 0) {
                list.bytes[pos++] = static_cast<uint8_t>(0x40 | (month + 1));
                // Holds a place for the count, which is known only after the month's days have
                // been written.
                countAt = pos++;
            }
            list.bytes[pos++] = static_cast<uint8_t>(day + 1);
            ++n;
        }
        if (n) {
            list.bytes[countAt] = n;
            list.dayCount = static_cast<uint16_t>(list.dayCount + n);
        }
    }
    // Rounds up to whole 16-byte blocks: 4 becomes 16, 396 becomes 400 and 0 stays 0. The padding
    // is already zero from the array's initialisation.
    list.length = static_cast<uint16_t>((pos + 15) / 16 * 16);
    return list;
}

DayFlags DecodeDayList(const uint8_t* bytes, size_t length) {
    DayFlags days{};
    if (!bytes) return days;
    length = std::min(length, kDayListCapacity);
    size_t pos = 0;
    while (pos + 1 < length) {
        const uint8_t mark = bytes[pos];
        const int month = mark & 0x0F;
        const size_t n = bytes[pos + 1];
        // Zero padding lacks the 0x40 mark, so it ends the loop here too.
        if (!(mark & 0x40) || month < 1 || month > 12 || n < 1 || n > 31 || pos + 2 + n > length) break;
        bool sound = true;
        // All days of a group are checked before any flag is set, so a bad group leaves no partial
        // month.
        for (size_t i = 0; i < n; ++i) {
            const int day = bytes[pos + 2 + i];
            if (day < 1 || day > 31) {
                sound = false;
                break;
            }
        }
        if (!sound) break;
        for (size_t i = 0; i < n; ++i) days[month - 1][bytes[pos + 2 + i] - 1] = true;
        pos += 2 + n;
    }
    return days;
}

namespace {
bool IsLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }
} // namespace

bool IsValidDate(int year, int month, int day) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1) return false;
    const int last = month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
    return day <= last;
}

uint16_t WeekdayBit(int year, int month, int day) {
    // 0 matches no weekday in a mask, so an invalid date selects nothing.
    if (!IsValidDate(year, month, day) || year < 1) return 0;
    // Sakamoto's rule: 0 Sunday .. 6 Saturday.
    static const int t[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    // January and February count with the previous year, which puts the leap day last. For 29
    // February 2024, y is 2023, the sum 2545 leaves 4 (Thursday), and the bit is 0x04.
    int y = year - (month < 3 ? 1 : 0);
    const int weekday = ((y + y / 4 - y / 100 + y / 400 + t[(month - 1) % 12] + day) % 7 + 7) % 7;
    return static_cast<uint16_t>(0x40 >> weekday);
}

} // namespace orvix
