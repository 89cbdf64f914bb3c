/*
 * Checks pop-up windows by drawing them on a headless console and reading back cells, colours,
 * pages, cursor and result. A window that opens goes on the video page after the shown one, over a
 * copy of it, and CloseWindow goes back one page, so windows opened in a loop nest unless each is
 * closed. For a selection, win.result carries the start line in and the outcome out. Keys are
 * queued before ShowWindow, because a waiting window reads them before it returns. Errors end on
 * page 0, where the message is written.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen/window.h"
#include "terminal/headless.h"
#include "terminal/keycode.h"

namespace {

// lower is the first index the text array claims to have. ShowWindow accepts 1; the error cases
// pass 0 and 2 to get the dimension error.
WindowLines Lines(std::vector<std::string> lines, int lower = 1) {
  return WindowLines{lower, std::move(lines)};
}

WindowSpec MakeWindow(int row, int col, int edge = 1, int waitfor = 0) {
  WindowSpec s;
  s.waitfor = static_cast<int16_t>(waitfor);
  s.edge = static_cast<int16_t>(edge);
  s.row = static_cast<int16_t>(row);
  s.col = static_cast<int16_t>(col);
  // The pairs differ so that an attribute tells which part painted a cell. With background * 16 +
  // foreground, the edge is 0x71, the text 0x17, the selection 0x4F, the title 0x74 and the footer
  // 0x78.
  s.edgefg = 1, s.edgebg = 7;
  s.textfg = 7, s.textbg = 1;
  s.selfg = 15, s.selbg = 4;
  s.titlefg = 4, s.titlebg = 7;
  s.footfg = 8, s.footbg = 7;
  return s;
}

constexpr uint8_t kEdgeAttr = 0x71, kTextAttr = 0x17, kSelAttr = 0x4F;

class WindowTest : public ::testing::Test {
 protected:
  WindowTest() {
    con.SetMode(ConsoleMode::kFullScreen);
    for (int r = 1; r <= kRows; ++r) {
      con.Locate(r, 1);
      // Each row gets a letter of its own, so a row that is overwritten or copied to the wrong
      // place shows up in a comparison.
      con.Print(std::string(kCols, static_cast<char>('a' + r % 26)));
    }
    // The cursor checks and ExpectEndingError count on page 0 being left at this place.
    con.Locate(25, 7);
    con.Color(10, 0);
    below = con.GetPage(0);
  }
  const Page& page(int p = 1) const { return con.GetPage(p); }
  // The message of an ending error: on page 0, on its own line, and page 0 in front.
  // Page 0's cursor was at row 25, column 7.
  void ExpectEndingError(std::string_view message) {
    EXPECT_EQ(con.ShownPage(), 0);
    EXPECT_EQ(con.ActivePage(), 0);
    EXPECT_EQ(page(0).Text(25, 7, static_cast<int>(message.size())), message);
    EXPECT_EQ(con.Col(), 1);
  }

  HeadlessConsole h;
  Console& con = h.console;
  Page below;
};

TEST_F(WindowTest, DrawsNineLinesOnTheNextPageOverACopyOfTheScreen) {
  std::vector<std::string> text(9, "short");
  // The longest line sets the width: 20 characters with a margin and an edge on both sides make 24
  // columns, 2 to 25. Nine lines and two edges take rows 6 to 16.
  text[4] = std::string(20, 'W');
  WindowSpec win = MakeWindow(6, 2);
  ASSERT_EQ(ShowWindow(con, win, Lines(text), "", ""), WindowStatus::kOk);

  EXPECT_EQ(con.ShownPage(), 1);
  EXPECT_EQ(con.ActivePage(), 1);
  EXPECT_EQ(page(0).cells, below.cells);
  EXPECT_EQ(page().Text(6, 2, 24), "\xDA" + std::string(22, '\xC4') + "\xBF");
  EXPECT_EQ(page().Text(16, 2, 24), "\xC0" + std::string(22, '\xC4') + "\xD9");
  EXPECT_EQ(page().Text(7, 2, 24), "\xB3 short" + std::string(16, ' ') + "\xB3");
  EXPECT_EQ(page().Text(11, 2, 24), "\xB3 " + std::string(20, 'W') + " \xB3");
  for (int r = 6; r <= 16; ++r) {
    EXPECT_EQ(page().at(r, 1), below.at(r, 1)) << r;
    EXPECT_EQ(page().at(r, 26), below.at(r, 26)) << r;
    EXPECT_EQ(page().at(r, 2).attr, kEdgeAttr) << r;
    EXPECT_EQ(page().at(r, 25).attr, kEdgeAttr) << r;
  }
  for (int c = 3; c <= 24; ++c) EXPECT_EQ(page().at(15, c).attr, kTextAttr) << c;
  EXPECT_EQ(page().Text(5), below.Text(5));
  EXPECT_EQ(page().Text(17), below.Text(17));
  // The cursor goes back where it was, hidden; the edge colours stay in effect.
  EXPECT_EQ(con.Row(), 25);
  EXPECT_EQ(con.Col(), 7);
  EXPECT_FALSE(con.CursorVisible());
  EXPECT_EQ(con.Attr(), kEdgeAttr);
  EXPECT_EQ(win.result, 0);
}

TEST_F(WindowTest, EdgeTypesAndEmptyLines) {
  struct Case {
    int edge;
    std::string top, side, bottom;
  };
  const std::vector<Case> cases = {
      {0, "      ", " ", "      "},
      {2, "\xC9\xCD\xCD\xCD\xCD\xBB", "\xBA", "\xC8\xCD\xCD\xCD\xCD\xBC"},
  };
  for (const Case& c : cases) {
    // The text "ab", two margins and two edges take columns 75 to 80, so reading to the end of the
    // row gives the window and nothing else.
    WindowSpec win = MakeWindow(1, 75, c.edge);
    ASSERT_EQ(ShowWindow(con, win, Lines({"", "ab"}), "", ""), WindowStatus::kOk);
    EXPECT_EQ(page().Text(1, 75), c.top) << c.edge;
    EXPECT_EQ(page().Text(2, 75), c.side + "    " + c.side) << c.edge;
    EXPECT_EQ(page().Text(3, 75), c.side + " ab " + c.side) << c.edge;
    EXPECT_EQ(page().Text(4, 75), c.bottom) << c.edge;
    EXPECT_EQ(page().at(2, 76).attr, kTextAttr) << c.edge;
    CloseWindow(con);
  }
}

TEST_F(WindowTest, WindowMayTouchRow25AndColumn80ButNotPassThem) {
  struct Case {
    int row, col, n, width;
    bool fits;
  };
  // The last row is row + n + 1 and the last column col + width + 3. So 23 + 1 + 1 = 25 fits and
  // row 24 gives 26; 67 + 10 + 3 = 80 fits and column 68 gives 81. The seventh case fills the
  // whole screen.
  const std::vector<Case> cases = {
      {23, 1, 1, 10, true}, {24, 1, 1, 10, false}, {1, 67, 1, 10, true}, {1, 68, 1, 10, false},
      {0, 5, 1, 10, false}, {5, 0, 1, 10, false},  {1, 1, 23, 76, true}, {-3, 5, 1, 1, false},
  };
  for (const Case& c : cases) {
    HeadlessConsole fresh;
    fresh.console.SetMode(ConsoleMode::kFullScreen);
    WindowSpec win = MakeWindow(c.row, c.col);
    WindowStatus status =
        ShowWindow(fresh.console, win,
                   Lines(std::vector<std::string>(c.n, std::string(c.width, 'x'))), "", "");
    EXPECT_EQ(status, c.fits ? WindowStatus::kOk : WindowStatus::kOffScreen)
        << c.row << "," << c.col;
    EXPECT_EQ(fresh.console.ShownPage(), c.fits ? 1 : 0) << c.row << "," << c.col;
  }
}

TEST_F(WindowTest, EndingErrorsWriteTheirMessageOnPage0InTheirOrder) {
  struct Case {
    WindowSpec win;
    WindowLines lines;
    WindowStatus status;
    std::string_view message;
  };
  // Two cases hold two mistakes each to pin down the order of the tests: row 0 with lower bound 2
  // reports the array, and row 25 with edge 3 reports the position. The array is thus tested
  // before the position, and the position before the edge.
  const std::vector<Case> cases = {
      {MakeWindow(1, 1), Lines({"x"}, 0), WindowStatus::kTextArrayDimensions,
       "Error: Window - text array dimensioned incorrectly."},
      {MakeWindow(1, 1), Lines({}), WindowStatus::kTextArrayDimensions,
       "Error: Window - text array dimensioned incorrectly."},
      {MakeWindow(0, 1), Lines({"x"}, 2), WindowStatus::kTextArrayDimensions,
       "Error: Window - text array dimensioned incorrectly."},
      {MakeWindow(1, 1, 3), Lines({"x"}), WindowStatus::kEdgeType,
       "Error: Window - Edge line type incorrect."},
      {MakeWindow(1, 1, -1), Lines({"x"}), WindowStatus::kEdgeType,
       "Error: Window - Edge line type incorrect."},
      {MakeWindow(25, 1, 3), Lines({"x"}), WindowStatus::kOffScreen,
       "Error: Window - part of window is off screen."},
  };
  for (Case c : cases) {
    HeadlessConsole fresh;
    Console& console = fresh.console;
    console.SetMode(ConsoleMode::kFullScreen);
    console.Locate(3, 1);
    console.Color(12, 0);
    EXPECT_EQ(ShowWindow(console, c.win, c.lines, "T", "F"), c.status) << c.message;
    EXPECT_EQ(console.ShownPage(), 0) << c.message;
    EXPECT_EQ(console.ActivePage(), 0) << c.message;
    EXPECT_EQ(console.GetPage(0).Text(3),
              std::string(c.message) + std::string(kCols - c.message.size(), ' '));
    EXPECT_EQ(console.GetPage(0).at(3, 1).attr, 0x0C) << c.message;  // colour not reset
    EXPECT_EQ(console.Row(), 4) << c.message;
    EXPECT_EQ(console.Col(), 1) << c.message;
  }
}

TEST_F(WindowTest, SevenWindowsNestAndTheEighthFails) {
  for (int i = 1; i <= 7; ++i) {
    // Window i starts at row i, column i, so its text begins at row i + 1, column i + 2, behind
    // the edge and a margin.
    WindowSpec win = MakeWindow(i, i);
    ASSERT_EQ(ShowWindow(con, win, Lines({"level " + std::to_string(i)}), "", ""),
              WindowStatus::kOk);
    EXPECT_EQ(con.ShownPage(), i);
    // Each window lies over the ones below it.
    EXPECT_EQ(page(i).Text(i + 1, i + 2, 7), "level " + std::to_string(i));
    if (i > 1) {
      EXPECT_EQ(page(i).at(i, i - 1).ch, 0xB3) << i;  // the left edge of the one below
    }
  }
  // Pages 0 to 7 are all in use now. The edge type and the lower bound passed here are wrong too,
  // yet the missing page is what gets reported.
  WindowSpec win = MakeWindow(10, 10, 3);  // the page test comes first
  EXPECT_EQ(ShowWindow(con, win, Lines({"x"}, 0), "", ""), WindowStatus::kNotEnoughPages);
  ExpectEndingError("Error: Window - not enough video pages.");
  EXPECT_EQ(page(0).Text(1), below.Text(1));
}

TEST_F(WindowTest, CloseWindowShowsThePageBelowAndChangesNothingElse) {
  WindowSpec win = MakeWindow(3, 3);
  ASSERT_EQ(ShowWindow(con, win, Lines({"one"}), "", ""), WindowStatus::kOk);
  ASSERT_EQ(ShowWindow(con, win, Lines({"two"}), "", ""), WindowStatus::kOk);
  // A new colour set while the windows are open, so the check below shows that CloseWindow does
  // not bring an older one back.
  con.Color(12, 0);
  CloseWindow(con);
  EXPECT_EQ(con.ShownPage(), 1);
  EXPECT_EQ(con.ActivePage(), 1);
  CloseWindow(con);
  EXPECT_EQ(con.ShownPage(), 0);
  EXPECT_EQ(con.ActivePage(), 0);
  EXPECT_EQ(page(0).cells, below.cells);
  EXPECT_FALSE(con.CursorVisible());
  EXPECT_EQ(con.Attr(), 0x0C);
  CloseWindow(con);  // on page 0: nothing
  EXPECT_EQ(con.ShownPage(), 0);
  EXPECT_EQ(page(0).cells, below.cells);
  EXPECT_EQ(GetVideoState(con).columns, 80);
}

TEST_F(WindowTest, TitleDropsTheHalfAndFooterRoundsItToEven) {
  // With col 1 and width W the sum col + right + 1 is W + 6.
  struct Case {
    int width;
    int title_col, footer_col;
  };
  // Half of 55 is 27.5, which the title cuts to 27 and the footer rounds to the even 28. Half of
  // 53 is 26.5, where both give 26; rounding halves up would put that footer at 27.
  for (Case c : std::vector<Case>{{54, 27, 28}, {52, 26, 26}}) {  // sums less length: 55, 53
    WindowSpec win = MakeWindow(1, 1);
    ASSERT_EQ(ShowWindow(con, win, Lines({std::string(c.width, 'x')}), "Title", "Foot."),
              WindowStatus::kOk);
    EXPECT_EQ(page().Text(1, c.title_col, 5), "Title") << c.width;
    EXPECT_EQ(page().at(1, c.title_col).attr, 0x74) << c.width;
    EXPECT_EQ(page().at(1, c.title_col - 1).ch, 0xC4) << c.width;
    EXPECT_EQ(page().Text(3, c.footer_col, 5), "Foot.") << c.width;
    EXPECT_EQ(page().at(3, c.footer_col).attr, 0x78) << c.width;
    EXPECT_EQ(page().at(3, c.footer_col - 1).ch, 0xC4) << c.width;
    EXPECT_EQ(con.Attr(), 0x78);  // the footer's colours stay in effect
    CloseWindow(con);
  }
}

TEST_F(WindowTest, LongCaptionsStartAtColumn1AtTheEarliestAndStopAtColumn80) {
  WindowSpec win = MakeWindow(5, 30);
  const std::string wide(20, 'T');  // starts at (30 + 43 + 1 - 20) / 2 = 27, left of the edge
  // (30 + 43 + 1 - 120) / 2 is negative, so the footer starts at column 1, and its last 40
  // characters are dropped instead of running on into row 8.
  const std::string huge(120, 'F');
  ASSERT_EQ(ShowWindow(con, win, Lines({"0123456789"}), wide, huge), WindowStatus::kOk);
  EXPECT_EQ(page().Text(5, 27, 20), wide);
  EXPECT_EQ(page().at(5, 26), below.at(5, 26));
  EXPECT_EQ(page().Text(7), std::string(80, 'F'));
  EXPECT_EQ(page().Text(8), below.Text(8));
}

class SelectionTest : public WindowTest {
 protected:
  // Runs a three-line selection window at row 4, column 10.
  int16_t Pick(const std::vector<std::string>& keys, int16_t first = 0) {
    for (const std::string& k : keys) h.keys.Key(k);
    // Edge type 2 is the double line, and a wait value of 2 asks for a selection. The text starts
    // at row 5, column 12.
    win = MakeWindow(4, 10, 2, 2);
    win.result = first;
    status = ShowWindow(con, win, Lines(lines), "", "");
    return win.result;
  }
  // Which line shows the highlight; 0 when none or more than one.
  int Highlighted() const {
    int found = 0;
    for (int i = 1; i <= static_cast<int>(lines.size()); ++i) {
      // Column 12 is the first text column. A second lit line sets found to -1, a third one leaves
      // it there, and -1 is returned as 0.
      if (page().at(4 + i, 12).attr == kSelAttr) found = found ? -1 : i;
    }
    return found < 0 ? 0 : found;
  }

  std::vector<std::string> lines = {"Save", "Send", "Quit"};
  WindowSpec win;
  WindowStatus status = WindowStatus::kOk;
};

std::string Ext(int scan) {
  return std::string(1, '\0') + static_cast<char>(scan);
}

TEST_F(SelectionTest, KeysMoveTheHighlightAndEndTheChoice) {
  struct Case {
    std::vector<std::string> keys;
    int16_t first;
    int16_t result;
    int lit;  // the line highlighted at the end
  };
  const std::vector<Case> cases = {
      {{"\r"}, 0, 1, 1},
      {{"\r"}, 4, 1, 1},
      {{"\r"}, -2, 1, 1},
      {{"\r"}, 3, 3, 3},
      {{"\r"}, 2, 2, 2},
      {{Ext(scan::kUp), "\r"}, 1, 1, 1},
      {{Ext(scan::kDown), "\r"}, 3, 3, 3},
      {{Ext(scan::kDown), Ext(scan::kDown), Ext(scan::kUp), "\r"}, 1, 2, 2},
      {{"\x1b"}, 2, -1, 2},
      {{Ext(scan::kDown), "\x1b"}, 1, -1, 2},
      {{Ext(scan::kF1), Ext(scan::kF12), "x", "1", "\r"}, 2, 2, 2},  // ignored keys
      {{"e"}, 1, 2, 2},
      {{"Q"}, 1, 3, 3},
      {{Ext(scan::kDown), "s"}, 1, 1, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Pick(c.keys, c.first), c.result) << c.keys.size() << " keys from " << c.first;
    EXPECT_EQ(status, WindowStatus::kOk);
    EXPECT_TRUE(h.keys.Empty());
    EXPECT_EQ(Highlighted(), c.lit) << c.keys.size() << " keys from " << c.first;
    EXPECT_EQ(con.Attr(), kSelAttr);
    // The next window has to land on page 1 again, the page that Highlighted reads.
    CloseWindow(con);
  }
}

TEST_F(SelectionTest, HighlightCoversOnlyTheTextNotItsMargins) {
  lines = {"Save", "Send it", "Quit"};
  EXPECT_EQ(Pick({Ext(scan::kDown), "\r"}), 2);
  EXPECT_EQ(page().at(6, 11).attr, kTextAttr);
  // The seven characters of "Send it" take columns 12 to 18; 11 and 19 are the margins.
  for (int c = 12; c <= 18; ++c) EXPECT_EQ(page().at(6, c).attr, kSelAttr) << c;
  EXPECT_EQ(page().at(6, 19).attr, kTextAttr);
  EXPECT_EQ(page().at(5, 12).attr, kTextAttr);  // line 1 restored
  EXPECT_EQ(page().Text(5, 12, 7), "Save   ");
}

TEST_F(SelectionTest, HotKeysSkipLeadingBlanksAndTakeTheFirstFreeCharacter) {
  // Enter finds its E taken and gets N; in eee9 the letters are all taken, which leaves the 9.
  lines = {"  exit", "Enter", "eee9"};  // E, N, 9
  EXPECT_EQ(Pick({"n"}), 2);
  EXPECT_EQ(Pick({"E"}), 1);
  EXPECT_EQ(Pick({"9"}), 3);
  lines = {"A", "A b"};  // the blank inside a line can be a hot key
  EXPECT_EQ(Pick({"b", "z", " "}), 2);
  EXPECT_TRUE(h.keys.Empty());
}

TEST_F(SelectionTest, LinesWithoutAFreeCharacterEndTheProgram) {
  lines = {"A", "A"};
  // Set before the window opens, because the message goes to where page 0's cursor was.
  con.Locate(2, 5);
  Pick({});
  EXPECT_EQ(status, WindowStatus::kNoUniqueCharacter);
  EXPECT_EQ(con.ShownPage(), 0);
  EXPECT_EQ(con.ActivePage(), 0);
  EXPECT_EQ(page(0).Text(2, 5, 36), "Error: Window - No unique character.");
  EXPECT_EQ(con.Row(), 3);
}

TEST_F(SelectionTest, OneLineWindowPaintsOnlyItsOwnLine) {
  lines = {"Only"};
  EXPECT_EQ(Pick({"\r"}), 1);
  // With one line the text is in row 5 and the bottom edge in row 6, which must not take the
  // highlight.
  EXPECT_EQ(page().Text(6, 10, 8), "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xBC");
  EXPECT_EQ(page().at(6, 12).attr, kEdgeAttr);
  EXPECT_EQ(Highlighted(), 1);
}

TEST_F(WindowTest, WaitForOneReturnsTheKeyCodeOfTheFirstKey) {
  struct Case {
    std::string key;
    KeyCode code;
  };
  // A plain key gives its character code, an extended one its scan code in the high byte. F12
  // gives 0x8600, which is above 32767 and so negative in 16 bits.
  const std::vector<Case> cases = {
      {"a", 'a'},
      {"\x1b", 27},
      {Ext(scan::kF1), key::Extended(scan::kF1)},
      {Ext(scan::kF12), static_cast<KeyCode>(0x8600)},  // negative as a 16-bit value
  };
  for (const Case& c : cases) {
    h.keys.Key(c.key);
    // A second key shows that the window takes one and leaves the rest; InKey below removes it
    // before the next case.
    h.keys.Type("z");
    WindowSpec win = MakeWindow(2, 2, 1, 1);
    ASSERT_EQ(ShowWindow(con, win, Lines({"wait"}), "", ""), WindowStatus::kOk);
    EXPECT_EQ(win.result, c.code);
    EXPECT_EQ(h.keys.Left(), 1u);
    EXPECT_EQ(con.InKey(), "z");
    CloseWindow(con);
  }
}

TEST_F(WindowTest, OtherWaitValuesReturnAtOnceWithResult0) {
  for (int waitfor : {0, 3, -1}) {
    WindowSpec win = MakeWindow(2, 2, 1, waitfor);
    // A leftover value, to show that result is set to 0 even when the window waits for nothing.
    win.result = 9;
    h.keys.Type("k");
    ASSERT_EQ(ShowWindow(con, win, Lines({"x"}), "", ""), WindowStatus::kOk);
    EXPECT_EQ(win.result, 0) << waitfor;
    EXPECT_EQ(con.InKey(), "k") << waitfor;
    CloseWindow(con);
  }
}

}  // namespace
