#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/ascii.h"
#include "base/files.h"
#include "tests/support/harness.h"
#include "userdb/records.h"

namespace {

constexpr int kUsers = 40;  // the harness's base; users 4, 13, 22, 31 and 40 are deleted

bool AnyRowHolds(const ProgramHarness& h, const std::string& text) {
  for (int row = 1; row <= kRows; ++row) {
    if (h.Row(row).find(text) != std::string::npos) return true;
  }
  return false;
}

void ExpectSummaryFrom(const ProgramHarness& h, int row, const std::string& what) {
  EXPECT_EQ(h.RowTrimmed(row), "") << what;
  EXPECT_EQ(h.RowTrimmed(row + 1), "Syntax for DRAV2 Batch Mode:") << what;
  EXPECT_EQ(h.RowTrimmed(row + 11),
            "The following characters are all valid delimiters: !@#$%^&*./ and SPACE.")
      << what;
}

TEST(BatchProgram, RefusalsPrintTheirLineOnRowTenAndTheSummaryBelow) {
  const struct {
    std::string commandline;
    std::string line;
    int offending_col;  // where the colour-14 part starts; 0 when there is none
  } cases[] = {
      {"0 20 PLUS 5", "Invalid User number:  0", 22},
      {"ABC 20 PLUS 5", "Invalid User number:  0", 22},
      {"/?", "Invalid User number:  0", 22},
      {"0 99 XYZ", "Invalid User number:  0", 22},
      {"41 20 PLUS 5", "Invalid User number:  41", 22},
      {"ALL", "Invalid Field number:  0", 23},
      {"5 20", "No Action specified.", 0},
      {"5 20 XYZ", "Unknown action: XYZ", 17},
      {"5 20 PL 1", "Unknown action: PL", 17},
      {"5 1 PLUS 3", "Invalid action, can't PLU with field # 1", 23},
      {"5 10 TRUE", "Invalid action, can't TRU with field # 10", 23},
      {"ALL 3 EQU X", "Can't use ALL with field # 3", 27},
      {"5 1 EQU", "Missing Value1 for EQU", 20},
      {"5 40 FLAG A", "Missing Value2 for FLA", 20},
      {"5 20 EQU 12ABC", "Invalid Value1: 12ABC", 17},
      {"5 20 EQU .5", "Invalid Value1: .5", 17},
      {"5 41 FLA A MAYBE", "Invalid Value2: MAYBE", 17},
      {"5 2 EQU JOHN SMITH", "Value not used: SMITH", 17},
  };
  for (const auto& c : cases) {
    ProgramHarness h;
    const std::vector<uint8_t> dat = h.Dat();
    const std::vector<uint8_t> idx = h.Idx();
    EXPECT_EQ(h.Run(c.commandline), 1) << c.commandline;
    EXPECT_EQ(h.RowTrimmed(7), "Command Line: " + c.commandline) << c.commandline;
    EXPECT_EQ(h.RowTrimmed(8), "") << c.commandline;
    EXPECT_EQ(h.RowTrimmed(10), c.line) << c.commandline;
    EXPECT_EQ(h.At(10, 1).fg(), 12) << c.commandline;
    if (c.offending_col > 0) {
      EXPECT_EQ(h.At(10, c.offending_col - 1).fg(), 12) << c.commandline;
      EXPECT_EQ(h.At(10, c.offending_col).fg(), 14) << c.commandline;
    }
    ExpectSummaryFrom(h, 11, c.commandline);
    EXPECT_TRUE(h.Dat() == dat && h.Idx() == idx) << c.commandline << ": files touched";
  }
}

TEST(BatchProgram, QuestionMarkShowsTheSummaryUnderTheBannerAndLogsNothing) {
  ProgramHarness h;
  EXPECT_EQ(h.Run("?"), 0);
  ExpectSummaryFrom(h, 2, "?");
  EXPECT_TRUE(h.LogLines().empty());
}

TEST(BatchProgram, LogsTheCommandLineUpperCased) {
  ProgramHarness h;
  EXPECT_EQ(h.Run("5 20 equal 10"), 0);
  const std::vector<std::string> log = h.LogLines();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_TRUE(log[0].starts_with("DRAV v2 (Batch) started on ")) << log[0];
  EXPECT_EQ(log[1], "Command Line: 5 20 EQUAL 10");
  EXPECT_EQ(h.RowTrimmed(7), "Command Line: 5 20 EQUAL 10");
  EXPECT_EQ(h.At(7, 1).fg(), 15);
  EXPECT_TRUE(h.RowTrimmed(10).ends_with(" -> 10")) << h.RowTrimmed(10);
}

// A line end in a value refuses the request; the log's line is cut at it.
TEST(BatchProgram, ALineEndInAValueIsRefusedNeverCutShort) {
  const struct {
    std::string request, logged, refusal;
  } cases[] = {
      {"5 24 EQU 5\n00", "5 24 EQU 5", "Invalid Value1: 5.00"},
      {"5 1 EQU JOHN\nSMITH", "5 1 EQU JOHN", "Invalid Value1: JOHN.SMITH"},
      {"ALL 24 PLU 1\r000", "ALL 24 PLU 1", "Invalid Value1: 1.000"},
      {"5\n 24 EQU 3", "5", "Invalid User number: 5."},
  };
  for (const auto& c : cases) {
    ProgramHarness h;
    const std::vector<uint8_t> dat = h.Dat(), idx = h.Idx();
    EXPECT_EQ(h.Run(c.request), 1) << c.request;
    EXPECT_EQ(h.RowTrimmed(10), c.refusal) << c.request;
    EXPECT_TRUE(h.Dat() == dat && h.Idx() == idx) << c.request;
    const std::vector<std::string> log = h.LogLines();
    ASSERT_EQ(log.size(), 2u) << c.request;
    EXPECT_EQ(log[1], "Command Line: " + c.logged);
    EXPECT_EQ(h.RowTrimmed(7), "Command Line: " + c.logged);
  }
}

TEST(BatchProgram, APasswordIsNeverLoggedOrShown) {
  const std::string requests[] = {"5 6 EQU SECRET", "5 06 EQU SEC.RET", "5 6 EQU SECRET TOO"};
  for (const std::string& request : requests) {
    ProgramHarness h;
    h.Run(request);
    const std::vector<std::string> log = h.LogLines();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1], "Command Line: " + request.substr(0, request.find("SEC")) + "********");
    for (const std::string& line : log) EXPECT_EQ(line.find("SEC"), std::string::npos) << line;
    EXPECT_FALSE(AnyRowHolds(h, "SEC")) << request;
    EXPECT_TRUE(AnyRowHolds(h, "********")) << request;
  }
  // Odd requests are refused, and still show nothing of the password.
  const std::string odd[] = {"5 6 hunter2", "5 6,hunter2", "5 6,EQU hunter2", "5 6E0,hunter2",
                             "5 06 EQU hunter2 x"};
  for (const std::string& request : odd) {
    ProgramHarness h;
    EXPECT_EQ(h.Run(request), 1) << request;
    for (const std::string& line : h.LogLines())
      EXPECT_EQ(line.find("HUN"), std::string::npos) << request << ": " << line;
    EXPECT_FALSE(AnyRowHolds(h, "HUN")) << request;
  }
  ProgramHarness h;
  EXPECT_EQ(h.Run("5 6 EQU secret"), 0);
  EXPECT_EQ(Trim(GetText(h.User(5), um::password)), "SECRET");
  EXPECT_EQ(h.RowTrimmed(10), "Record 5, Password: ******** -> ********");
}

