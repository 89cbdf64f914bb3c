#pragma once
// Single-precision values as decimal text: the shortest digits that read back to
// the same value, rounded to a number of places, or in the exponent form.

#include <cstddef>
#include <string>

// A finite real as decimal digits: magnitude = digits x 10^(point - digits.size()).
// The digits carry no leading zeros; zero is the empty text.
struct Decimal {
  bool negative = false;
  std::string digits;
  int point = 0;  // how many digits stand before the decimal point
};

// The shortest digits that read back to the same single-precision value.
Decimal ShortestDecimal(float value);
// The magnitude rounded to `keep` leading digit positions (which may lie past the
// given digits), halves away from zero; the result's digits fill exactly those
// positions, or one more after a carry. Empty when keep < 0 rounds to nothing.
std::string RoundDigits(const Decimal& d, int keep);
std::string StripLeadingZeros(const std::string& digits);
// Mantissa and exponent, "1E+38" or "1.234568E+07", from `significant` digits.
std::string ExponentForm(const Decimal& d, int significant);
// The standard print form of a single-precision value, without its blanks.
std::string PrintForm(float value);
// "NaN", "Inf" or "-Inf".
std::string NotFiniteText(float value);
// The shortest decimal text that reads back to the same single-precision value.
std::string ShortestRealText(float value);

// A finite real rounded to two decimals, as the record screen rounds (from its
// shortest decimal form, halves away from zero), in its parts: the whole digits
// without leading zeros (empty for none) and the two decimals. negative only
// when the rounded value is not zero.
struct TwoPlaces {
  bool negative = false;
  std::string whole;
  std::string fraction;
};
TwoPlaces RoundToTwoPlaces(float value);
// The same as text, "-0.05" or "12.30": what the listing and --where show.
std::string TwoDecimals(float value);
// The room WriteTwoDecimals needs: the largest single has 39 whole digits.
inline constexpr size_t kTwoDecimalsRoom = 48;
// TwoDecimals written at out, which has kTwoDecimalsRoom bytes, with no text built
// on the way: the listing writes two of them a row. Returns the end.
char* WriteTwoDecimals(char* out, float value);
