// --where with a request for ALL, and --dry-run, through the whole program.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/harness.h"
#include "userdb/records.h"

namespace {

// Five users: security 10..50, calls 100..500, Last On across 2000; user 4 deleted.
std::vector<UserRecord> Base() {
  const char* laston[] = {"123199", "010100", "133199", "060124", "      "};
  std::vector<UserRecord> users;
  for (int i = 0; i < 5; ++i) {
    UserRecord u;
    SetText(u.bytes, um::name, "User " + std::to_string(i + 1));
    SetText(u.bytes, um::handle, "H" + std::to_string(i + 1));
    SetText(u.bytes, um::laston, laston[i]);
    SetInt(u.bytes, um::security, 10 * (i + 1));
    SetInt(u.bytes, um::calls, 100 * (i + 1));
    users.push_back(u);
  }
  return users;
}

class WherePreview : public ::testing::Test {
 protected:
  void SetUp() override {
    h.WriteBase(Base(), {false, false, false, true, false});
    dat = h.Dat();
    idx = h.Idx();
  }
  void ExpectUntouched(const std::string& what) {
    EXPECT_TRUE(h.Dat() == dat) << what << ": USERFILE.DAT changed";
    EXPECT_TRUE(h.Idx() == idx) << what << ": USERFILE.IDX changed";
    EXPECT_TRUE(h.LogLines().empty()) << what << ": something was logged";
  }

  ProgramHarness h;
  std::vector<uint8_t> dat, idx;
};

TEST_F(WherePreview, WhereWithAllChangesOnlyTheMatchingActiveRecords) {
  EXPECT_EQ(h.RunArgs({"--where=19<010125 and 20>=20", "ALL", "24", "PLUS", "1"}), 0);
  // 2 (2000) and 4 (2024, deleted) are before 2025; 3 is no date, 5 blank.
  EXPECT_EQ(h.RowTrimmed(10),
            "1 records changed, 1 deleted records skipped, 3 records did not match.");
  const std::vector<UserRecord> base = Base();
  for (int n = 1; n <= 5; ++n) {
    UserRecord want = base[n - 1];
    if (n == 2) SetInt(want.bytes, um::calls, 201);
    EXPECT_TRUE(h.User(n) == want) << "record " << n;
  }
  EXPECT_TRUE(h.Idx() == idx);
  const std::vector<std::string> log = h.LogLines();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1], "Command Line: --where=\"19<010125 and 20>=20\" ALL 24 PLUS 1");
  EXPECT_EQ(h.RowTrimmed(7), "Command Line: --where=\"19<010125 and 20>=20\" ALL 24 PLUS 1");
}