TEST(BatchProgram, AllChangesEveryLiveRecordAndSkipsTheDeleted) {
  ProgramHarness h;
  std::vector<UserRecord> before;
  for (int n = 1; n <= kUsers; ++n) before.push_back(h.User(n));
  const std::vector<uint8_t> idx = h.Idx();
  EXPECT_EQ(h.Run("ALL 24 PLUS 1"), 0);
  EXPECT_EQ(h.RowTrimmed(10), "35 records changed, 5 deleted records skipped.");
  EXPECT_EQ(h.At(10, 1).fg(), 10);
  for (int n = 1; n <= kUsers; ++n) {
    UserRecord want = before[n - 1];
    if (!IsDeleted(h.Entry(n))) SetInt(want.bytes, um::calls, GetInt(want, um::calls) + 1);
    EXPECT_TRUE(h.User(n) == want) << "record " << n;
  }
  EXPECT_TRUE(h.Idx() == idx);
}

TEST(BatchProgram, RequestsChangeTheFilesByteForByte) {
  const struct {
    std::string commandline;
    std::string line;
    std::function<void(UserRecord&)> before;
    std::function<void(UserRecord&)> after;
  } cases[] = {
      {"5 33 EQU 2.50", "Record 5, LD total: $   0.00 -> $   2.50",
       [](UserRecord& u) { SetReal(u.bytes, um::ldtotal, 0); },
       [](UserRecord& u) { SetReal(u.bytes, um::ldtotal, 2.5f); }},
      {"5 20 PLUS 40000", "Record 5, Security: 10 -> %32767",
       [](UserRecord& u) { SetInt(u.bytes, um::security, 10); },
       [](UserRecord& u) { SetInt(u.bytes, um::security, 32767); }},
      {"5 40 FLAG BD ON", "", [](UserRecord& u) { SetText(u.bytes, um::flags, "A"); },
       [](UserRecord& u) { SetText(u.bytes, um::flags, "AB D"); }},
      {"5 40 FLAG AX OFF", "", [](UserRecord& u) { SetText(u.bytes, um::flags, "AB D"); },
       [](UserRecord& u) { SetText(u.bytes, um::flags, " B D"); }},
  };
  for (const auto& c : cases) {
    ProgramHarness h;
    UserRecord user = h.User(5);
    c.before(user);
    h.PutUser(5, user);
    const std::vector<uint8_t> idx = h.Idx();
    EXPECT_EQ(h.Run(c.commandline), 0) << c.commandline;
    if (!c.line.empty()) {
      EXPECT_EQ(h.RowTrimmed(10), c.line) << c.commandline;
    }
    c.after(user);
    EXPECT_TRUE(h.User(5) == user) << c.commandline;
    EXPECT_TRUE(h.Idx() == idx) << c.commandline;
  }
}

TEST(BatchProgram, AWriteFailureHalfWayThroughAllEndsWithStatusOne) {
  ProgramHarness h;
  std::vector<UserRecord> before;
  for (int n = 1; n <= kUsers; ++n) before.push_back(h.User(n));
  fault::Arm(FileOp::kWrite, "USERFILE.DAT", 10);
  EXPECT_EQ(h.Run("ALL 24 PLU 1"), 1);
  fault::Clear();
  // Records 1 to 11 are written (4 is deleted); record 12 fails.
  EXPECT_EQ(h.RowTrimmed(10),
            "Write to USERFILE.DAT failed at record 12; 10 records were written before it.");
  EXPECT_EQ(h.At(10, 1).fg(), 12);
  for (int n = 1; n <= kUsers; ++n) {
    UserRecord want = before[n - 1];
    if (n < 12 && n != 4) SetInt(want.bytes, um::calls, GetInt(want, um::calls) + 1);
    EXPECT_TRUE(h.User(n) == want) << "record " << n;
  }
}

}  // namespace
