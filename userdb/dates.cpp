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
  // Digit by digit in one pass: the audit asks this of two members of every record.
  if (six.size() != 6) return std::nullopt;
  int digit[6];
  for (int i = 0; i < 6; ++i) {
    digit[i] = six[i] - '0';
    if (digit[i] < 0 || digit[i] > 9) return std::nullopt;
  }
  constexpr int kLastYearOfThisCentury = 79;
  const int yy = digit[4] * 10 + digit[5];
  const int year = yy <= kLastYearOfThisCentury ? 2000 + yy : 1900 + yy;
  return RealDate(year, digit[0] * 10 + digit[1], digit[2] * 10 + digit[3]);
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
