/*
 * Checks how text becomes a double, a 16-bit whole number or a single-precision real. ReadNumber
 * takes the number at the start of a text and tells how many characters it used. ReadInt16 and
 * RoundToRange round to a whole number and report through Fit whether it lies within the bounds,
 * while RoundToReal32 limits its result to finite floats. The tests share no state and can run in
 * any order.
 */
#include "base/numeric.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>

namespace {

// length counts the characters used, with skipped blanks included: three blanks and 42 give 5. It
// is 0 when no number was found, even if there were blanks.
struct ReadCase {
  std::string text;
  double value;
  size_t length;
};

TEST(NumericReader, ReadsTheLongestLeadingNumber) {
  const ReadCase cases[] =
      {
          {"", 0, 0},       {"abc", 0, 0},      {"   ", 0, 0},     {"-", 0, 0},
          {".", 0, 0},      {"+.e5", 0, 0},     {"42", 42, 2},     {"   42", 42, 5},
          {"\t42", 0, 0},  // only blanks are skipped
          {"+7", 7, 2},     {"-12abc", -12, 3}, {"3.25", 3.25, 4}, {"5.", 5, 2},
          {".5", 0.5, 2},   {"-.5x", -0.5, 3},  {"1.5.5", 1.5, 3}, {"1e3", 1000, 3},
          {"1E+2", 100, 4}, {"25e-1", 2.5, 5},  {"2e", 2, 1},   // an exponent needs digits
          {"2e+", 2, 1},    {"2E-x", 2, 1},     {"2d3", 2, 1},  // no other exponent letter
          {"1,234", 1, 1},  {"- 5", 0, 0},      {"007", 7, 3},
      };
  for (const ReadCase& c : cases) {
    NumberText n = ReadNumber(c.text);
    EXPECT_EQ(n.value, c.value) << "'" << c.text << "'";
    EXPECT_EQ(n.length, c.length) << "'" << c.text << "'";
  }
}

TEST(NumericReader, HugeAndTinyValuesNeitherWrapNorFail) {
  EXPECT_EQ(ReadNumber("1e400").value, std::numeric_limits<double>::infinity());
  EXPECT_EQ(ReadNumber("-1e400").value, -std::numeric_limits<double>::infinity());
  EXPECT_EQ(ReadNumber(std::string(400, '9')).value, std::numeric_limits<double>::infinity());
  EXPECT_EQ(ReadNumber("1e-400").value, 0.0);
  // Negative zero compares equal to 0.0, so the sign of the result is left open here.
  EXPECT_EQ(ReadNumber("-0.000001e-400").value, 0.0);
  // This exponent does not fit in 64 bits, so the reader must not let it wrap while adding up its
  // digits.
  EXPECT_EQ(ReadNumber("1e99999999999999999999").value, std::numeric_limits<double>::infinity());
}

// value holds the rounded number even when fit rejects it, as 32768 does. It is 0 when the number
// is beyond 64 bits or not finite.
struct Int16Case {
  std::string text;
  int64_t value;
  Fit fit;
};

TEST(NumericReader, RoundsHalfToEvenIntoSixteenBits) {
  // Rounding comes before the range check. So 32767.5 becomes the even 32768 and is too high,
  // while -32768.5 becomes -32768 and still fits.
  const Int16Case cases[] = {
      {"0.5", 0, Fit::kOk},
      {"1.5", 2, Fit::kOk},
      {"2.5", 2, Fit::kOk},
      {"3.5", 4, Fit::kOk},
      {"2.5000001", 3, Fit::kOk},
      {"2.4999999", 2, Fit::kOk},
      {"-0.5", 0, Fit::kOk},
      {"-1.5", -2, Fit::kOk},
      {"-2.5", -2, Fit::kOk},
      {"-2.6", -3, Fit::kOk},
      {"25e-1", 2, Fit::kOk},
      {"32767", 32767, Fit::kOk},
      {"32767.4", 32767, Fit::kOk},
      {"32767.5", 32768, Fit::kTooHigh},
      {"32768", 32768, Fit::kTooHigh},
      {"-32768", -32768, Fit::kOk},
      {"-32768.5", -32768, Fit::kOk},
      {"-32769", -32769, Fit::kTooLow},
      {"65536", 65536, Fit::kTooHigh},  // never wrapped to 0
      {"1e18", 1000000000000000000, Fit::kTooHigh},
      {"1e19", 0, Fit::kTooHigh},  // beyond 64 bits: no value
      {"-1e19", 0, Fit::kTooLow},
      {"1e400", 0, Fit::kNotFinite},
      {"junk", 0, Fit::kOk},
  };
  for (const Int16Case& c : cases) {
    WholeNumber n = ReadInt16(c.text);
    EXPECT_EQ(n.fit, c.fit) << "'" << c.text << "'";
    EXPECT_EQ(n.value, c.value) << "'" << c.text << "'";
  }
}

TEST(NumericReader, RoundToRangeBoundsAreInclusive) {
  // 0.5 rounds to the even 0, which is below the lower bound 1.
  EXPECT_EQ(RoundToRange(0.5, 1, 56).fit, Fit::kTooLow);
  EXPECT_EQ(RoundToRange(1.5, 1, 56).value, 2);
  EXPECT_EQ(RoundToRange(56.5, 1, 56).fit, Fit::kOk);  // 56.5 rounds to 56
  // 57.5 rounds to the even 58, past the upper bound.
  EXPECT_EQ(RoundToRange(57.5, 1, 56).fit, Fit::kTooHigh);
  EXPECT_EQ(RoundToRange(std::nan(""), 0, 1).fit, Fit::kNotFinite);
  // The lowest 64-bit integer is a power of two and so exact as a double; it must be accepted as
  // its own bound.
  EXPECT_EQ(RoundToRange(-9223372036854775808.0, INT64_MIN, INT64_MAX).value, INT64_MIN);
}

TEST(NumericReader, RealsRoundToSinglePrecisionAndStayFinite) {
  EXPECT_EQ(RoundToReal32(ReadNumber("2.50").value), 2.5f);
  EXPECT_EQ(RoundToReal32(ReadNumber("0.1").value), 0.1f);
  // A value too large for a float becomes the largest finite one of its sign, not infinity.
  EXPECT_EQ(RoundToReal32(1e300), FLT_MAX);
  EXPECT_EQ(RoundToReal32(-1e300), -FLT_MAX);
  // 1 + 2^-24 lies halfway between two floats: it goes to the even one, 1.
  EXPECT_EQ(RoundToReal32(1.0 + std::ldexp(1.0, -24)), 1.0f);
  // This tie lies between 1 + 2^-23 and 1 + 2^-22 and goes up to the even one, where the tie above
  // went down.
  EXPECT_EQ(RoundToReal32(1.0 + 3 * std::ldexp(1.0, -24)), 1.0f + std::ldexp(1.0f, -22));
}

}  // namespace
