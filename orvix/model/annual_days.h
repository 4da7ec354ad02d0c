// The days of an annual schedule item. The item stores them as a compact
// list of month groups: 0x40|month, the count n, then n day numbers
// ascending, months ascending, zero-padded to a multiple of 16 bytes (at
// most 12 × 33 = 396 bytes, padded to 400). A list read from a file is
// outside input: decoding accepts only sound groups and stops at the first
// that is not.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace orvix {

constexpr size_t kDayListCapacity = 400;

// Chosen days by month (0..11) and day − 1 (0..30).
using DayFlags = std::array<std::array<bool, 31>, 12>;

// The list as the dialog makes it (the item keeps the bytes as its AnnualDayList).
struct EncodedDayList {
    std::array<uint8_t, kDayListCapacity> bytes{};
    uint16_t length = 0;    // padded length, 0 when no day is chosen
    uint16_t dayCount = 0;  // days in the list
};

EncodedDayList EncodeDayList(const DayFlags& days);
// Reads at most `length` bytes (clamped to the list capacity). Each group
// needs the 0x40 mark, a month 1..12, a count 1..31 whose days lie inside
// the length, and days 1..31; the first group that fails ends the list.
DayFlags DecodeDayList(const uint8_t* bytes, size_t length);

// Day 1..31 inside the month's length of the Gregorian calendar.
bool IsValidDate(int year, int month, int day);
// The weekday mask bit of a date: Sunday 0x40, Monday 0x20 ... Saturday 0x01.
uint16_t WeekdayBit(int year, int month, int day);

} // namespace orvix
