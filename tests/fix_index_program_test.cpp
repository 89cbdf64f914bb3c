// --fix-index under the board's writes: an entry the board writes while the mend runs,
// between the mend's fresh read of its stretch and its write, keeps the board's bytes,
// as every change leaves what it did not change.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/files.h"
#include "tests/support/file_image.h"
#include "tests/support/harness.h"

namespace {

TEST(FixIndexProgram, AnEntryTheBoardWritesMeanwhileKeepsTheBoardsBytes) {
  ProgramHarness h(BbsOptions{12, 1, true, "DATA", 20, 60});
  IndexRecord damaged = h.Entry(7);
  SetInt(damaged.bytes, im::recno, 70);
  h.PutEntry(7, damaged);
  const std::vector<uint8_t> dat = h.Dat();

  // The board renames user 9, record and entry, as the mend is about to write.
  UserRecord renamed = h.User(9);
  SetText(renamed.bytes, um::name, "BOARD NAME");
  IndexRecord renamed_entry = h.Entry(9);
  SetText(renamed_entry.bytes, im::name, "BOARD NAME");
  fault::Observe([&, done = false](FileOp op, const std::string& path) mutable {
    if (done || op != FileOp::kWrite || path.find("USERFILE.IDX") == std::string::npos) return;
    done = true;
    h.PutUser(9, renamed);
    h.PutEntry(9, renamed_entry);
  });
  EXPECT_EQ(h.RunArgs({"--fix-index"}), 0) << h.Err();
  fault::Clear();
  std::string page;
  for (int row = 1; row <= 25; ++row) page += h.RowTrimmed(row) + "\n";
  EXPECT_NE(page.find("1 index entries mended, 0 added, 0 left as they are."), std::string::npos)
      << page;
  EXPECT_EQ(GetInt(h.Entry(7).bytes, im::recno), 7);
  EXPECT_EQ(h.Entry(9), renamed_entry);
  EXPECT_EQ(h.User(9), renamed);
  for (int n = 1; n <= 12; ++n) {
    if (n == 9) continue;
    EXPECT_EQ(h.User(n), RecordOf<UserRecord>(std::span<const uint8_t>(dat), n)) << n;
  }
  EXPECT_EQ(h.RunArgs({"--check"}), 0) << h.Out();
}

// A journal whose done mark fails after the mended entries were written: the message
// says how far the run got, never "nothing was changed", and that the next start
// undoes it, which --recover then does.
TEST(FixIndexProgram, AJournalFailingAtItsEndSaysWhatWasWrittenAndTheNextStartUndoesIt) {
  ProgramHarness h(BbsOptions{12, 1, true, "DATA", 20, 60});
  for (int n : {3, 7}) {
    IndexRecord damaged = h.Entry(n);
    SetInt(damaged.bytes, im::recno, 70 + n);
    h.PutEntry(n, damaged);
  }
  const std::vector<uint8_t> idx = h.Idx();
  // The journal's header and the run's group are written first; its done mark fails.
  fault::Arm(FileOp::kWrite, "DRAV2.JNL", 2);
  EXPECT_EQ(h.RunArgs({"--fix-index"}), 1);
  fault::Clear();
  std::string page;
  // The message wraps to a second row; rows are joined as the screen shows them.
  for (int row = 1; row <= 25; ++row) page += h.RowTrimmed(row);
  EXPECT_NE(page.find("Journal write failed; 2 records were written before it. The next start "
                      "will undo this run."),
            std::string::npos)
      << page;
  EXPECT_EQ(page.find("nothing was changed"), std::string::npos) << page;
  EXPECT_EQ(GetInt(h.Entry(3).bytes, im::recno), 3);
  EXPECT_EQ(h.RunArgs({"--recover"}), 0) << h.Err();
  EXPECT_EQ(h.Idx(), idx);
}

}  // namespace
