/*
 * Drives the full-screen record browser with scripted keys and checks the resulting screen cell by
 * cell, together with the current record number. The tests write a user base, queue keys in the
 * harness and run the whole program; the Go To prompt and the loop are also called directly on a
 * session built by hand. A run that uses up its keys before Q throws KeysExhausted and leaves the
 * screen as it stood at that wait, which is how a prompt is examined while it is still open. At
 * and Row count from 1, but substr on a row's text counts from 0.
 */
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/ascii.h"
#include "base/files.h"
#include "browser/loop.h"
#include "terminal/headless.h"
#include "tests/support/harness.h"
#include "tests/support/session.h"
#include "userdb/fields.h"

namespace {

// Names run from USER 1 to USER count, so the name shown on row 3 tells which record was really
// drawn.
std::vector<UserRecord> Users(int count) {
  std::vector<UserRecord> users;
  for (int n = 1; n <= count; ++n) {
    UserRecord rec = MakeUser(n, 1);
    SetText(rec.bytes, um::name, "USER " + std::to_string(n));
    users.push_back(rec);
  }
  return users;
}

// The label "  1. Name:" fills columns 1 to 10 and the value starts at column 12, which is index
// 11 of the row's text.
std::string Name(const std::string& row3) {
  return Trim(row3.substr(11, 40));
}

class Browser : public ::testing::Test {
 protected:
  // Runs the whole program on a base of `count` users with the keys given.
  int Run(int count, std::string_view keys) {
    h.WriteBase(Users(count));
    h.keys().Type(keys);
    return h.Run("");
  }
  ProgramHarness h;
};

TEST_F(Browser, OpensOnRecordOneWithTheFrameAndThePrompt) {
  EXPECT_EQ(Run(3, "Q"), 0);
  // The row must fill 80 columns exactly: 10 for the record label, 17 blanks, 23 for the title, 21
  // blanks and 9 for the status. That puts the title in columns 28 to 50.
  EXPECT_EQ(h.Row(1), "[Record 1]" + std::string(17, ' ') + "Morl's D.R.A.V. v2.00\xE1\xFD" +
                          std::string(21, ' ') + "[Active ]");
  for (int col = 28; col <= 50; ++col) EXPECT_EQ(h.At(1, col).attr, 15) << col;
  EXPECT_EQ(h.Row(2), std::string(80, '-'));
  EXPECT_EQ(h.Row(24), std::string(80, '-'));
  EXPECT_EQ(h.At(24, 80).attr, 6);
  // The prompt ends at column 27, so the accepted key is echoed in column 28.
  EXPECT_EQ(h.RowTrimmed(25), "Command? [EDUFCTBGVARQ+-?]:Q");
  EXPECT_EQ(h.At(25, 9).attr, 10);
  EXPECT_EQ(h.At(25, 10).attr, 10);
  EXPECT_EQ(h.At(25, 11).attr, 11);
  EXPECT_EQ(h.At(25, 25).attr, 11);
  EXPECT_EQ(h.At(25, 26).attr, 10);
  EXPECT_EQ(h.At(25, 28).attr, 10);
  EXPECT_EQ(Name(h.Row(3)), "USER 1");
}

TEST_F(Browser, IgnoresInvalidKeysAndTakesLowerCase) {
  h.WriteBase(Users(3));
  h.keys().Type("x");
  h.keys().Extended(scan::kDown);
  h.keys().Key(std::string(1, '\0'));
  h.keys().Type("b");
  h.keys().Type("*");
  // No Q was queued, so the run stops at the next prompt. Of the keys given only b moves, from
  // record 1 to the last one.
  EXPECT_THROW(h.Run(""), KeysExhausted);
  EXPECT_EQ(Name(h.Row(3)), "USER 3");
  EXPECT_EQ(h.Row(25), "Command? [EDUFCTBGVARQ+-?]:" + std::string(53, ' '));
  EXPECT_EQ(h.At(25, 28), (Cell{' ', 10}));

  // A second run on the same base: the lower-case q ends it and is echoed as a capital.
  h.keys().Type("q");
  EXPECT_EQ(h.Run(""), 0);
  EXPECT_EQ(h.At(25, 28), (Cell{'Q', 10}));
}

TEST(BrowserNavigation, MovesAndWrapsAround) {
  struct Case {
    int count;
    const char* keys;
    int shown;
  } cases[] = {
      {5, "+", 2},  {5, "-", 5},   {5, "B", 5}, {5, "B+", 1}, {5, "++T", 1}, {5, "B-", 4},
      {5, "+-", 1}, {5, "+++", 4}, {1, "+", 1}, {1, "-", 1},  {1, "B", 1},   {1, "+-+", 1},
  };
  for (const Case& c : cases) {
    ProgramHarness h;
    h.WriteBase(Users(c.count));
    h.keys().Type(std::string(c.keys) + "Q");
    ASSERT_EQ(h.Run(""), 0) << c.keys;
    EXPECT_EQ(h.state().browse.current, c.shown) << c.count << " " << c.keys;
    // The state and the drawn name are checked separately, since a move could update one without
    // the other.
    EXPECT_EQ(Name(h.Row(3)), "USER " + std::to_string(c.shown)) << c.count << " " << c.keys;
    EXPECT_EQ(h.Row(1).substr(0, 12), "[Record " + std::to_string(c.shown) + "]  ");
  }
}

TEST(BrowserGoTo, AcceptsOnlyARecordNumberInRange) {
  // From record 2 of 13; an answer that is no record number stays there.
  struct Case {
    const char* answer;
    int shown;
  } cases[] = {
      {"0", 2},   {"-3", 2},  {"abc", 2},    {"", 2},      {"14", 2},  {"40000", 2},
      {"2.5", 2}, {"3.5", 4}, {"12abc", 12}, {"  5  ", 5}, {"13", 13}, {"1", 1},
  };
  // An answer with trailing text counts by its leading number, so 12abc goes to 12. A half goes to
  // the even neighbour: 3.5 gives 4 and 2.5 gives 2, though 2 is also where a refused answer
  // stays.
  for (const Case& c : cases) {
    ProgramHarness h;
    h.WriteBase(Users(13));
    // The leading + moves to record 2 first, so that a refused answer can be told from a jump to
    // record 1.
    h.keys().Type(std::string("+G") + c.answer + "\rQ");
    ASSERT_EQ(h.Run(""), 0) << c.answer;
    EXPECT_EQ(h.state().browse.current, c.shown) << "'" << c.answer << "'";
    EXPECT_EQ(Name(h.Row(3)), "USER " + std::to_string(c.shown)) << "'" << c.answer << "'";
  }
}

TEST(BrowserGoTo, PromptAndEntryColumn) {
  ProgramHarness h;
  h.WriteBase(Users(13));
  h.keys().Type("G7");
  EXPECT_THROW(h.Run(""), KeysExhausted);
  EXPECT_EQ(h.RowTrimmed(25), "Record ? [1 - 13]:  7");
  EXPECT_EQ(h.At(25, 10).attr, 10);
  EXPECT_EQ(h.At(25, 11).attr, 11);
  EXPECT_EQ(h.At(25, 16).attr, 11);
  EXPECT_EQ(h.At(25, 17).attr, 10);
  EXPECT_EQ(h.At(25, 21), (Cell{'7', 10}));

  // A five-digit count pushes ": " to columns 21 and 22; the entry follows them.
  HeadlessConsole hc;
  TestSession owned(hc.console);
  BrowserSession& state = owned.session;
  // Current record 1 of 10000. No file is opened, as the prompt needs only these numbers.
  state.browse = {1, 10000, ""};
  hc.keys.Type("9999\r");
  EXPECT_EQ(GoToPrompt(state), 9999);
  // The bracket closes in column 20, so the entry fills columns 23 to 26 and the last two cells
  // read are blank.
  EXPECT_EQ(hc.console.Shown().Text(25, 1, 28), "Record ? [1 - 10000]: 9999  ");
  EXPECT_EQ(hc.console.Shown().at(25, 21), (Cell{':', 10}));
}

TEST(BrowserGoTo, WithTenThousandUsersTheEntryKeepsTheColon) {
  ProgramHarness h;
  h.WriteBase(Users(12000));
  h.keys().Type("G11999\r");
  EXPECT_THROW(h.Run(""), KeysExhausted);
  EXPECT_EQ(h.state().browse.current, 11999);
  h.keys().Type("G5");
  EXPECT_THROW(h.Run(""), KeysExhausted);
  EXPECT_EQ(h.RowTrimmed(25), "Record ? [1 - 12000]: 5");
  EXPECT_EQ(h.At(25, 23), (Cell{'5', 10}));
}

TEST(BrowserHelp, ShowsTheKeysAndRedrawsTheFrame) {
  ProgramHarness h;
  h.WriteBase(Users(1234));
  h.keys().Type("B?");
  EXPECT_THROW(h.Run(""), KeysExhausted);
  EXPECT_EQ(h.Row(1).substr(11, 56),
            "Morl's D.R.A.V. v2.00\xE1\xFD - Help Screen (Interactive Mode)");
  // The number is the record count of the open base, here in columns 71 to 74.
  EXPECT_EQ(h.Row(11).substr(48, 27), "B = Bottom of file (# 1234)");
  EXPECT_EQ(h.At(11, 49).attr, 15);
  EXPECT_EQ(h.At(11, 51).attr, 10);
  EXPECT_EQ(h.At(11, 72).attr, 10);
  EXPECT_EQ(h.Row(17).substr(31, 16), "Q = Quit program");
  EXPECT_EQ(h.Row(19), std::string(15, '-') + "[ See DRAV200.DOC for the Batch Mode commands ]" +
                           std::string(18, '-'));
  EXPECT_EQ(h.At(19, 15).attr, 6);
  EXPECT_EQ(h.At(19, 16).attr, 12);
  EXPECT_EQ(h.Row(20).substr(23, 32), "D.R.A.V. v2.00\xE1\xFD - Morl's Dravex");
  for (int row : {21, 22, 23}) {
    std::string text = h.RowTrimmed(row);
    size_t first = text.find_first_not_of(' ');
    // A blank row would give npos, which the arithmetic below could not use.
    ASSERT_NE(first, std::string::npos) << row;
    // The text is centred with integer division: 44 characters start at column (80 - 44) / 2 = 18,
    // and 45 start at 35 / 2 = 17.
    EXPECT_EQ(static_cast<int>(first) + 1, (80 - static_cast<int>(text.size() - first)) / 2) << row;
    EXPECT_EQ(h.At(row, static_cast<int>(first) + 1).attr, row == 23 ? 13 : 11) << row;
  }
  // The README has the section the last line names.
  EXPECT_NE(h.RowTrimmed(23).find("README.md, section \"Questions and reports\"."),
            std::string::npos);
  for (int row : {4, 6, 8, 10, 12, 14, 16, 18}) EXPECT_EQ(h.RowTrimmed(row), "") << row;
  EXPECT_EQ(h.RowTrimmed(25), "Press any key to resume.");

  // An extended key ends the help; the title bar and the record come back.
  h.keys().Type("B?");
  h.keys().Extended(scan::kF1);
  h.keys().Type("Q");
  EXPECT_EQ(h.Run(""), 0);
  EXPECT_EQ(h.Row(1).substr(0, 13), "[Record 1234]");
  // The help page has its title at column 12, so finding it at column 28 again shows that the
  // frame was redrawn and not the record alone.
  EXPECT_EQ(h.Row(1).substr(27, 23), "Morl's D.R.A.V. v2.00\xE1\xFD");
  EXPECT_EQ(h.Row(2), std::string(80, '-'));
  EXPECT_EQ(h.RowTrimmed(11).substr(0, 13), " 20. Security");
  EXPECT_EQ(Name(h.Row(3)), "USER 1234");
}

TEST(BrowserEmptyFile, StaysOnRecordZero) {
  ProgramHarness h;
  h.WriteBase({});
  // With no records, a command that waited for a key of its own would swallow those behind it, and
  // Q might never reach the prompt.
  h.keys().Type("TB+-G1\rEDURQ");
  EXPECT_EQ(h.Run(""), 0);
  EXPECT_EQ(h.state().browse.current, 0);
  EXPECT_EQ(h.RowTrimmed(1).substr(0, 10), "[Record 0]");
  // Record 0 has no index entry, so neither Active nor Deleted is shown.
  EXPECT_EQ(h.Row(1).substr(71), std::string(9, ' '));
  EXPECT_EQ(h.Row(3), "  1. Name:" + std::string(45, ' ') + "2. Ph1:" + std::string(18, ' '));
  EXPECT_EQ(h.Row(21), " 55. Macro A:" + std::string(67, ' '));
  // Both files must still be empty: no command may create a record here.
  EXPECT_TRUE(h.Dat().empty());
  EXPECT_TRUE(h.Idx().empty());
}

// In full screen the warning says the key it waits for; the data path is left out,
// since it could push the message past column 80.
TEST(BrowserLog, WarnsOnceBeforeTheFirstPromptAndWaitsForAKey) {
  ProgramHarness h;
  h.WriteBase(Users(2));
  fault::Arm(FileOp::kOpen, "BBS.LOG");
  // No key is queued, so the throw comes from the warning's own wait, before any command prompt.
  EXPECT_THROW(h.Run(""), KeysExhausted);
  fault::Clear();
  EXPECT_EQ(h.RowTrimmed(25), "BBS.LOG could not be written. Press any key to resume.");
  EXPECT_EQ(h.At(25, 1).attr, 14);
  EXPECT_EQ(h.At(25, 54).attr, 14);
  EXPECT_EQ(Name(h.Row(3)), "USER 1");

  // The first key ends the warning and the command prompt follows; the second is the command.
  fault::Arm(FileOp::kOpen, "BBS.LOG");
  h.keys().Type("x");
  EXPECT_THROW(h.Run(""), KeysExhausted);
  fault::Clear();
  EXPECT_EQ(h.RowTrimmed(25), "Command? [EDUFCTBGVARQ+-?]:");
  fault::Arm(FileOp::kOpen, "BBS.LOG");
  // The first Q only dismisses the warning and must not quit. The empty queue checked below proves
  // that the second was read too.
  h.keys().Type("QQ");
  EXPECT_EQ(h.Run(""), 0);
  fault::Clear();
  EXPECT_TRUE(h.keys().Empty());
}

// Keys that can change the world as they are delivered, as another process would.
class HookedKeys : public KeySource {
 public:
  void Add(std::string key, std::function<void()> hook = {}) {
    queue_.emplace_back(std::move(key), std::move(hook));
  }
  // Returns an empty string at once when nothing is queued; otherwise it delivers the next key,
  // hook included, just as Wait does.
  std::string Poll() override { return queue_.empty() ? "" : Wait(); }
  std::string Wait() override {
    if (queue_.empty()) throw KeysExhausted();
    // The entry is taken off the queue before its hook runs, so a hook may add further keys.
    auto [key, hook] = std::move(queue_.front());
    queue_.pop_front();
    // The hook runs before the key is returned, so its change is already in place when the loop
    // acts on the key.
    if (hook) hook();
    return key;
  }

