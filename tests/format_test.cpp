/*
 * Checks the formatters that turn user record values into screen text: masked integers and reals,
 * shortest real text, letter sets, forwarding and single fields. Most tests walk a table of inputs
 * and exact expected strings, blanks included, since padding is part of the result. The real
 * formatters are also run over large value sets, one against a second implementation written here
 * with strings, the other by reading its text back. The record tests set members in a UserRecord
 * and compare what is shown for them.
 */
#include "userdb/format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "base/real_text.h"
#include "userdb/fields.h"

namespace {

// A minus sign takes up a mask position: -5 fills "##" exactly, while -10 needs three places and
// so comes out as "%-10". An overflowing value is shown whole after the "%", never cut.
TEST(FormatMask, IntegersInTheirMasks) {
  struct Case {
    int64_t value;
    const char* mask;
    const char* shown;
  } cases[] = {
      {50, "###", " 50"},
      {0, "###", "  0"},
      {1000, "###", "%1000"},
      {7, "##", " 7"},
      {200, "##", "%200"},
      {-5, "##", "-5"},
      {-10, "##", "%-10"},
      {123456789, "#########", "123456789"},
      {2147483647, "#########", "%2147483647"},
      {-2147483648LL, "#####", "%-2147483648"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatMask(c.value, c.mask), c.shown) << c.value;
}

TEST(FormatRealMask, RoundsFromTheShortestTextHalvesAwayFromZero) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  struct Case {
    float value;
    const char* mask;
    const char* shown;
  } cases[] = {
      {0.5f, "#.##", "0.50"},
      {12.5f, "$####.##", "$  12.50"},
      {0.0f, "$####.##", "$   0.00"},
      {1234.567f, "$####.##", "$1234.57"},
      // Binary values just below the half: the decimal text decides.
      {0.125f, "#.##", "0.13"},
      {2.675f, "#.##", "2.68"},
      {1.005f, "#.##", "1.01"},
      {0.005f, "#.##", "0.01"},
      // A sign takes a digit position; the zero before the point gives way first.
      {-0.5f, "#.##", "-.50"},
      {-0.5f, "$####.##", "$  -0.50"},
      {-12.5f, "$####.##", "$ -12.50"},
      {-0.005f, "#.##", "-.01"},
      // What rounds to zero has no sign.
      {-0.004f, "#.##", "0.00"},
      {-0.0f, "$####.##", "$   0.00"},
      // Too wide: "%" first, then the whole value in the mask's form.
      {9.995f, "#.##", "%10.00"},
      {-9.5f, "#.##", "%-9.50"},
      {10000.0f, "$####.##", "%$10000.00"},
      {-1234.5f, "$####.##", "%$-1234.50"},
      {9999999.0f, "$####.##", "%$9999999.00"},
      // Past seven whole digits, the standard print form.
      {12345678.0f, "$####.##", "%1.234568E+07"},
      {1e38f, "#.##", "%1E+38"},
      {-1e38f, "$####.##", "%-1E+38"},
      {std::nanf(""), "#.##", "%NaN"},
      {kInf, "$####.##", "%Inf"},
      {-kInf, "#.##", "%-Inf"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatRealMask(c.value, c.mask), c.shown) << c.value << " in " << c.mask;
}

// The two decimals as the rule reads: the shortest digits, rounded at the second
// decimal halves away from zero, no sign on what rounds to zero; written with texts.
std::string TwoDecimalsByTexts(float value) {
  // The point counts the digits before the decimal point, so keeping point + 2 digits rounds at
  // the hundredths. For 0.005 the digits are "5" and the point is -2: no digit is kept, the half
  // rounds up, and "1" remains, meaning one hundredth.
  const Decimal d = ShortestDecimal(value);
  std::string scaled = StripLeadingZeros(RoundDigits(d, d.point + 2));
  // Must be decided before the padding below, which makes the text non-empty. -0.004 rounds to an
  // empty string here and so loses its sign.
  const bool negative = d.negative && !scaled.empty();
  // At least three digits guarantee one whole digit and two decimals for the substr calls: "1"
  // becomes "001" and gives "0.01", empty becomes "000" and gives "0.00".
  if (scaled.size() < 3) scaled.insert(0, 3 - scaled.size(), '0');
  std::string whole = StripLeadingZeros(scaled.substr(0, scaled.size() - 2));
  return (negative ? "-" : "") + (whole.empty() ? "0" : whole) + "." +
         scaled.substr(scaled.size() - 2);
}

TEST(TwoDecimals, AsTheRuleReadsOnEveryKindOfSingle) {
  std::vector<float> values = {0.0f,           -0.0f,  0.004f,     0.005f, -0.005f,
                               0.995f,         9.995f, 99.995f,    1e-45f, 3.4028235e38f,
                               -3.4028235e38f, 1e20f,  16777216.0f};
  // Each hundredth from -1000.00 to 1000.00, so both signs and the carries into a new whole digit
  // are covered.
  for (int cents = -100000; cents <= 100000; ++cents)
    values.push_back(static_cast<float>(cents) / 100.0f);
  // The fixed seed gives the same sequence on each run, so a failure can be repeated.
  std::mt19937 random(32);
  for (int i = 0; i < 200000; ++i) {
    // Random bit patterns, unlike random numbers from a range, spread over all exponents,
    // subnormals included. Infinities and NaN are left out because they have no digits to round.
    const uint32_t bits = random();
    float value;
    std::memcpy(&value, &bits, sizeof value);
    if (std::isfinite(value)) values.push_back(value);
  }
  for (const float value : values) {
    const std::string expected = TwoDecimalsByTexts(value);
    ASSERT_EQ(TwoDecimals(value), expected) << value;
    // The writer returns the end of what it wrote, so the length comes from the pointer difference
    // and no closing NUL is relied on.
    char text[kTwoDecimalsRoom];
    ASSERT_EQ(std::string_view(text, WriteTwoDecimals(text, value) - text), expected) << value;
  }
}

TEST(ShortestRealText, ReadsAsTheDecimalTextWithoutLeadingZero) {
  struct Case {
    float value;
    const char* text;
  } cases[] = {
      {0.0f, "0"},
      {0.5f, ".5"},
      {-0.5f, "-.5"},
      {12.5f, "12.5"},
      {100.0f, "100"},
      {0.1f, ".1"},
      {0.0001f, ".0001"},
      {1e-5f, "1E-05"},
      {16777216.0f, "16777216"},
      {1e38f, "1E+38"},
      {3.4028235e38f, "3.4028235E+38"},
      {std::nanf(""), "NaN"},
      {-std::numeric_limits<float>::infinity(), "-Inf"},
  };
  for (const Case& c : cases) EXPECT_EQ(ShortestRealText(c.value), c.text) << c.value;
}

// Reading the text back must give the same float, so no digit that matters may be dropped. The
// comparison treats -0.0 and 0.0 as equal, so a zero's sign is not tested here.
TEST(ShortestRealText, ReadsBackToTheSameValue) {
  std::mt19937 rng(7);
  for (int i = 0; i < 20000; ++i) {
    uint32_t bits = rng();
    float value;
    std::memcpy(&value, &bits, sizeof value);
    if (!std::isfinite(value)) continue;
    std::string text = ShortestRealText(value);
    EXPECT_EQ(std::strtof(text.c_str(), nullptr), value) << text;
  }
}

TEST(LetterSets, AccFlagLettersAndMaskedText) {
  EXPECT_EQ(AccFlagLetters(0), std::string(26, ' '));
  EXPECT_EQ(AccFlagLetters(1 | 1 << 25), "A" + std::string(24, ' ') + "Z");
  EXPECT_EQ(AccFlagLetters(5), "A C" + std::string(23, ' '));
  EXPECT_EQ(AccFlagLetters(-1), "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  // Bits 26 to 31 have no letter, so setting all six still shows 26 blanks.
  EXPECT_EQ(AccFlagLetters(int64_t{0x3F} << 26), std::string(26, ' '));

  EXPECT_EQ(MaskedText("SECRET  "), "******  ");
  EXPECT_EQ(MaskedText(std::string(8, '\0')), std::string(8, ' '));
  // The explicit length is needed because the text holds a NUL, at which a plain literal would
  // end. The NUL and the blank both stay blank; the other characters become asterisks.
  EXPECT_EQ(MaskedText(std::string("A\0B C", 5)), "* * *");
}

// A null name or address leaves that member as a new record has it, which is how the cases below
// reach the "<N/A>" texts.
UserRecord Forwarding(int64_t fwd, const char* name, int64_t number, const char* address,
                      int64_t net) {
  UserRecord rec;
  SetInt(rec.bytes, um::fwd, fwd);
  if (name) SetText(rec.bytes, um::fwdtoname, name);
  SetInt(rec.bytes, um::fwdtonumber, number);
  if (address) SetText(rec.bytes, um::fwdtoaddress, address);
  SetInt(rec.bytes, um::fwdtonet, net);
  return rec;
}

// A number other than 0 is shown instead of the name, right-aligned in five places: 12 gives "
// 12" and 123456 overflows to "%123456". With fwd at 0 the other members are ignored.
TEST(ForwardingText, EveryPiece) {
  struct Case {
    UserRecord rec;
    const char* netname;
    const char* shown;
  } cases[] = {
      {Forwarding(1, "JOHN DOE", 0, "HUB", 1), "VirtualNET", "JOHN DOE @ HUB VirtualNET"},
      {Forwarding(1, nullptr, 12, nullptr, 0), "", "   12 @  <N/A> <N/A>net"},
      {Forwarding(-1, nullptr, 0, "  NODE 5  ", 2), " FidoLike ", "<N/A>  @ NODE 5 FidoLike"},
      {Forwarding(1, "  AL  ", 123456, "X", 0), "", "%123456 @ X <N/A>net"},
      // A network outside the table has no name to show.
      {Forwarding(1, "AL", 0, "X", 99), "", "AL @ X "},
      {Forwarding(0, "JOHN DOE", 12, "HUB", 1), "VirtualNET", "<N/A>"},
  };
  for (const Case& c : cases) EXPECT_EQ(ForwardingText(c.rec, c.netname), c.shown) << c.shown;
}

TEST(FieldValueText, WordsCodesAndTexts) {
  UserRecord rec;
  SetText(rec.bytes, um::ph1, "555-1234");
  SetInt(rec.bytes, um::sortfiles, -1);
  SetInt(rec.bytes, um::exempt, 1);
  SetInt(rec.bytes, um::video, 1);
  SetInt(rec.bytes, um::listings, 2);
  SetInt(rec.bytes, um::box, 7);
  SetInt(rec.bytes, um::header, 200);
  SetText(rec.bytes, um::password, "ABCDEF");
  SetInt(rec.bytes, um::accflags, 1 << 2);
  struct Case {
    int field;
    std::string shown;
  } cases[] = {
      {1, std::string(40, ' ')},  // never written: NUL bytes show as blanks
      {2, "555-1234    "},
      {6, "******  "},
      {21, "Yes"},
      {27, "No "},
      {28, "No "},
      {23, "ANSI "},
      {39, "Extend"},
      {52, " 7"},
      {54, "%200"},
      {40, std::string(26, ' ')},
      {41, "  C" + std::string(23, ' ')},
      {32, "0.00"},
      {20, "  0"},
  };
  for (const Case& c : cases) EXPECT_EQ(FieldValueText(rec, c.field), c.shown) << c.field;

  // This field reads the other way round from its member: 1 showed "No " above, and 0 shows "Yes".
  SetInt(rec.bytes, um::exempt, 0);
  EXPECT_EQ(FieldValueText(rec, 27), "Yes");
  for (int bad : {-1, 4, 32767}) {
    SetInt(rec.bytes, um::video, bad);
    // Listings gets 3 where video gets 4, because 2 still shows "Extend" and 3 is the next code.
    // Codes outside the table give an empty text, negative ones included.
    SetInt(rec.bytes, um::listings, bad == 4 ? 3 : bad);
    EXPECT_EQ(FieldValueText(rec, 23), "") << bad;
    EXPECT_EQ(FieldValueText(rec, 39), "") << bad;
  }
}

}  // namespace
