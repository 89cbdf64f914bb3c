/*
 * Runs ChangeUser against real copies of USERFILE.DAT and USERFILE.IDX in a temporary directory
 * and checks what ends up on disk. The fixture builds a three-user database, opens both files and
 * keeps their starting bytes, so a test can prove that nothing changed by comparing whole files.
 * Failures come from faults armed on one file operation and one file name, and have to be cleared
 * before the next case.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "base/ascii.h"
#include "tests/support/temp_dir.h"
#include "tools/bbsgen/bbsgen.h"
#include "userdb/userfile.h"

namespace {

class ChangeUserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const UserBase base = MakeUserBase(3, 1);
    ASSERT_TRUE(WriteFileBytes(dir_.File("USERFILE.DAT"), base.dat));
    ASSERT_TRUE(WriteFileBytes(dir_.File("USERFILE.IDX"), base.idx));
    ASSERT_TRUE(db_.dat.Open(dir_.File("USERFILE.DAT"), true).ok());
    ASSERT_TRUE(db_.idx.Open(dir_.File("USERFILE.IDX"), true).ok());
    dat_before_ = base.dat;
    idx_before_ = base.idx;
  }
  // Armed faults live outside the fixture object, so one left behind could reach the next test.
  void TearDown() override { fault::Clear(); }
  std::vector<uint8_t> Dat() { return ReadFileBytes(dir_.File("USERFILE.DAT")); }
  std::vector<uint8_t> Idx() { return ReadFileBytes(dir_.File("USERFILE.IDX")); }

  // Sets the same name in the record and in its index entry, so a successful change has to write
  // both files.
  static void Rename(UserRecord& user, IndexRecord& entry) {
    SetText(user.bytes, um::name, "NEW NAME");
    SetText(entry.bytes, im::name, "NEW NAME");
  }

  // Declared before db_, so it is destroyed after it.
  TempDir dir_;
  UserDatabase db_;
  std::vector<uint8_t> dat_before_, idx_before_;
};

TEST_F(ChangeUserTest, ChangesOnlyWhatTheChangeSetsOnAFreshCopy) {
  // Another program changes the calls of user 2 after "the screen was drawn".
  UserRecord stale;
  ASSERT_TRUE(db_.ReadUser(2, &stale).ok());
  UserRecord theirs = stale;
  // Rename never touches the calls, so 4242 survives only if ChangeUser reads the record again and
  // alters that copy.
  SetInt(theirs.bytes, um::calls, 4242);
  ASSERT_TRUE(db_.WriteUser(2, theirs).ok());

  WriteStatus status = ChangeUser(db_, 2, Rename);
  ASSERT_TRUE(status.ok());
  EXPECT_TRUE(status.wrote_index);
  EXPECT_TRUE(status.wrote_user);
  UserRecord now;
  ASSERT_TRUE(db_.ReadUser(2, &now).ok());
  EXPECT_EQ(GetInt(now, um::calls), 4242);
  EXPECT_EQ(Trim(GetText(now, um::name)), "NEW NAME");
  // Records 1 and 3 are untouched, byte for byte.
  std::vector<uint8_t> dat = Dat();
  // A record is 1048 bytes, so user 2 fills bytes 1048 to 2095, and the two comparisons cover what
  // lies on either side.
  EXPECT_TRUE(std::equal(dat.begin(), dat.begin() + 1048, dat_before_.begin()));
  EXPECT_TRUE(std::equal(dat.begin() + 2096, dat.end(), dat_before_.begin() + 2096));
}

TEST_F(ChangeUserTest, NoChangeWritesNothing) {
  WriteStatus status = ChangeUser(db_, 1, [](UserRecord&, IndexRecord&) {});
  EXPECT_TRUE(status.ok());
  EXPECT_FALSE(status.wrote_index);
  EXPECT_FALSE(status.wrote_user);
  EXPECT_EQ(Dat(), dat_before_);
  EXPECT_EQ(Idx(), idx_before_);
}

// Whichever step of a change fails, both files are left as they were.
TEST_F(ChangeUserTest, AFailedStepLeavesBothFilesAsTheyWere) {
  const struct {
    const char* what;
    FileOp op;
    const char* path;
    int recno;
    std::string_view failed_file;  // empty: not checked
    const char* message;           // empty: not checked
  } cases[] = {
      {"the record's write fails: the entry is put back", FileOp::kWrite, "USERFILE.DAT", 2,
       kDatName, "Write to USERFILE.DAT failed at record 2. Press any key to resume."},
      {"the record's sync fails: both are put back", FileOp::kSync, "USERFILE.DAT", 2, kDatName,
       ""},
      {"the fresh copy cannot be read: nothing is written", FileOp::kRead, "USERFILE.DAT", 2, "",
       "Read from USERFILE.DAT failed at record 2. Press any key to resume."},
      // The entry that reached the file is put back, and the record is not written after it.
      {"the entry's sync fails", FileOp::kSync, "USERFILE.IDX", 3, kIdxName, ""},
  };
  // The cases share one database, as SetUp runs once per test: each relies on the one before
  // having left both files restored.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fault::Arm(c.op, c.path);
    const WriteStatus status = ChangeUser(db_, c.recno, Rename);
    fault::Clear();
    EXPECT_FALSE(status.ok());
    if (!c.failed_file.empty()) {
      EXPECT_EQ(status.file, c.failed_file);
    }
    if (*c.message) {
      EXPECT_EQ(WriteFailureMessage(status), c.message);
    }
    EXPECT_EQ(Idx(), idx_before_);
    EXPECT_EQ(Dat(), dat_before_);
  }
}

}  // namespace
