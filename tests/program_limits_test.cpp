// The largest user file the program opens, 32767 records: every scan over it
// ends, moving past either end stays inside 1..count, and batch reaches the last.
// The longest data path: its messages go on the next row in full screen, never past column 80.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/file_image.h"
#include "tests/support/harness.h"
#include "userdb/records.h"

namespace {

// A sparse user file of kMaxRecords zero records and an index that agrees with it.
void MakeLargestBase(ProgramHarness& h) {
  const std::string dat = h.DataFile("USERFILE.DAT");
  ASSERT_EQ(truncate(dat.c_str(), 0), 0);
  ASSERT_EQ(truncate(dat.c_str(), int64_t{kMaxRecords} * kUserRecordSize), 0);
  std::vector<uint8_t> idx;
  for (int n = 1; n <= kMaxRecords; ++n) {
    IndexRecord entry;
    SetInt(entry.bytes, im::recno, n);
    PutRecord(idx, n, entry);
  }
  ASSERT_TRUE(WriteFileBytes(h.DataFile("USERFILE.IDX"), idx));
}

// Runs the keys typed so far until the script runs dry at a prompt.
void RunKeys(ProgramHarness& h, const std::string& keys) {
  h.keys().Type(keys);
  EXPECT_THROW(h.Run(""), KeysExhausted) << keys;
}

TEST(ProgramLimits, ScansAndMovesOverTheLargestBaseEndAndStayInRange) {
  BbsOptions options;
  options.users = 2;
  ProgramHarness h(options);
  MakeLargestBase(h);

  const struct {
    std::string keys;
    int current;
    std::string status;  // row 25 at the run-out, trimmed; empty: not checked
  } steps[] = {
      {"B+", 1, ""},
      {"-", kMaxRecords, ""},
      {"G32767\r+", 1, ""},
      {"BV", kMaxRecords, "Command? [EDUFCTBGVARQ+-?]:"},  // all agree: the pointer is back
      {"FNOBODY\r", 1, "Match not found... Press any key to resume."},
      {"FNOBODY\r BC", kMaxRecords, "At end of file... Press any key to resume."},
  };
  for (const auto& s : steps) {
    RunKeys(h, s.keys);
    EXPECT_EQ(h.state().browse.current, s.current) << s.keys;
    if (!s.status.empty()) {
      EXPECT_EQ(h.RowTrimmed(25), s.status) << s.keys;
    }
  }
}

TEST(ProgramLimits, BatchAllReachesTheLastOfTheLargestBase) {
  BbsOptions options;
  options.users = 2;
  ProgramHarness h(options);
  MakeLargestBase(h);
  ASSERT_EQ(h.Run("ALL 20 PLU 1"), 0);
  EXPECT_EQ(h.RowTrimmed(10), "32767 records changed, 0 deleted records skipped.");
  EXPECT_EQ(GetInt(h.User(kMaxRecords), um::security), 1);
  EXPECT_EQ(h.DatSize(), size_t{kMaxRecords} * kUserRecordSize);
}

TEST(ProgramLimits, AMessageWithTheLongestPathContinuesOnTheNextRow) {
  BbsOptions options;
  options.datapath = std::string(40, 'D');  // the whole datapath member
  ProgramHarness h(options);
  ASSERT_TRUE(std::filesystem::remove(h.dir() + "/" + options.datapath + "/NETWORKS.LST"));
  EXPECT_EQ(h.Run(""), 1);  // interactive, so in full screen
  const std::string message = options.datapath + "\\NETWORKS.LST not found. Program aborted.";
  ASSERT_GT(message.size(), size_t{kCols});
  EXPECT_EQ(h.Row(7), message.substr(0, kCols));
  EXPECT_EQ(h.RowTrimmed(8), message.substr(kCols)) << "the rest of the message is lost";
  EXPECT_EQ(h.At(8, 1).attr, 0x0C);
  EXPECT_EQ(h.RowTrimmed(1), "DRAV v2.00\xE1\xFD initializing...") << "the page scrolled";
}

}  // namespace
