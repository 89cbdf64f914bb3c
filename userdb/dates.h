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
inline bool StoredDateParts(std::string_view six, int* year, int* month, int* day) {
  if (six.size() != 6) return false;
  // The six bytes as one word: each is a digit where its high half is 3 and adding 6
  // leaves it so (no lane carries into the next once every high half is 3).
  constexpr uint64_t kHalves = 0xF0F0F0F0F0F0ull, kThrees = 0x303030303030ull;
  const uint64_t x = LoadShortWord(six.data(), 6);
  const bool digits = (x & kHalves) == kThrees && ((x + 0x060606060606ull) & kHalves) == kThrees;
  const auto digit = [&](int i) { return static_cast<int>(x >> (8 * i) & 0xF); };
  constexpr int kLastYearOfThisCentury = 79;
  const int yy = digit(4) * 10 + digit(5);
  *year = yy <= kLastYearOfThisCentury ? 2000 + yy : 1900 + yy;
  *month = digit(0) * 10 + digit(1);
  *day = digit(2) * 10 + digit(3);
  return digits;
}

// Six digits of a real MMDDYY date; nullopt for anything else (blanks, NULs, "133199").
inline std::optional<DateKey> StoredDate(std::string_view six) {
  int year = 0, month = 0, day = 0;
  if (!StoredDateParts(six, &year, &month, &day)) return std::nullopt;
  return RealDate(year, month, day);
}

// StoredDate(six) holds a date.
inline bool IsStoredDate(std::string_view six) {
  int year = 0, month = 0, day = 0;
  const bool digits = StoredDateParts(six, &year, &month, &day);
  const bool real = IsRealDate(year, month, day);
  return digits && real;
}

// A date given as MMDDYY or YYYY-MM-DD; nullopt when it is neither or not a real date.
std::optional<DateKey> DateValue(std::string_view text);

// Nothing but blanks and NULs: a date that was never set.
inline bool IsUnsetDate(std::string_view six) {
  return OnlyBlanksAndNuls(six);
}
