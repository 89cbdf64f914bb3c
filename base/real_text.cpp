/*
 * Turns single-precision values into decimal text by finding the shortest digits that read back to
 * the same float, then rounding or laying out those digits. Halves are therefore judged on the
 * decimal digits, not on the binary value. WriteTwoDecimals takes the same steps in stack buffers,
 * after a quicker try for whole hundredths, and the other two-decimal forms are cut from its
 * output.
 */
#include "base/real_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

// Adds one to a text of decimal digits.
std::string Increment(std::string digits) {
  for (size_t i = digits.size(); i-- > 0;) {
    if (digits[i] != '9') {
      ++digits[i];
      return digits;
    }
    digits[i] = '0';
  }
  // Every digit was 9, or there was none: 999 becomes 1000 and the empty text becomes 1.
  return "1" + digits;
}

}  // namespace

Decimal ShortestDecimal(float value) {
  std::array<char, 64> buf{};
  auto res =
      std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::scientific);
  std::string_view text(buf.data(), res.ptr - buf.data());
  Decimal d;
  if (!text.empty() && text[0] == '-') {
    d.negative = true;
    text.remove_prefix(1);
  }
  size_t e = text.find('e');
  for (char ch : text.substr(0, e))
    if (ch != '.') d.digits += ch;
  int exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
  // Scientific form has one digit before its point, so 12.5, written 1.25e+01, gives digits 125
  // and point 2.
  d.point = exponent + 1;
  size_t end = d.digits.find_last_not_of('0');
  // Zero is all 0 digits, so nothing is left of it.
  d.digits.erase(end == std::string::npos ? 0 : end + 1);
  return d;
}

std::string RoundDigits(const Decimal& d, int keep) {
  if (keep < 0) return "";
  std::string kept = d.digits.substr(0, std::min<size_t>(keep, d.digits.size()));
  kept.resize(keep, '0');
  // With keep 0 nothing is kept, but a first digit of 5 or more still rounds up to 1: 0.006 to
  // hundredths has digits 6 and point -2, so keep is 0.
  bool up = keep < static_cast<int>(d.digits.size()) && d.digits[keep] >= '5';
  return up ? Increment(kept) : kept;
}

std::string StripLeadingZeros(const std::string& digits) {
  size_t first = digits.find_first_not_of('0');
  return first == std::string::npos ? "" : digits.substr(first);
}

std::string ExponentForm(const Decimal& d, int significant) {
  std::string digits = RoundDigits(d, significant);
  int point = d.point;
  if (static_cast<int>(digits.size()) > significant) {
    // A carry added a digit: 999 to 2 digits gives 100, so its last 0 goes and the point moves
    // from 3 to 4, for 1E+03.
    digits.pop_back();
    ++point;
  }
  size_t end = digits.find_last_not_of('0');
  // Zero keeps one 0 as its mantissa.
  digits.erase(end == std::string::npos ? 1 : end + 1);
  std::string out = d.negative ? "-" : "";
  out += digits[0];
  if (digits.size() > 1) out += "." + digits.substr(1);
  int exponent = point - 1;
  std::string exp_digits = std::to_string(std::abs(exponent));
  if (exp_digits.size() < 2) exp_digits = "0" + exp_digits;
  return out + "E" + (exponent < 0 ? "-" : "+") + exp_digits;
}

std::string PrintForm(float value) {
  constexpr int kSinglePrecisionDigits = 7;
  return ExponentForm(ShortestDecimal(value), kSinglePrecisionDigits);
}

std::string NotFiniteText(float value) {
  if (std::isnan(value)) return "NaN";
  return value < 0 ? "-Inf" : "Inf";
}

std::string ShortestRealText(float value) {
  if (!std::isfinite(value)) return NotFiniteText(value);
  Decimal d = ShortestDecimal(value);
  // Negative zero has no digits either, so it loses its sign here.
  if (d.digits.empty()) return "0";
  // Past these the fixed form grows long; the exponent form keeps every digit.
  constexpr int kMostFixedWholeDigits = 9, kMostLeadingZeros = 3;
  if (d.point > kMostFixedWholeDigits || d.point < -kMostLeadingZeros)
    return ExponentForm(d, static_cast<int>(d.digits.size()));
  std::string out = d.negative ? "-" : "";
  int n = static_cast<int>(d.digits.size());
  // No 0 goes before the point: 0.05 has digits 5 and point -1 and gives .05.
  if (d.point <= 0) return out + "." + std::string(-d.point, '0') + d.digits;
  if (d.point >= n) return out + d.digits + std::string(d.point - n, '0');
  return out + d.digits.substr(0, d.point) + "." + d.digits.substr(d.point);
}

