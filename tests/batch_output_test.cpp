// What a line-mode run prints where: the rows that hold a refusal, a failure or a
// warning go to standard error, the rest to standard output; and batch text in the
// CP437 form the board stores and shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/ascii.h"
#include "base/files.h"
#include "terminal/headless.h"
#include "terminal/terminal.h"
#include "tests/support/captured_output.h"
#include "tests/support/harness.h"
#include "userdb/records.h"

namespace {

namespace fs = std::filesystem;

// The trimmed rows of the page that go to standard error.
std::vector<std::string> ErrorRows(const ProgramHarness& h) {
  std::vector<std::string> rows;
  for (int r = 1; r <= kRows; ++r)
    if (h.Screen().streams[r - 1] == RowStream::kError) rows.push_back(h.RowTrimmed(r));
  return rows;
}

using Rows = std::vector<std::string>;

TEST(BatchOutput, RefusalsFailuresAndWarningsAreTheRowsForStandardError) {
  {
    ProgramHarness h;
    EXPECT_EQ(h.Run("0 20 PLUS 5"), 1);
    EXPECT_EQ(ErrorRows(h), Rows{"Invalid User number:  0"});
    EXPECT_EQ(h.RowTrimmed(12), "Syntax for DRAV2 Batch Mode:");  // on standard output
  }
  {
    ProgramHarness h;
    EXPECT_EQ(h.Run("5 20 EQU 30"), 0);
    EXPECT_EQ(ErrorRows(h), Rows{});
    EXPECT_TRUE(h.RowTrimmed(10).starts_with("Record 5, Security:")) << h.RowTrimmed(10);
  }
  {
    ProgramHarness h;
    fault::Arm(FileOp::kWrite, "USERFILE.DAT");
    EXPECT_EQ(h.Run("5 20 EQU 30"), 1);
    fault::Clear();
    const Rows rows = ErrorRows(h);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[0].starts_with("Write to USERFILE.DAT failed at record 5")) << rows[0];
  }
  {
    ProgramHarness h;
    fs::create_directory(h.DataFile("BBS.LOG"));  // the log cannot be written
    EXPECT_EQ(h.Run("5 20 EQU 30"), 0);
    EXPECT_EQ(ErrorRows(h), Rows{"DATA\\BBS.LOG could not be written."});
    EXPECT_TRUE(h.RowTrimmed(10).starts_with("Record 5, Security:")) << h.RowTrimmed(10);
  }
  {
    ProgramHarness h({}, false);  // no board at all
    EXPECT_EQ(h.Run("5 20 EQU 30"), 1);
    EXPECT_EQ(ErrorRows(h), Rows{"SYSPATHS.CFG not found. Program aborted."});
    EXPECT_TRUE(h.RowTrimmed(1).starts_with("DRAV v2.00")) << h.RowTrimmed(1);
  }
  {
    ProgramHarness h;
    EXPECT_EQ(h.Run("?"), 0);
    EXPECT_EQ(ErrorRows(h), Rows{});
  }
}

// Standard output and standard error together carry the whole page in its order.
TEST(BatchOutput, TheStreamsTogetherKeepThePagesOrder) {
  ProgramHarness h;
  EXPECT_EQ(h.Run("5 20 EQU 12ABC"), 1);
  CapturedOutput both, out, err;
  PrintPageAsLines(h.Screen(), LineTargets{both.channel(), false, both.channel(), false});
  PrintPageAsLines(h.Screen(), LineTargets{out.channel(), false, err.channel(), false});
  const std::string all = both.Text(), stdout_text = out.Text(), stderr_text = err.Text();
  EXPECT_EQ(stderr_text, "Invalid Value1: 12ABC\n");
  const size_t at = all.find(stderr_text);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(all.substr(0, at) + all.substr(at + stderr_text.size()), stdout_text);
  EXPECT_LT(all.find("Command Line:"), at);
  EXPECT_GT(all.find("Syntax for DRAV2"), at);
}

// The shell hands over UTF-8; the board stores and shows code page 437.
TEST(BatchOutput, NonAsciiValuesAreEchoedLoggedAndShownAsTheirCp437Bytes) {
  {
    ProgramHarness h;
    EXPECT_EQ(h.Run("5 7 EQU Z\xC3\xBCrich"), 0);
    EXPECT_EQ(Trim(GetText(h.User(5), um::city)), "Z\x81RICH");
    EXPECT_EQ(h.RowTrimmed(7), "Command Line: 5 7 EQU Z\x81RICH");
    EXPECT_TRUE(h.RowTrimmed(10).ends_with(" -> Z\x81RICH")) << h.RowTrimmed(10);
    EXPECT_EQ(h.LogLines().back(), "Command Line: 5 7 EQU Z\x81RICH");
  }
  {
    // No CP437 byte for the euro sign: "?" in the echo, the log and the refusal.
    ProgramHarness h;
    EXPECT_EQ(h.Run("5 7 EQU 5\xE2\x82\xAC"), 1);
    EXPECT_EQ(h.RowTrimmed(7), "Command Line: 5 7 EQU 5?");
    EXPECT_EQ(h.RowTrimmed(10), "Invalid Value1: 5?");
    EXPECT_EQ(h.LogLines().back(), "Command Line: 5 7 EQU 5?");
  }
}

}  // namespace