 private:
  std::deque<std::pair<std::string, std::function<void()>>> queue_;
};

TEST(BrowserLoop, ReadsBothRecordsAfreshOnEveryPass) {
  ProgramHarness h;
  h.WriteBase(Users(3));
  HookedKeys keys;
  NullDisplay display;
  Console console(keys, display);
  TestSession owned(console);
  BrowserSession& state = owned.session;
  ASSERT_TRUE(state.db.idx.Open(h.DataFile("USERFILE.IDX"), true).ok());
  ASSERT_TRUE(state.db.dat.Open(h.DataFile("USERFILE.DAT"), true).ok());
  // The loop is called without the program's start-up, so the current record and the count of 3
  // are set by hand.
  state.browse = {1, 3, ""};

  // T leads to record 1, which is already current. A loop that read again only when the number
  // changed would still show the old name.
  keys.Add("T", [&] {
    // Another process renames user 1 and marks it deleted; our buffers hold
    // a change that was never written.
    UserRecord rec = h.User(1);
    SetText(rec.bytes, um::name, "RENAMED ON DISK");
    h.PutUser(1, rec);
    // The deleted mark is kept in the index entry, not in the user record, so both files have to
    // change.
    h.PutEntry(1, IndexFor(rec, 1, true));
    SetText(state.user.bytes, um::city, "NEVER WRITTEN");
    console.Locate(23, 1);
    console.Print("#");  // only a redrawn frame would clear it
  });
  keys.Add("Q");
  EXPECT_EQ(InteractiveLoop(state), 0);
  EXPECT_EQ(Name(console.Shown().Text(3)), "RENAMED ON DISK");
  EXPECT_EQ(console.Shown().Text(1, 72, 9), "[Deleted]");
  // The city must be the one on disk, which shows that the unsaved buffer was overwritten by the
  // fresh read.
  EXPECT_EQ(console.Shown().Text(6, 12, 32), GetText(h.User(1), um::city));
  // The mark survives because a pass redraws the record's fields but not the frame around them.
  EXPECT_EQ(console.Shown().Text(23, 1, 1), "#");
}

}  // namespace
