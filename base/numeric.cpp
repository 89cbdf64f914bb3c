/*
 * Turns typed or stored text into numbers and fits numbers into narrower types. ReadNumber scans
 * the text by hand to find where the number ends, then lets from_chars convert just that stretch.
 * When from_chars reports a result out of range, the helpers decide between infinity and zero.
 * ReadInt16 passes the value on to RoundToRange, which rounds it and reports whether it fits. No
 * state is kept between calls.
 */
#include "base/numeric.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace {

bool IsDigit(char ch) {
  return ch >= '0' && ch <= '9';
}

size_t SkipDigits(std::string_view text, size_t i) {
  while (i < text.size() && IsDigit(text[i])) ++i;
  return i;
}

// The decimal exponent of the first significant digit of a number that
// from_chars found out of range: above 0 it overflowed, below it underflowed.
int64_t Magnitude(std::string_view mantissa, int64_t exponent) {
  size_t point = mantissa.find('.');
  std::string_view whole = mantissa.substr(0, point);
  size_t lead = whole.find_first_not_of('0');
  if (lead != std::string_view::npos)
    return static_cast<int64_t>(whole.size() - lead) - 1 + exponent;
  std::string_view frac = point == std::string_view::npos ? "" : mantissa.substr(point + 1);
  size_t first = frac.find_first_not_of('0');
  // For 0.001E-400, first is 2, so the result is -3 - 400 = -403: an underflow.
  return -static_cast<int64_t>(first == std::string_view::npos ? 0 : first + 1) + exponent;
}

int64_t ExponentValue(std::string_view digits, bool negative) {
  int64_t value = 0;
  // The cap keeps a long run of exponent digits from overflowing int64_t.
  for (char ch : digits) value = std::min<int64_t>(value * 10 + (ch - '0'), 1'000'000'000);
  return negative ? -value : value;
}

}  // namespace

NumberText ReadNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = i < text.size() && text[i] == '-';
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  const size_t mantissa_start = i;
  i = SkipDigits(text, i);
  size_t digits = i - mantissa_start;
  if (i < text.size() && text[i] == '.') {
    size_t frac_end = SkipDigits(text, i + 1);
    digits += frac_end - (i + 1);
    i = frac_end;
  }
  // One digit on either side of the point is enough: "5." and ".5" pass, "-." does not.
  if (digits == 0) return {};
  const size_t mantissa_end = i;
  int64_t exponent = 0;
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
    size_t j = i + 1;
    bool exp_negative = j < text.size() && text[j] == '-';
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    size_t exp_end = SkipDigits(text, j);
    // An E without digits is not part of the number: "12E+" reads as 12 with length 2.
    if (exp_end > j) {
      exponent = ExponentValue(text.substr(j, exp_end - j), exp_negative);
      i = exp_end;
    }
  }

  // from_chars takes no '+' and reads the same in every locale.
  std::string number = negative ? "-" : "";
  number += text.substr(mantissa_start, i - mantissa_start);
  NumberText result;
  // Counted from the start of text, blanks and sign included: " +12abc" gives 4.
  result.length = i;
  auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), result.value,
                                   std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    std::string_view mantissa = text.substr(mantissa_start, mantissa_end - mantissa_start);
    double size = Magnitude(mantissa, exponent) > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    result.value = negative ? -size : size;
  } else if (ec != std::errc() || ptr != number.data() + number.size()) {
    return {};  // cannot happen for the text scanned above
  }
  return result;
}

WholeNumber RoundToRange(double value, int64_t lo, int64_t hi) {
  if (!std::isfinite(value)) return {0, Fit::kNotFinite};
  double whole = std::floor(value);
  double rest = value - whole;  // exact for every double
  // A half goes to the even neighbour: 2.5 gives 2, 3.5 gives 4, -2.5 gives -2.
  if (rest > 0.5 || (rest == 0.5 && std::fmod(whole, 2.0) != 0)) whole += 1;
  constexpr double kLimit = 9223372036854775808.0;  // 2^63
  // Tested before the cast, which is undefined outside int64_t. The low test is strict because
  // -2^63 itself fits.
  if (whole >= kLimit) return {0, Fit::kTooHigh};
  if (whole < -kLimit) return {0, Fit::kTooLow};
  WholeNumber result{static_cast<int64_t>(whole), Fit::kOk};
  // Here the rounded value is kept beside the misfit; the earlier returns give 0.
  if (result.value < lo) result.fit = Fit::kTooLow;
  if (result.value > hi) result.fit = Fit::kTooHigh;
  return result;
}

WholeNumber ReadInt16(std::string_view text) {
  // Rounding comes before the range test, so -32768.5 fits as -32768 but 32767.5 becomes 32768 and
  // is too high.
  return RoundToRange(ReadNumber(text).value, -32768, 32767);
}

float RoundToReal32(double value) {
  constexpr double kMax = std::numeric_limits<float>::max();
  // Infinities are clamped too, while a NaN fails both comparisons and stays NaN.
  if (value > kMax) return std::numeric_limits<float>::max();
  if (value < -kMax) return -std::numeric_limits<float>::max();
  return static_cast<float>(value);  // round to nearest, ties to even
}
