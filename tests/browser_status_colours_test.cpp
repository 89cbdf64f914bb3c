// Row 25 after each prompt and message of the browser: every StatusLine is
// cleared in the colour the routine before it left in effect, so the colour of
// the blanks behind a message shows which routine ran last.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/files.h"
#include "terminal/headless.h"
#include "tests/support/harness.h"

namespace {

std::vector<UserRecord> Users(int count) {
  std::vector<UserRecord> users;
  for (int n = 1; n <= count; ++n) users.push_back(MakeUser(n, 1));
  return users;
}

TEST(BrowserStatusColours, EachMessageIsClearedInTheColourLeftBeforeIt) {
  struct Case {
    const char* keys;
    std::string text;  // row 25, trailing blanks removed
    int text_col;      // a cell of the text
    int text_attr;
    int clear_attr;  // column 79, written only by the clear
  } cases[] = {
      // The record screen leaves its values' brown.
      {"", "Command? [EDUFCTBGVARQ+-?]:", 1, 0x0A, 0x06},
      {"?x", "Command? [EDUFCTBGVARQ+-?]:", 1, 0x0A, 0x06},
      // The help's last description is light green.
      {"?", "Press any key to resume.", 1, 0x0F, 0x0A},
      // The command prompt leaves light green.
      {"E", "Enter field to edit [1 - 56]:", 1, 0x0E, 0x0A},
      {"G", "Record ? [1 - 3]:", 1, 0x0A, 0x0A},
      {"F", "Enter text to find:", 1, 0x0A, 0x0A},
      {"C", "No prior search... Press any key to resume.", 1, 0x0E, 0x0A},
      {"U", "Record is NOT deleted. Press any key to resume.", 1, 0x0C, 0x0A},
      {"D", "Please confirm action [DELETE] (Y/N):", 1, 0x0A, 0x0A},
      {"D", "Please confirm action [DELETE] (Y/N):", 24, 0x0D, 0x0A},
      {"A", "Please confirm action [APPEND] (Y/N):", 31, 0x0A, 0x0A},
      // The confirmation leaves light green.
      {"Dy", "Record Deleted! Press any key to resume.", 1, 0x0C, 0x0A},
      {"DyxU", "Record undeleted. Press any key to resume.", 1, 0x0E, 0x0A},
      {"Fno such text\rxBC", "At end of file... Press any key to resume.", 1, 0x0E, 0x0A},
      // The field-number prompt's yellow, then the search's light red.
      {"E40\r", "A-Z Toggles, Space or [Enter] = Exit, [ESC] = Abort", 2, 0x0E, 0x0E},
      {"Fno such text\r", "Match not found... Press any key to resume.", 1, 0x0E, 0x0C},
  };
  for (const Case& c : cases) {
    ProgramHarness h;
    h.WriteBase(Users(3));
    h.keys().Type(c.keys);
    EXPECT_THROW(h.Run(""), KeysExhausted) << c.keys;
    std::string row = h.RowTrimmed(25);
    EXPECT_EQ(row.substr(row.find_first_not_of(' ')), c.text) << c.keys;
    EXPECT_EQ(h.At(25, c.text_col).attr, c.text_attr) << c.keys;
    EXPECT_EQ(h.At(25, 79), (Cell{' ', static_cast<uint8_t>(c.clear_attr)})) << c.keys;
  }
}

TEST(BrowserStatusColours, AfterAWindowAndAfterALineEdit) {
  // The pause on the window's page is cleared in the footer's dark grey on light grey.
  ProgramHarness h;
  h.WriteBase(Users(3));
  h.keys().Type("R");
  EXPECT_THROW(h.Run(""), KeysExhausted);
  EXPECT_EQ(h.console().ShownPage(), 1);
  EXPECT_EQ(h.RowTrimmed(25), "Press any key to resume.");
  EXPECT_EQ(h.At(25, 1).attr, 0x0F);
  EXPECT_EQ(h.At(25, 79), (Cell{' ', 0x78}));

  // Back on page 0 the record screen is redrawn and the prompt cleared in brown.
  h.keys().Type("Rx");
  EXPECT_THROW(h.Run(""), KeysExhausted);
  EXPECT_EQ(h.console().ShownPage(), 0);
  EXPECT_EQ(h.At(25, 79), (Cell{' ', 0x06}));

  // A failed write after a line edit: its message is cleared in the editing colours.
  fault::Arm(FileOp::kWrite, "USERFILE.DAT");
  h.keys().Type("E2\rX\r");
  EXPECT_THROW(h.Run(""), KeysExhausted);
  fault::Clear();
  EXPECT_EQ(h.RowTrimmed(25), "Write to USERFILE.DAT failed at record 1. Press any key to resume.");
  EXPECT_EQ(h.At(25, 1).attr, 0x0C);
  EXPECT_EQ(h.At(25, 79), (Cell{' ', 0x17}));
}

}  // namespace