// Every record is counted once: changed, already holding the value, deleted or
// not matched; a clause for those already holding it only when there are some.
TEST_F(WherePreview, TheResultLineAddsUpToEveryRecord) {
  const struct {
    std::vector<std::string> args;
    const char* line;
  } cases[] = {
      {{"--dry-run", "--where=20<=30", "ALL", "20", "EQU", "20"},
       "2 records would change, 1 records already hold it, 1 deleted records skipped, 1 records "
       "did not match."},
      {{"--dry-run", "--where=20<=30", "ALL", "20", "EQU", "99"},
       "3 records would change, 1 deleted records skipped, 1 records did not match."},
      {{"--where=20<=30", "ALL", "20", "EQU", "20"},
       "2 records changed, 1 records already held it, 1 deleted records skipped, 1 records did "
       "not match."},
      // Records 1 and 3 were set to 20 by the run before.
      {{"ALL", "20", "EQU", "20"},
       "1 records changed, 3 records already held it, 1 deleted records skipped."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    EXPECT_EQ(h.RunArgs(c.args), 0);
    // A line wider than the screen goes on into row 11.
    std::string last = h.Out();
    if (c.args[0] != "--dry-run") {
      last = h.Row(10) + h.RowTrimmed(11);
      last = last.substr(0, last.find_last_not_of(' ') + 1) + "\n";
    }
    EXPECT_TRUE(last.ends_with(std::string(c.line) + "\n")) << last;
  }
}

// ALL never changes a deleted user, so Status=deleted selects nothing there;
// Record and the grammar choose as they do for --list.
TEST_F(WherePreview, AllLeavesTheDeletedOutWhateverTheSelection) {
  const struct {
    std::string where;
    const char* line;
  } cases[] = {
      {"Status=deleted",
       "0 records would change, 1 deleted records skipped, 4 records did not "
       "match."},
      {"Record>=4 or not Status=active",
       "1 records would change, 1 deleted records skipped, 3 "
       "records did not match."},
      {"19=blank or (19=invalid and Record=3)",
       "2 records would change, 1 deleted records "
       "skipped, 2 records did not match."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(h.RunArgs({"--dry-run", "--where=" + c.where, "ALL", "20", "PLUS", "1"}), 0)
        << c.where;
    EXPECT_TRUE(h.Out().ends_with(std::string(c.line) + "\n")) << c.where << ": " << h.Out();
  }
  ExpectUntouched("--dry-run");
}

// The log is the board's, in its code page, as the request's own values are.
// The numbers of a count line, in order.
std::vector<int> Numbers(const std::string& line) {
  std::vector<int> numbers;
  for (size_t at = 0; (at = line.find_first_of("0123456789", at)) != std::string::npos;) {
    const size_t end = line.find_first_not_of("0123456789", at);
    numbers.push_back(std::stoi(line.substr(at, end - at)));
    at = end;
  }
  return numbers;
}

// A preview counts what the run then does, for a field's change and for --delete and
// --undelete alike, whatever the selection: both choose records through one rule.
TEST_F(WherePreview, APreviewCountsWhatTheRunThenDoes) {
  const std::vector<std::vector<std::string>> requests = {
      {"ALL", "20", "EQU", "20"}, {"--delete", "ALL"}, {"--undelete", "ALL"}};
  const std::string wheres[] = {"Status=deleted", "20<=30", "Record>=3 or Status=deleted",
                                "19=blank or 19=invalid"};
  for (const std::vector<std::string>& request : requests) {
    for (const std::string& where : wheres) {
      SCOPED_TRACE(request[0] + " --where=" + where);
      h.WriteBase(Base(), {false, false, false, true, false});
      std::vector<std::string> args = {"--dry-run", "--where=" + where};
      args.insert(args.end(), request.begin(), request.end());
      ASSERT_EQ(h.RunArgs(args), 0) << h.Err();
      std::string preview = h.Out();
      preview.pop_back();
      preview = preview.substr(preview.find_last_of('\n') + 1);
      args.erase(args.begin());
      ASSERT_EQ(h.RunArgs(args), 0);
      const std::string run = h.Row(10) + h.RowTrimmed(11);  // a long line goes on into row 11
      EXPECT_EQ(Numbers(preview), Numbers(run)) << preview << "\n" << run;
    }
  }
}

TEST_F(WherePreview, TheLoggedSelectionIsInTheBoardsCodePage) {
  EXPECT_EQ(h.RunArgs({"--where=7=Z\xC3\xBCrich", "ALL", "24", "PLUS", "1"}), 0);
  EXPECT_EQ(h.LogLines().back(), "Command Line: --where=7=Z\x81rich ALL 24 PLUS 1");
  EXPECT_EQ(h.RunArgs({"--where=1~\"a\tb\"", "ALL", "24", "PLUS", "1"}), 1);
  EXPECT_EQ(h.Err(),
            "drav2: --where: the value of field 1 (Name) holds a control character or one that "
            "code page 437 lacks.\n");
}

TEST_F(WherePreview, DryRunShowsWhatWouldChangeAndChangesNothing) {
  EXPECT_EQ(h.RunArgs({"--dry-run", "--where=20<=30", "ALL", "20", "PLUS", "5"}), 0);
  EXPECT_EQ(h.Out(),
            "Record 1, Security: 10 -> 15\n"
            "Record 2, Security: 20 -> 25\n"
            "Record 3, Security: 30 -> 35\n"
            "3 records would change, 1 deleted records skipped, 1 records did not match.\n");
  EXPECT_EQ(h.Err(), "");
  EXPECT_EQ(h.RowTrimmed(1), "") << "a valid preview prints no page";
  ExpectUntouched("--dry-run --where ALL");

  EXPECT_EQ(h.RunArgs({"--dry-run", "ALL", "20", "EQU", "20"}), 0);
  EXPECT_EQ(h.Out(),
            "Record 1, Security: 10 -> 20\n"
            "Record 3, Security: 30 -> 20\n"
            "Record 5, Security: 50 -> 20\n"
            "3 records would change, 1 records already hold it, 1 deleted records skipped.\n");
  ExpectUntouched("--dry-run ALL");

  EXPECT_EQ(h.RunArgs({"--dry-run", "4", "6", "EQU", "SECRET"}), 0);
  EXPECT_EQ(h.Out(),
            "Record 4, Password: ******** -> ********\n"
            "1 records would change, 0 deleted records skipped.\n");
  ExpectUntouched("--dry-run of one record");
}

// A stored value reaches standard output as the listing writes it: each byte as its
// CP437 glyph in UTF-8, so an escape or a line end in a record never acts there.
TEST_F(WherePreview, DryRunValuesAreGlyphsNeverControlBytes) {
  std::vector<UserRecord> users = Base();
  SetText(users[0].bytes, um::city, "Z\x81rich\x1B[2J\r\n");
  h.WriteBase(users, {false, false, false, true, false});
  dat = h.Dat();
  idx = h.Idx();
  EXPECT_EQ(h.RunArgs({"--dry-run", "1", "7", "EQU", "Bern"}), 0);
  EXPECT_EQ(h.Out(),
            "Record 1, City: Z\u00fcrich\u2190[2J\u266a\u25d9 -> BERN\n"
            "1 records would change, 0 deleted records skipped.\n");
  ExpectUntouched("--dry-run of a city with control bytes");
}

TEST_F(WherePreview, ARefusedPreviewPrintsAsTodayAndTheFilesStay) {
  EXPECT_EQ(h.RunArgs({"--dry-run", "9", "20", "PLUS", "5"}), 1);
  EXPECT_EQ(h.RowTrimmed(1), "DRAV v2.00\xE1\xFD initializing...");
  EXPECT_EQ(h.RowTrimmed(2), "Command Line: 9 20 PLUS 5");
  EXPECT_EQ(h.RowTrimmed(10), "Invalid User number:  9");
  EXPECT_EQ(h.RowTrimmed(12), "Syntax for DRAV2 Batch Mode:");
  EXPECT_EQ(h.Out(), "");
  ExpectUntouched("refused preview");
  EXPECT_EQ(h.RunArgs({"--dry-run", "--where=active", "ALL", "99", "PLUS", "5"}), 1);
  EXPECT_EQ(h.RowTrimmed(2), "Command Line: --where=active ALL 99 PLUS 5");
  EXPECT_EQ(h.RowTrimmed(10), "Invalid Field number:  99");
}

TEST_F(WherePreview, APreviewOpensTheFilesAsTheReadOnlyModesDo) {
  std::filesystem::remove(h.DataFile("USERFILE.IDX"));
  EXPECT_EQ(h.RunArgs({"--dry-run", "ALL", "20", "PLUS", "5"}), 1);
  EXPECT_EQ(h.Err(),
            "drav2: DATA\\USERFILE.IDX not found. (looked for DATA/USERFILE.IDX in the current "
            "directory)\n");
  EXPECT_EQ(h.RowTrimmed(1), "");
  EXPECT_FALSE(std::filesystem::exists(h.DataFile("USERFILE.IDX")));
  EXPECT_TRUE(h.LogLines().empty());
}

// A partial last record is counted at start-up but is not a user: ALL passes it,
// one record asked for is past the end, as the run itself says.
TEST_F(WherePreview, APartialLastRecordIsNotPreviewed) {
  std::vector<uint8_t> bytes = h.Dat();
  bytes.resize(4 * kUserRecordSize + 600);
  WriteFileBytes(h.DataFile("USERFILE.DAT"), bytes);
  dat = h.Dat();
  EXPECT_EQ(h.RunArgs({"--dry-run", "5", "20", "EQU", "1"}), 1);
  EXPECT_EQ(h.Err(), "drav2: Record 5 is past the end of USERFILE.DAT.\n");
  EXPECT_EQ(h.RunArgs({"--dry-run", "ALL", "20", "EQU", "1"}), 0);
  EXPECT_EQ(h.Out(),
            "Record 1, Security: 10 -> 1\n"
            "Record 2, Security: 20 -> 1\n"
            "Record 3, Security: 30 -> 1\n"
            "3 records would change, 1 deleted records skipped.\n");
  ExpectUntouched("a partial record");
}

// --delete and --undelete leave a partial last record alone, so their preview does too.
TEST_F(WherePreview, APartialLastRecordIsNotPreviewedForDeleteEither) {
  std::vector<uint8_t> bytes = h.Dat();
  bytes.resize(4 * kUserRecordSize + 600);
  WriteFileBytes(h.DataFile("USERFILE.DAT"), bytes);
  dat = h.Dat();
  EXPECT_EQ(h.RunArgs({"--dry-run", "--delete", "5"}), 1);
  EXPECT_EQ(h.Err(), "drav2: Record 5 is past the end of USERFILE.DAT.\n");
  EXPECT_EQ(h.RunArgs({"--dry-run", "--delete", "ALL"}), 0);
  EXPECT_EQ(h.Out(),
            "Record 1, User 1: active -> deleted\n"
            "Record 2, User 2: active -> deleted\n"
            "Record 3, User 3: active -> deleted\n"
            "3 records would be deleted, 1 already deleted, 0 did not match.\n");
  EXPECT_EQ(h.RunArgs({"--dry-run", "--undelete", "ALL"}), 0);
  EXPECT_EQ(h.Out(),
            "Record 4, User 4: deleted -> active\n"
            "1 records would be undeleted, 3 already active, 0 did not match.\n");
  ExpectUntouched("a partial record");
}

}  // namespace
