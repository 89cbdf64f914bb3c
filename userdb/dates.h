#pragma once
// The six-character MMDDYY dates of Last On and Exp. Date. The years 00-79 read
// as 2000-2079 and 80-99 as 1980-1999, so a board's dates sort across 2000.

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/ascii.h"

// A real date as year * 10000 + month * 100 + day, so dates compare as numbers.
using DateKey = int;

constexpr bool IsLeapYear(int year) {
  return ((year % 4 == 0) & (year % 100 != 0)) | (year % 400 == 0);
}

// The days of each month, then none for the four that a month's four bits reach past December.
inline constexpr int kMonthDays[16] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// A day of the Gregorian calendar. Told without a branch: the audit asks it of two
// members of every record, whose months and days follow no pattern.
constexpr bool IsRealDate(int year, int month, int day) {
  const auto from_january = static_cast<unsigned>(month - 1);
  const int days = kMonthDays[from_january & 15] + ((month == 2) & IsLeapYear(year));
  return (from_january < 12) & (static_cast<unsigned>(day - 1) < static_cast<unsigned>(days));
}

// Its key; nullopt for a month or day that is none.
constexpr std::optional<DateKey> RealDate(int year, int month, int day) {
  if (!IsRealDate(year, month, day)) return std::nullopt;
  return year * 10000 + month * 100 + day;
}

// The year, month and day of six MMDDYY digits; false when a byte is not a digit, and
// then the parts are of no use. Inline: the audit asks this of two members of every
// record, and the listing of its dates.
constexpr bool StoredDateParts(std::string_view six, int* year, int* month, int* day) {
  if (six.size() != 6) return false;
  // The six digits at once, without a branch per digit.
  const auto digit = [&](int i) { return static_cast<unsigned char>(six[i]) - 48u; };
  const unsigned m1 = digit(0), m0 = digit(1), d1 = digit(2), d0 = digit(3), y1 = digit(4),
                 y0 = digit(5);
  const bool digits = ((m1 > 9) | (m0 > 9) | (d1 > 9) | (d0 > 9) | (y1 > 9) | (y0 > 9)) == 0;
  constexpr int kLastYearOfThisCentury = 79;
  const int yy = static_cast<int>(y1 * 10 + y0);
  *year = yy <= kLastYearOfThisCentury ? 2000 + yy : 1900 + yy;
  *month = static_cast<int>(m1 * 10 + m0);
  *day = static_cast<int>(d1 * 10 + d0);
  return digits;
}

// Six digits of a real MMDDYY date; nullopt for anything else (blanks, NULs, "133199").
constexpr std::optional<DateKey> StoredDate(std::string_view six) {
  int year = 0, month = 0, day = 0;
  if (!StoredDateParts(six, &year, &month, &day)) return std::nullopt;
  return RealDate(year, month, day);
}

// StoredDate(six) holds a date.
constexpr bool IsStoredDate(std::string_view six) {
  int year = 0, month = 0, day = 0;
  const bool digits = StoredDateParts(six, &year, &month, &day);
  const bool real = IsRealDate(year, month, day);
  return digits && real;
}

// A date given as MMDDYY or YYYY-MM-DD; nullopt when it is neither or not a real date.
std::optional<DateKey> DateValue(std::string_view text);

// Nothing but blanks and NULs: a date that was never set.
inline bool IsUnsetDate(std::string_view six) {
  return FoundInWords(six, [](uint64_t x) { return KeptBytes(x); }) == 0;
}
