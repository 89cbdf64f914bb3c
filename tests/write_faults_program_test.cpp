// Failures of the write path through the file seam, whole program: for each, the
// message the user sees, the exit status of the run, and both files byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/ascii.h"
#include "base/files.h"
#include "tests/support/harness.h"
#include "tests/support/store_paths.h"
#include "userdb/append.h"

namespace {

constexpr int kRecord = 7;

struct Rule {
  FileOp op;
  const char* file;
  int skip = 0;
};

struct Outcome {
  int status = -1;
  std::string message;  // row 25 at the first wait once the script was down to `left` keys
  int fg = -1;
};

// Types the keys; once the script is down to `left` keys, the rules are armed at
// the next call of the seam, so they hit the command those keys ended, and row 25
// is kept as it stands at the next wait for a key.
Outcome RunWithFaults(ProgramHarness& h, std::string_view keys, size_t left,
                      const std::vector<Rule>& rules) {
  h.keys().Type(keys);
  bool armed = false;
  fault::Observe([&](FileOp, const std::string&) {
    if (armed || h.keys().Left() > left) return;
    armed = true;
    for (const Rule& r : rules) fault::Arm(r.op, r.file, r.skip);
  });
  Outcome out;
  bool seen = false;
  h.keys().on_wait = [&](size_t now) {
    if (seen || now != left) return;
    seen = true;
    out.message = h.RowTrimmed(25);
    out.fg = h.At(25, 1).fg();
  };
  out.status = h.Run("");
  fault::Clear();
  h.keys().on_wait = nullptr;
  EXPECT_TRUE(armed) << "no call of the seam after the command's keys";
  return out;
}

// Record 7 with the handle "AAAA" in both files, so a new handle is one run in each.
void PrepareRecord(ProgramHarness& h) {
  UserRecord user = h.User(kRecord);
  SetText(user.bytes, um::handle, "AAAA");
  h.PutUser(kRecord, user);
  h.PutEntry(kRecord, IndexFor(user, kRecord, false));
}

std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(WriteFaults, EachFailureOfAChangeSaysWhatHappenedAndLeavesTheFilesAsSaid) {
  enum class Files { kAsBefore, kEntryKeepsNewHandle, kUserFileKeepsNewRecord };
  struct Case {
    const char* what;
    const char* keys;  // the command, then " Q": its message waits for the blank
    std::vector<Rule> rules;
    std::string message;
    Files files;
  };
  const std::string edit =
      "G7\rE3\r\x19"
      "BBBB\r";
  const Case cases[] = {
      {"first write, the entry's",
       "",
       {{FileOp::kWrite, "USERFILE.IDX"}},
       "Write to USERFILE.IDX failed at record 7. Press any key to resume.",
       Files::kAsBefore},
      {"second write, the record's",
       "",
       {{FileOp::kWrite, "USERFILE.DAT"}},
       "Write to USERFILE.DAT failed at record 7. Press any key to resume.",
       Files::kAsBefore},
      {"sync of the index",
       "",
       {{FileOp::kSync, "USERFILE.IDX"}},
       "Write to USERFILE.IDX failed at record 7. Press any key to resume.",
       Files::kAsBefore},
      {"sync of the user file",
       "",
       {{FileOp::kSync, "USERFILE.DAT"}},
       "Write to USERFILE.DAT failed at record 7. Press any key to resume.",
       Files::kAsBefore},
      // The record's sync fails, then the entry's put-back write: the entry keeps the
      // new handle while the record has the old one again.
      {"put-back of the entry",
       "",
       {{FileOp::kSync, "USERFILE.DAT"}, {FileOp::kWrite, "USERFILE.IDX", 1}},
       "Write failed at record 7; files may disagree! Press any key to resume.",
       Files::kEntryKeepsNewHandle},
      {"re-read of the record",
       "",
       {{FileOp::kRead, "USERFILE.DAT"}},
       "Read from USERFILE.DAT failed at record 7. Press any key to resume.",
       Files::kAsBefore},
      // An fstat that fails is not taken for a file moved away.
      {"check of the user file's identity",
       "",
       {{FileOp::kStat, "USERFILE.DAT"}},
       "Status of USERFILE.DAT could not be read at record 7. Press any key to resume.",
       Files::kAsBefore},
      {"re-read of the entry",
       "",
       {{FileOp::kRead, "USERFILE.IDX"}},
       "Read from USERFILE.IDX failed at record 7. Press any key to resume.",
       Files::kAsBefore},
      {"append, write of the record",
       "Ay Q",
       {{FileOp::kWrite, "USERFILE.DAT"}},
       "Write to USERFILE.DAT failed at record 41. Press any key to resume.",
       Files::kAsBefore},
      // The record reached the file but not the disk, and cutting it off fails.
      {"append, cut-back failing",
       "Ay Q",
       {{FileOp::kSync, "USERFILE.DAT"}, {FileOp::kTruncate, "USERFILE.DAT"}},
       "Append failed at record 41; files not cut back! Press any key to resume.",
       Files::kUserFileKeepsNewRecord},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProgramHarness h;
    PrepareRecord(h);
    const std::vector<uint8_t> dat = h.Dat();
    const std::vector<uint8_t> idx = h.Idx();
    const std::string keys = *c.keys != '\0' ? c.keys : edit + " Q";
    const Outcome out = RunWithFaults(h, keys, 2, c.rules);
    EXPECT_EQ(out.message, c.message);
    EXPECT_EQ(out.fg, 12);
    EXPECT_EQ(out.status, 1) << "a run with a failed change ends with status 1";

    switch (c.files) {
      case Files::kAsBefore:
        EXPECT_TRUE(h.Dat() == dat);
        EXPECT_TRUE(h.Idx() == idx);
        break;
      case Files::kEntryKeepsNewHandle:
        EXPECT_TRUE(h.Dat() == dat);
        EXPECT_EQ(Trim(GetText(h.Entry(kRecord), im::handle)), "BBBB");
        EXPECT_EQ(h.IdxSize(), idx.size());
        break;
      case Files::kUserFileKeepsNewRecord: {
        EXPECT_TRUE(h.Idx() == idx) << "the index is cut back";
        const AppendTemplate tmpl = BuildAppendTemplate(20, 60);
        EXPECT_TRUE(h.Dat() == Concat(dat, {tmpl.user.bytes.begin(), tmpl.user.bytes.end()}));
        break;
      }
    }
  }
}

// A board of three stretches of 64 KiB; a read fails when the second is read.
class ReadFaults : public ::testing::Test {
 protected:
  static BbsOptions Options() {
    BbsOptions options;
    options.users = 150;
    return options;
  }
  static constexpr int kStretch = 64 * 1024 / kUserRecordSize;
  ProgramHarness h_{Options()};
};

TEST_F(ReadFaults, FindContinueAndVerifySayWhichReadFailedAndClaimNothing) {
  struct Case {
    const char* what;
    const char* keys;
    size_t left;
    Rule rule;
    std::string message;
  };
  const Case cases[] = {
      {"Find",
       "Fno such text\r Q",
       2,
       {FileOp::kRead, "USERFILE.DAT", 1},
       "Read from USERFILE.DAT failed at record 63. Press any key to resume."},
      // The first search finds nothing; Continue then reads from record 2.
      {"Continue",
       "Fno such text\r C Q",
       2,
       {FileOp::kRead, "USERFILE.DAT", 1},
       "Read from USERFILE.DAT failed at record 64. Press any key to resume."},
      {"Verify, the user file",
       "V Q",
       2,
       {FileOp::kRead, "USERFILE.DAT", 1},
       "Read from USERFILE.DAT failed at record 63. Press any key to resume."},
      {"Verify, the index",
       "V Q",
       2,
       {FileOp::kRead, "USERFILE.IDX"},
       "Read from USERFILE.IDX failed at record 1. Press any key to resume."},
  };
  const std::vector<uint8_t> dat = h_.Dat();
  const std::vector<uint8_t> idx = h_.Idx();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome out = RunWithFaults(h_, c.keys, c.left, {c.rule});
    EXPECT_EQ(out.message, c.message);
    EXPECT_EQ(out.fg, 12);
    // Neither a match nor a discrepancy is claimed: the record on screen stays.
    EXPECT_EQ(h_.RowTrimmed(1).substr(0, 10), "[Record 1]");
    EXPECT_EQ(out.status, 0) << "a scan changes nothing";
    EXPECT_TRUE(h_.Dat() == dat);
    EXPECT_TRUE(h_.Idx() == idx);
  }
}

