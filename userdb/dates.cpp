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

bool IsLeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

std::optional<DateKey> RealDate(int year, int month, int day) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1) return std::nullopt;
  const int last = kDays[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
  if (day > last) return std::nullopt;
  return year * 10000 + month * 100 + day;
}

}  // namespace

std::optional<DateKey> StoredDate(std::string_view six) {
  if (six.size() != 6) return std::nullopt;
  // The six digits at once, without a branch per digit: the audit asks this of two
  // members of every record.
  const auto digit = [&](int i) { return static_cast<unsigned char>(six[i]) - 48u; };
  const unsigned m1 = digit(0), m0 = digit(1), d1 = digit(2), d0 = digit(3), y1 = digit(4),
                 y0 = digit(5);
  if ((m1 > 9) | (m0 > 9) | (d1 > 9) | (d0 > 9) | (y1 > 9) | (y0 > 9)) return std::nullopt;
  constexpr int kLastYearOfThisCentury = 79;
  const int yy = static_cast<int>(y1 * 10 + y0);
  const int year = yy <= kLastYearOfThisCentury ? 2000 + yy : 1900 + yy;
  return RealDate(year, static_cast<int>(m1 * 10 + m0), static_cast<int>(d1 * 10 + d0));
}

std::optional<DateKey> DateValue(std::string_view text) {
  if (text.size() == 6) return StoredDate(text);
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  const std::string_view year = text.substr(0, 4), month = text.substr(5, 2),
                         day = text.substr(8, 2);
  if (!AllDigits(year) || !AllDigits(month) || !AllDigits(day)) return std::nullopt;
  return RealDate(Digits(year), Digits(month), Digits(day));
}

bool IsUnsetDate(std::string_view six) {
  for (char ch : six)
    if (ch != ' ' && ch != '\0') return false;
  return true;
}
