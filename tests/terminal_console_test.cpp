#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "terminal/headless.h"

namespace {

// A page whose every row is marked with its own letter, so any scroll shows.
void MarkRows(Console& console) {
  for (int r = 1; r <= kRows; ++r) {
    console.Locate(r, 1);
    console.Print(std::string(kCols, static_cast<char>('a' + r - 1)));
  }
}

// Full screen: a write is cut at column 80, never wraps, and a line end or a
// long write on row 25 never scrolls. Line mode wraps and scrolls as a teletype.
TEST(ConsoleModel, FullScreenCutsAtColumn80AndNeverScrolls) {
  const struct {
    const char* what;
    int row;
    int col;
    int length;
    bool line_end;
  } cases[] = {
      {"a long text near column 80", 10, 70, 30, false},
      {"a long text on row 25", 25, 60, 45, false},
      {"a line end on row 25", 25, 1, 5, true},
      {"a text reaching column 80 exactly, then a line end on row 25", 25, 71, 10, true},
  };
  for (const auto& c : cases) {
    HeadlessConsole h;
    h.console.SetMode(ConsoleMode::kFullScreen);
    MarkRows(h.console);
    h.console.Locate(c.row, c.col);
    const std::string text(static_cast<size_t>(c.length), '#');
    if (c.line_end) {
      h.console.PrintLine(text);
    } else {
      h.console.Print(text);
    }
    const Page& page = h.console.Shown();
    const int written_to = std::min(kCols, c.col + c.length - 1);
    for (int r = 1; r <= kRows; ++r) {
      std::string expected(kCols, static_cast<char>('a' + r - 1));
      if (r == c.row)
        expected.replace(c.col - 1, written_to - c.col + 1, written_to - c.col + 1, '#');
      EXPECT_EQ(page.Text(r), expected) << c.what << ", row " << r;
    }
  }
}

TEST(ConsoleModel, LineModeWrapsAtColumn80AndScrollsFromRow25) {
  HeadlessConsole h;
  MarkRows(h.console);
  h.console.Locate(25, 71);
  h.console.Print(std::string(15, '#'));  // 10 on row 25, then 5 on a new row 25
  const Page& page = h.console.Shown();
  EXPECT_EQ(page.Text(1), std::string(kCols, 'b'));
  EXPECT_EQ(page.Text(24), std::string(70, 'y') + std::string(10, '#'));
  EXPECT_EQ(page.Text(25), std::string(5, '#') + std::string(75, ' '));
}

}  // namespace
