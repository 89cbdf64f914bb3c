#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "batch/syntax.h"
#include "platform/headless.h"

namespace {

// A row's text without its trailing blanks.
std::string RowText(const Console& console, int row) {
  std::string text = console.GetPage(0).Text(row);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// The colour runs of a row as (colour, text), trailing blanks dropped.
std::vector<std::pair<int, std::string>> Runs(const Console& console, int row) {
  const std::string text = RowText(console, row);
  std::vector<std::pair<int, std::string>> runs;
  for (size_t i = 0; i < text.size(); ++i) {
    const int fg = console.GetPage(0).at(row, static_cast<int>(i) + 1).fg();
    if (runs.empty() || runs.back().first != fg) runs.push_back({fg, ""});
    runs.back().second += text[i];
  }
  return runs;
}

using RunList = std::vector<std::pair<int, std::string>>;

TEST(BatchSyntax, PrintsTheSummaryFromTheCursorInItsColours) {
  HeadlessConsole h;
  h.console.Locate(11, 1);
  ShowBatchSyntax(h.console);
  EXPECT_EQ(RowText(h.console, 11), "");
  EXPECT_EQ(Runs(h.console, 12), (RunList{{7, "Syntax for DRAV2 Batch Mode:"}}));
  EXPECT_EQ(RowText(h.console, 13), "");
  EXPECT_EQ(Runs(h.console, 14),
            (RunList{{14, "DRAV2 "}, {5, "/User# /Field# /ActionCmd /Value1 /Value2"}}));
  EXPECT_EQ(Runs(h.console, 15), (RunList{{2, "  /User#     "},
                                          {7, "- from 1 to the whoever's last or "},
                                          {4, "ALL"},
                                          {7, " to get 'em all."}}));
  EXPECT_EQ(Runs(h.console, 16),
            (RunList{{2, "  /Field#    "},
                     {7, "- the field number used in Interactive Mode, see the docs."}}));
  EXPECT_EQ(Runs(h.console, 17),
            (RunList{{2, "  /ActionCmd "},
                     {7, "- one of PLUS/MINUS/EQUAL/CLEAR/TRUE/FALSE/COLOR/FLAG,"}}));
  EXPECT_EQ(
      Runs(h.console, 18),
      (RunList{{7, "               first three characters mininum, the action being taken."}}));
  // The trailing blank of the Value1 line is part of the text.
  EXPECT_EQ(h.console.GetPage(0).Text(19, 1, 58),
            "  /Value1    - if needed, the value used for the action.  ");
  EXPECT_EQ(h.console.GetPage(0).at(19, 57).fg(), 7);
  EXPECT_EQ(Runs(h.console, 20), (RunList{{2, "  /Value2    "}, {7, "- if needed."}}));
  EXPECT_EQ(RowText(h.console, 21), "");
  EXPECT_EQ(Runs(h.console, 22),
            (RunList{{7, "The following characters are all valid delimiters: "},
                     {11, "!@#$%^&*./"},
                     {9, " and SPACE."}}));
  EXPECT_EQ(RowText(h.console, 23), "");
  EXPECT_EQ(h.console.Row(), 24);
  EXPECT_EQ(h.console.Col(), 1);
  EXPECT_EQ(h.console.Fg(), 7);
  EXPECT_EQ(h.console.Bg(), 0);
}

}  // namespace
