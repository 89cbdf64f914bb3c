/*
 * Reads a date given in either of two forms into one comparable number, telling the forms apart by
 * length first.
 */
#include "userdb/dates.h"

namespace {

bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char ch : text)
    if (ch < '0' || ch > '9') return false;
  return true;
}

int Digits(std::string_view text) {
  int value = 0;
  for (char ch : text) value = value * 10 + (ch - '0');
  return value;
}

}  // namespace

std::optional<DateKey> DateValue(std::string_view text) {
  if (text.size() == 6) return StoredDate(text);
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  const std::string_view year = text.substr(0, 4), month = text.substr(5, 2),
                         day = text.substr(8, 2);
  // Must come before Digits, which subtracts '0' unchecked. "2024-02-30" passes here and is
  // refused by RealDate.
  if (!AllDigits(year) || !AllDigits(month) || !AllDigits(day)) return std::nullopt;
  return RealDate(Digits(year), Digits(month), Digits(day));
}
