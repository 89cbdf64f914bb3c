// What a new operator meets at the prompts: where an entry may reach, Esc at the
// one-item entries, the cursor after the read-only view, a value wider than its field.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/keycode.h"
#include "tests/support/harness.h"

namespace {

constexpr std::string_view kCommandPrompt = "Command? [EDUFCTBGVARQ+-?]:";

// Runs the editor on the harness's board until the key script runs dry.
void RunUntilKeysEnd(ProgramHarness& h, std::string_view keys) {
  h.keys().Type(keys);
  EXPECT_THROW(h.Run(""), KeysExhausted);
}

// A StatusLine clear writes 79 blanks, so a character typed into column 80 would
// stay under every later prompt.
TEST(BrowserPrompts, AnEntryStopsAtColumn79) {
  const struct {
    std::string keys;  // the prompt's key, then text running past column 80
    std::string what;
  } cases[] = {
      {"g" + std::string(59, '9') + "Z\r", "G: entry from column 21"},
      {"e" + std::string(49, '9') + "Z\r", "E: entry from column 31"},
      {"f" + std::string(59, 'x') + "Z\x1b", "F: entry from column 21"},
  };
  for (const auto& c : cases) {
    ProgramHarness h;
    RunUntilKeysEnd(h, c.keys);
    EXPECT_EQ(h.RowTrimmed(25), kCommandPrompt) << c.what;
    EXPECT_EQ(h.At(25, 80).ch, ' ') << c.what;
  }
}

TEST(BrowserPrompts, EscAbandonsTheEditGoToAndFindEntries) {
  ProgramHarness h;
  const std::vector<uint8_t> dat = h.Dat(), idx = h.Idx();
  RunUntilKeysEnd(h, "+e20\x1b");  // without Esc, Enter would edit field 20
  EXPECT_EQ(h.RowTrimmed(25), kCommandPrompt);
  EXPECT_EQ(h.state().browse.current, 2);

  RunUntilKeysEnd(h, "g5\x1b");
  EXPECT_EQ(h.RowTrimmed(25), kCommandPrompt);
  EXPECT_EQ(h.state().browse.current, 1);

  RunUntilKeysEnd(h, "f\x1b");
  EXPECT_EQ(h.RowTrimmed(25), kCommandPrompt);
  EXPECT_EQ(h.state().browse.searchtext, "");
  RunUntilKeysEnd(h, "fUSER\x1b");
  EXPECT_EQ(h.state().browse.searchtext, "");
  EXPECT_EQ(h.state().browse.current, 1);
  EXPECT_TRUE(h.Dat() == dat && h.Idx() == idx);
}

TEST(BrowserPrompts, EveryPromptAfterTheReadOnlyViewShowsTheCursor) {
  ProgramHarness h;
  RunUntilKeysEnd(h, "r ");
  EXPECT_EQ(h.RowTrimmed(25), kCommandPrompt);
  EXPECT_TRUE(h.console().CursorVisible());
  RunUntilKeysEnd(h, "r d");
  EXPECT_TRUE(h.RowTrimmed(25).starts_with("Please confirm action [DELETE]")) << h.RowTrimmed(25);
  EXPECT_TRUE(h.console().CursorVisible());
  RunUntilKeysEnd(h, "r a");
  EXPECT_TRUE(h.RowTrimmed(25).starts_with("Please confirm action [APPEND]")) << h.RowTrimmed(25);
  EXPECT_TRUE(h.console().CursorVisible());
}

// A value too wide for its field shows as "%" and the digits; the edit buffer holds
// the digits alone, so the shown value is blanked before the buffer is drawn.
TEST(BrowserPrompts, EditingAValueWiderThanItsFieldLeavesNoDigitBehind) {
  const struct {
    std::string request;
    std::string keys;
    int row, col;
    std::string buffer;
  } cases[] = {
      {"1 48 COL 200", "e48\r", 19, 31, "200"},
      {"2 24 EQU 1000000000", "+e24\r", 12, 13, "1000000000"},
  };
  for (const auto& c : cases) {
    ProgramHarness h;
    ASSERT_EQ(h.Run(c.request), 0) << c.request;
    RunUntilKeysEnd(h, c.keys);
    const std::string shown = h.Row(c.row).substr(c.col - 1, c.buffer.size() + 1);
    EXPECT_EQ(shown, c.buffer + " ") << c.request;
    EXPECT_EQ(h.At(c.row, c.col).attr, 0x17) << c.request;
    EXPECT_EQ(h.At(c.row, c.col + static_cast<int>(c.buffer.size())).bg(), 0) << c.request;
  }
}

}  // namespace