class ReadFaultsOnPaths : public ReadFaults, public testing::WithParamInterface<StorePath> {};
INSTANTIATE_STORE_PATHS(ReadFaultsOnPaths);
TEST_P(ReadFaultsOnPaths, AllStopsAtTheStretchThatDidNotReadAndCountsWhatWasWritten) {
  const std::vector<uint8_t> dat = h_.Dat();
  int live_in_first = 0;
  for (int n = 1; n <= kStretch; ++n) live_in_first += IsGeneratedDeleted(n, 1) ? 0 : 1;
  // The journal's plan reads the three stretches first; then the write pass reads
  // the first afresh and fails at the second.
  fault::Arm(FileOp::kRead, "USERFILE.DAT", 4);
  UseStorePath(GetParam());
  EXPECT_EQ(h_.Run("ALL 24 PLUS 1"), 1);
  fault::Clear();
  EXPECT_EQ(h_.RowTrimmed(10), "Read from USERFILE.DAT failed at record 63; " +
                                   std::to_string(live_in_first) +
                                   " records were written before it.");
  for (int n = 1; n <= 150; ++n) {
    UserRecord want;
    std::copy_n(dat.begin() + (n - 1) * kUserRecordSize, kUserRecordSize, want.bytes.begin());
    if (n <= kStretch && !IsGeneratedDeleted(n, 1))
      SetInt(want.bytes, um::calls, GetInt(want, um::calls) + 1);
    EXPECT_TRUE(h_.User(n) == want) << n;
  }
}

}  // namespace