namespace {

// A real that is a whole number of hundredths below 2^16, which a listed real most
// often is: there its floats lie closer than 0.01, so the hundredths that read back
// to it are its shortest digits, already rounded. Returns nullptr for any other.
char* WriteHundredths(char* out, float value) {
  constexpr float kFloatsCloser = 65536.0f;
  // NaN fails every comparison, so the negated test turns it away too.
  if (!(value > -kFloatsCloser && value < kFloatsCloser)) return nullptr;
  // Exact: a single's 24 bits times 100 fit in a double's 53.
  const double scaled = static_cast<double>(value) * 100.0;
  const int64_t hundredths = std::llround(scaled);
  // 0.125 scales to 12.5 and rounds to 13, but 0.13 is another float, so the slower path must
  // round it.
  if (static_cast<float>(static_cast<double>(hundredths) / 100.0) != value) return nullptr;
  if (hundredths < 0) *out++ = '-';
  const uint64_t magnitude = static_cast<uint64_t>(hundredths < 0 ? -hundredths : hundredths);
  out = std::to_chars(out, out + kTwoDecimalsRoom, magnitude / 100).ptr;
  *out++ = '.';
  *out++ = static_cast<char>('0' + magnitude / 10 % 10);
  *out++ = static_cast<char>('0' + magnitude % 10);
  return out;
}

}  // namespace

char* WriteTwoDecimals(char* out, float value) {
  if (char* end = WriteHundredths(out, value)) return end;
  constexpr int kDecimals = 2;
  // The shortest digits, as ShortestDecimal reads them, without building its text.
  char text[32];
  const char* end =
      std::to_chars(text, text + sizeof text, value, std::chars_format::scientific).ptr;
  const char* at = text;
  const bool negative = *at == '-';
  if (negative) ++at;
  char digits[16];
  int count = 0;
  for (; at < end && *at != 'e'; ++at)
    if (*at != '.') digits[count++] = *at;
  int exponent = 0;
  // from_chars takes no plus sign, so reading starts past the e and its sign, which is applied
  // next.
  if (at + 2 < end) std::from_chars(at + 2, end, exponent);
  if (at + 1 < end && at[1] == '-') exponent = -exponent;
  while (count > 0 && digits[count - 1] == '0') --count;

  // The digits of value x 100, rounded as the record screen's masks round them (as
  // RoundDigits does): they begin with a digit that is not 0, and are none for zero.
  char scaled[kTwoDecimalsRoom];
  int size = 0;
  // 12.345 is 1.2345e+01, so 4 digits are kept: 1234, raised by the 5 after them to 1235, written
  // 12.35.
  const int keep = exponent + 1 + kDecimals;
  if (count > 0 && keep >= 0) {
    for (; size < keep; ++size) scaled[size] = size < count ? digits[size] : '0';
    if (keep < count && digits[keep] >= '5') {
      int i = size;
      while (i > 0 && scaled[i - 1] == '9') scaled[--i] = '0';
      if (i > 0) {
        ++scaled[i - 1];
      } else {
        // No digit could take the carry: 0.996 keeps 99, which turns to 00 and gets a 1 in front,
        // for 1.00.
        std::memmove(scaled + 1, scaled, static_cast<size_t>(size));
        scaled[0] = '1';
        ++size;
      }
    }
  }

  // -0.001 keeps no digits, so it is written 0.00 without a sign.
  if (negative && size > 0) *out++ = '-';
  if (size <= kDecimals) {
    *out++ = '0';
    *out++ = '.';
    for (int i = size; i < kDecimals; ++i) *out++ = '0';
  } else {
    out = std::copy(scaled, scaled + size - kDecimals, out);
    *out++ = '.';
  }
  const int fraction = std::min(size, kDecimals);
  return std::copy(scaled + size - fraction, scaled + size, out);
}

TwoPlaces RoundToTwoPlaces(float value) {
  char text[kTwoDecimalsRoom];
  const std::string_view written(text, WriteTwoDecimals(text, value) - text);
  const size_t point = written.find('.');
  TwoPlaces two;
  two.negative = written.front() == '-';
  // negative counts as 1 here and skips the sign; a lone 0 before the point becomes the empty
  // text.
  two.whole = StripLeadingZeros(std::string(written.substr(two.negative, point - two.negative)));
  two.fraction = written.substr(point + 1);
  return two;
}

std::string TwoDecimals(float value) {
  char text[kTwoDecimalsRoom];
  return std::string(text, WriteTwoDecimals(text, value));
}
