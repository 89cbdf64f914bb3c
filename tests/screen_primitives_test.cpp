/*
 * Checks the prompts and entries on row 25, centred printing and key waits on a headless console,
 * by reading back cells, colours and the cursor. The keys are queued before each call; a read that
 * finds the queue empty throws KeysExhausted, which some tests use to look at an entry halfway. In
 * the entry tests StatusLine comes first, as it clears the row and leaves the cursor where
 * ConsoleInput then echoes. An empty queue afterwards shows that the call took the keys it was
 * given.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen/primitives.h"
#include "terminal/headless.h"

namespace {

class PrimitivesTest : public ::testing::Test {
 protected:
  PrimitivesTest() { con.SetMode(ConsoleMode::kFullScreen); }
  const Page& page() const { return con.GetPage(0); }
  std::string Row25() const { return page().Text(25); }

  HeadlessConsole h;
  Console& con = h.console;
};

TEST_F(PrimitivesTest, StatusLineClearsInThePreviousColourAndKeepsColumn80) {
  con.MutablePage(0).at(25, 80) = Cell{'X', 0x4E};
  // An attribute is background * 16 + foreground, so 8 on 7 is 0x78. The text gets 10 on 0, 0x0A.
  con.Color(8, 7);
  StatusLine(con, 10, "Prompt:");
  EXPECT_EQ(Row25(), "Prompt:" + std::string(72, ' ') + "X");
  EXPECT_EQ(page().at(25, 1).attr, 0x0A);
  EXPECT_EQ(page().at(25, 7).attr, 0x0A);
  EXPECT_EQ(page().at(25, 8).attr, 0x78);  // blankline in 8 on 7
  EXPECT_EQ(page().at(25, 79).attr, 0x78);
  EXPECT_EQ(page().at(25, 80), (Cell{'X', 0x4E}));
  EXPECT_EQ(con.Row(), 25);
  EXPECT_EQ(con.Col(), 8);
  EXPECT_EQ(con.Attr(), 0x0A);
}

TEST_F(PrimitivesTest, PrintCenteredDropsTheRemainderAndLeavesGreyOnBlack) {
  struct Case {
    int length, col;
  };
  // The column is (80 - length) / 2 with the fraction dropped and no 1 added: 53 gives 13.5 and so
  // 13, 78 gives 1.
  for (Case c : std::vector<Case>{{53, 13}, {46, 17}, {20, 30}, {21, 29}, {78, 1}}) {
    con.Cls();
    PrintCentered(con, std::string(c.length, 'x'), 3, 14);
    EXPECT_EQ(page().at(3, c.col), (Cell{'x', 0x0E})) << c.length;
    // Column 1 has no left neighbour, so that case looks at its own first cell and expects the x
    // there.
    EXPECT_EQ(page().at(3, c.col - 1 < 1 ? 1 : c.col - 1).ch, c.col == 1 ? 'x' : ' ') << c.length;
    EXPECT_EQ(page().at(3, c.col + c.length - 1).ch, 'x') << c.length;
    EXPECT_EQ(con.Attr(), 0x07) << c.length;
  }
}

TEST_F(PrimitivesTest, WaitKeyTakesExactlyOneKeyOfAnyKind) {
  for (int scan : {scan::kUp, scan::kF1}) {
    h.keys.Extended(scan);
    h.keys.Type("z");
    WaitKey(con);
    // Reading the z shows that an extended key, though two bytes long, was taken as one key. It
    // also empties the queue for the next round.
    EXPECT_EQ(con.InKey(), "z") << scan;
  }
  h.keys.Type("a");
  WaitKey(con);
  EXPECT_TRUE(h.keys.Empty());
  EXPECT_EQ(Row25(), std::string(80, ' '));  // nothing echoed
}

TEST_F(PrimitivesTest, PressAnyKeyWritesItsPauseInWhiteAndWaits) {
  con.Color(10, 0);
  h.keys.Extended(scan::kDown);
  PressAnyKey(con);
  EXPECT_EQ(Row25().substr(0, 25), "Press any key to resume. ");
  EXPECT_EQ(page().at(25, 1).attr, 0x0F);
  // The white text ends at column 24; column 25 still has the colour the row was cleared in.
  EXPECT_EQ(page().at(25, 25).attr, 0x0A);
  EXPECT_EQ(con.Attr(), 0x0F);
  EXPECT_TRUE(h.keys.Empty());
}

TEST_F(PrimitivesTest, ConfirmActionTakesOnlyYOrNInEitherCase) {
  struct Case {
    std::vector<std::string> keys;
    bool answer;
  };
  const std::string up = std::string(1, '\0') + char(scan::kUp);
  const std::vector<Case> cases = {
      {{"Y"}, true},
      {{"y"}, true},
      {{"N"}, false},
      {{"n"}, false},
      {{"q", "\r", "\x1b", up, "1", "n"}, false},
      {{std::string(1, '\0') + 'Y', "y"}, true},  // an extended key whose scan code reads "Y"
  };
  for (const Case& c : cases) {
    con.Cls();
    con.Color(10, 0);
    for (const std::string& k : c.keys) h.keys.Key(k);
    EXPECT_EQ(ConfirmAction(con, "DELETE"), c.answer) << c.keys.size();
    // Refused keys are consumed without an echo, so the queue is empty and the row holds the
    // prompt alone.
    EXPECT_TRUE(h.keys.Empty());
    EXPECT_EQ(Row25(), "Please confirm action [DELETE] (Y/N): " + std::string(42, ' '));
    EXPECT_EQ(con.Attr(), 0x0A);
  }
}

TEST_F(PrimitivesTest, ConfirmActionColoursItsThreePieces) {
  con.Color(12, 0);  // the first piece keeps the colour in effect
  h.keys.Type("y");
  ConfirmAction(con, "APPEND");
  EXPECT_EQ(page().at(25, 1).attr, 0x0C);
  EXPECT_EQ(page().at(25, 23).attr, 0x0C);  // "["
  EXPECT_EQ(page().at(25, 24).attr, 0x0D);  // the word
  EXPECT_EQ(page().at(25, 29).attr, 0x0D);
  EXPECT_EQ(page().at(25, 30).attr, 0x0A);  // "] (Y/N): "
  EXPECT_EQ(con.Col(), 39);
}

// Starts an entry at row 25, column 10 after a prompt, in 14 on 0.
class ConsoleInputTest : public PrimitivesTest {
 protected:
  void Prompt(int col = 10) {
    // col - 1 characters of prompt leave the cursor at col, where the entry begins.
    StatusLine(con, 10, std::string(col - 1, '>'));
    con.Color(14, 0);
  }
  std::string Entry(int col = 10) const { return Row25().substr(col - 1); }
};

TEST_F(ConsoleInputTest, ReadsOneItemByItsQuoteAndCommaRules) {
  const std::string bs = "\b", up = std::string(1, '\0') + char(scan::kUp);
  struct Case {
    std::vector<std::string> keys;  // before Enter
    std::string value;
  };
  // Blanks around an unquoted item go, blanks inside quotes stay, and a quote left open runs to
  // Enter. A quote is special only as the first character after the blanks, so ab"c keeps it.
  // Backspace on an empty entry does nothing.
  const std::vector<Case> cases = {
      {{"  abc  "}, "abc"},
      {{""}, ""},
      {{"   "}, ""},
      {{"\"a, b\""}, "a, b"},
      {{"  \" x \"  "}, " x "},
      {{"\"open, to the end "}, "open, to the end "},
      {{"\"\""}, ""},
      {{"ab\"c"}, "ab\"c"},
      {{"abx", bs, "c"}, "abc"},
      {{bs, bs, "a"}, "a"},
      {{"a", up, "\t", "\x01", "\n", "b"}, "ab"},  // extended and control keys do nothing
      {{"\xE9t\xE9"}, "\xE9t\xE9"},
  };
  for (const Case& c : cases) {
    con.Cls();
    Prompt();
    for (const std::string& k : c.keys) {
      // Type sends one key per character; a text starting with NUL is a single extended key and
      // has to go in whole.
      if (k.size() == 1 || k.empty() || k[0] != '\0') {
        h.keys.Type(k);
      } else {
        h.keys.Key(k);
      }
    }
    h.keys.Type("\r");
    EXPECT_EQ(ConsoleInput(con), c.value) << c.keys[0];
    EXPECT_TRUE(h.keys.Empty());
    EXPECT_EQ(con.Row(), 25) << c.keys[0];
  }
}

TEST_F(ConsoleInputTest, EchoesInTheColourInEffectAndLeavesTheCursorBehindTheText) {
  Prompt();
  con.ShowCursor(false);
  h.keys.Type("ab\b\bxyz\r");
  EXPECT_EQ(ConsoleInput(con), "xyz");
  EXPECT_EQ(Entry(), "xyz" + std::string(68, ' '));
  EXPECT_EQ(page().at(25, 10).attr, 0x0E);
  EXPECT_EQ(con.Col(), 13);
  EXPECT_TRUE(con.CursorVisible());  // shown again, also after a window hid it
}

TEST_F(ConsoleInputTest, ShowsTheCursorWhileItReads) {
  Prompt();
  con.ShowCursor(false);
  h.keys.Type("ab");
  EXPECT_THROW(ConsoleInput(con), KeysExhausted);
  EXPECT_TRUE(con.CursorVisible());
  EXPECT_EQ(con.Col(), 12);
}

// A StatusLine clear leaves column 80 standing, so nothing typed may stay there.
TEST_F(ConsoleInputTest, ALongEntryStopsAtColumn79AndNeverScrolls) {
  con.Locate(24, 1);
  con.Print("row 24 stays");
  Prompt(70);
  // Columns 70 to 79 hold ten characters, so five of the fifteen are dropped, and Enter still ends
  // the entry.
  h.keys.Type(std::string(15, 'k') + "\r");
  EXPECT_EQ(ConsoleInput(con), std::string(10, 'k'));
  EXPECT_EQ(Entry(70), std::string(10, 'k') + " ");
  EXPECT_EQ(page().Text(24, 1, 12), "row 24 stays");
  EXPECT_EQ(page().at(25, 1).ch, '>');
}

TEST_F(ConsoleInputTest, EscAbandonsTheEntryAsAnEmptyOneDoes) {
  // The third text is first refused for its comma, so Esc is also tried in the entry that follows
  // the report.
  for (const std::string keys : {"ab\x1b", "\x1b", "a,b\rc\x1b"}) {
    Prompt();
    h.keys.Type(keys);
    EXPECT_EQ(ConsoleInput(con), "") << keys;
    EXPECT_TRUE(h.keys.Empty()) << keys;
    EXPECT_EQ(con.Row(), 25) << keys;
  }
}

TEST_F(ConsoleInputTest, SecondItemBringsRedoFromStartAtTheEntrysPlace) {
  Prompt();
  h.keys.Type("one,two words\r");
  EXPECT_THROW(ConsoleInput(con), KeysExhausted);
  // The report and its blanks cover the 71 columns from 10 to 80, so no letter of the refused
  // entry is left, and the cursor returns to column 10 for the next try.
  EXPECT_EQ(Entry(), "Redo from start" + std::string(56, ' '));
  EXPECT_EQ(page().at(25, 10).attr, 0x0E);
  EXPECT_EQ(page().at(25, 9).ch, '>');
  EXPECT_EQ(con.Col(), 10);
}

TEST_F(ConsoleInputTest, EntryAfterRedoIsTakenAgainInPlace) {
  // A comma opens a second item even when nothing follows it, and after a closing quote only
  // blanks may come before Enter.
  const std::vector<std::string> refused = {"a,b", "a,", "\"q\" x", "\"q\","};
  for (const std::string& bad : refused) {
    con.Cls();
    Prompt();
    h.keys.Type(bad + "\r" + "c\r");
    EXPECT_EQ(ConsoleInput(con), "c") << bad;
    EXPECT_EQ(Entry(), "c" + std::string(70, ' ')) << bad;  // the report is gone
  }
}

TEST_F(ConsoleInputTest, RedoNearTheRightEdgeKeepsColumn80) {
  Prompt(75);
  h.keys.Type("a,b,cd\r");  // the entry reached column 80
  EXPECT_THROW(ConsoleInput(con), KeysExhausted);
  // Columns 75 to 79 leave room for five characters of the report, "Redo "; column 80 stays blank.
  EXPECT_EQ(Entry(75), "Redo  ");
}

}  // namespace