class WriteFaultsOnPaths : public testing::TestWithParam<StorePath> {};
INSTANTIATE_STORE_PATHS(WriteFaultsOnPaths);
TEST_P(WriteFaultsOnPaths, BatchSaysWhichFileWasNotPutBack) {
  struct Case {
    const char* commandline;
    std::vector<Rule> rules;
    std::string line;
  };
  const Case cases[] = {
      {"7 3 EQU BBBB",
       {{FileOp::kSync, "USERFILE.DAT"}, {FileOp::kWrite, "USERFILE.IDX", 1}},
       "Write to USERFILE.DAT failed at record 7; USERFILE.IDX not put back; 0 records were "
       "written before it."},
      // Record 1's flags A and C are two runs: the second fails, then the put-back of
      // the first.
      {"ALL 40 FLAG AC ON",
       {{FileOp::kWrite, "USERFILE.DAT", 1}, {FileOp::kWrite, "USERFILE.DAT", 1}},
       "Write to USERFILE.DAT failed at record 1; USERFILE.DAT not put back; 0 records were "
       "written before it."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.commandline);
    ProgramHarness h;
    PrepareRecord(h);
    UserRecord first = h.User(1);
    SetText(first.bytes, um::flags, "");
    h.PutUser(1, first);
    h.PutEntry(1, IndexFor(first, 1, false));
    for (const Rule& r : c.rules) fault::Arm(r.op, r.file, r.skip);
    UseStorePath(GetParam());
    EXPECT_EQ(h.Run(c.commandline), 1);
    fault::Clear();
    EXPECT_EQ(h.RowTrimmed(10) + h.RowTrimmed(11), c.line);
    EXPECT_EQ(h.At(10, 1).fg(), 12);
  }
}
