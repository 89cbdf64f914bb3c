/*
 * Pins CommandLineText with a table of raw and expected texts: leading blanks go, ASCII letters
 * become capitals, and trailing blanks, control bytes and bytes above 0x7f pass through unchanged.
 */
#include <gtest/gtest.h>

#include <string>

#include "startup/commandline.h"

namespace {

struct LineCase {
  std::string raw;
  std::string text;
};

TEST(CommandLine, TrimsLeftAndUpperCasesKeepingLineEnds) {
  const LineCase cases[] = {
      {"", ""},
      {"    ", ""},
      {"  5 20 equal 10  ", "5 20 EQUAL 10  "},
      {" ?x", "?X"},
      {"1 1 equ a\rrest", "1 1 EQU A\rREST"},  // refused later, never cut short
      {"1 1 equ a\nrest", "1 1 EQU A\nREST"},
      {"\r5 20", "\r5 20"},
      {"\t5", "\t5"},  // only blanks are leading blanks
      {"1 1 equ a\x1b[2Jb", "1 1 EQU A\x1b[2JB"},
      {"1 1 equ \x7f\x01", "1 1 EQU \x7f\x01"},
      {"1 1 equ caf\xc3\xa9", "1 1 EQU CAF\xc3\xa9"},
  };
  for (const LineCase& c : cases) {
    // The quotes make leading and trailing blanks visible in a failure.
    EXPECT_EQ(CommandLineText(c.raw), c.text) << "'" << c.raw << "'";
  }
}

}  // namespace
