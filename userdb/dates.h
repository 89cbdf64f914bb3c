#pragma once
// The six-character MMDDYY dates of Last On and Exp. Date. The years 00-79 read
// as 2000-2079 and 80-99 as 1980-1999, so a board's dates sort across 2000.

#include <optional>
#include <string_view>

// A real date as year * 10000 + month * 100 + day, so dates compare as numbers.
using DateKey = int;

// Six digits of a real MMDDYY date; nullopt for anything else (blanks, NULs, "133199").
std::optional<DateKey> StoredDate(std::string_view six);
// A date given as MMDDYY or YYYY-MM-DD; nullopt when it is neither or not a real date.
std::optional<DateKey> DateValue(std::string_view text);
// Nothing but blanks and NULs: a date that was never set.
bool IsUnsetDate(std::string_view six);
