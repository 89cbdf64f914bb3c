#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "batch/batch.h"
#include "batch/tokenizer.h"

namespace {

struct SplitCase {
  std::string text;
  std::vector<std::string> tokens;  // the filled slots, the empty one that stopped it included
};

TEST(BatchTokenizer, SplitsIntoFiveSlots) {
  const SplitCase cases[] = {
      {"12/20/PLUS/5", {"12", "20", "PLUS", "5", ""}},
      {"//12/20", {"12", "20", ""}},
      {"12//!!20", {"12", "20", ""}},
      {"12 20 ", {"12", "20", ""}},
      {"1 2 3 4 5 6", {"1", "2", "3", "4", "5"}},
      {"2.5", {"2", "5", ""}},
      {"NEW.VALUE", {"NEW", "VALUE", ""}},
      {"12,20 A-B:C", {"12,20", "A-B:C", ""}},
      {" !@#$%^&*/.X", {"X", ""}},
      {"", {""}},
      {"./ .", {""}},
  };
  for (const SplitCase& c : cases) {
    std::array<std::string, 5> slots;
    slots.fill("untouched");
    SplitTokens(c.text, kBatchDelimiters, slots);
    for (size_t i = 0; i < slots.size(); ++i) {
      const std::string want = i < c.tokens.size() ? c.tokens[i] : "untouched";
      EXPECT_EQ(slots[i], want) << "text '" << c.text << "' slot " << i + 1;
    }
  }
}

TEST(BatchTokenizer, NextTokenTakesTheRunAfterTheToken) {
  std::string work = "..AB.%CD";
  size_t start = 99;
  EXPECT_EQ(NextToken(work, kBatchDelimiters, &start), "AB");
  EXPECT_EQ(start, 2u);
  EXPECT_EQ(work, "CD");
  EXPECT_EQ(NextToken(work, kBatchDelimiters), "CD");
  EXPECT_EQ(work, "");
  EXPECT_EQ(NextToken(work, kBatchDelimiters, &start), "");
  EXPECT_EQ(start, 0u);
}

TEST(BatchTokenizer, LayoutGivesTheRunsBetweenTokensAndTheRest) {
  const std::string text = " 5 33 EQU 2.50 X Y";
  std::array<std::string, 5> slots;
  TokenLayout layout;
  SplitTokens(text, kBatchDelimiters, slots, &layout);
  ASSERT_EQ(layout.starts.size(), 5u);
  EXPECT_EQ(layout.RunBefore(text, slots, 0), " ");
  EXPECT_EQ(layout.RunBefore(text, slots, 3), " ");
  EXPECT_EQ(layout.RunBefore(text, slots, 4), ".");
  EXPECT_EQ(layout.starts[3], 10u);
  EXPECT_EQ(layout.rest, "X Y");
}

TEST(BatchSafeCommandLine, DotsControlBytesAndMasksAPassword) {
  const struct {
    std::string commandline, safe;
  } cases[] = {
      {"5 20 EQU 10", "5 20 EQU 10"},
      {"5 1 EQU A\tB\x7f", "5 1 EQU A.B."},
      {"5 6 EQU SECRET", "5 6 EQU ********"},
      {"5 06 EQU SEC.RET MORE", "5 06 EQU ********"},
      {"5/6/EQU//P.W", "5/6/EQU//********"},
      {"ALL 6 EQU \x01X", "ALL 6 EQU ********"},
      {"5 6 CLE", "5 6 CLE"},
      {"5 16 EQU SECRET", "5 16 EQU SECRET"},
      // Odd requests: no action, a comma joining field and action, an exponent.
      {"5 6 HUNTER2", "5 6 ********"},
      {"5 6,HUNTER2", "5 6********"},
      {"5 6,EQU HUNTER2", "5 6********"},
      {"5 6E0,X", "5 6E0********"},
      {"5 06 EQU X", "5 06 EQU ********"},
      {"5 60 EQU X", "5 60 EQU X"},
      {"5 6 EQUAL X", "5 6 EQUAL ********"},
      {"5 6 EQU  ", "5 6 EQU  "},
      // A log line ends at the first CR or LF.
      {"5 1 EQU JOHN\nSMITH", "5 1 EQU JOHN"},
      {"5 24 EQU 5\r00", "5 24 EQU 5"},
      {"5 6 EQU AB\nCD", "5 6 EQU ********"},
      {"5 6\n EQU AB", "5 6"},
  };
  for (const auto& c : cases) EXPECT_EQ(SafeCommandLine(c.commandline), c.safe) << c.commandline;
}

}  // namespace
