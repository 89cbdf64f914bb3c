#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/ascii.h"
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
  void TearDown() override { fault::Clear(); }
  std::vector<uint8_t> Dat() { return ReadFileBytes(dir_.File("USERFILE.DAT")); }
  std::vector<uint8_t> Idx() { return ReadFileBytes(dir_.File("USERFILE.IDX")); }

  static void Rename(UserRecord& user, IndexRecord& entry) {
    SetText(user.bytes, um::name, "NEW NAME");
    SetText(entry.bytes, im::name, "NEW NAME");
  }

  TempDir dir_;
  UserDatabase db_;
  std::vector<uint8_t> dat_before_, idx_before_;
};

TEST_F(ChangeUserTest, ChangesOnlyWhatTheChangeSetsOnAFreshCopy) {
  // Another program changes the calls of user 2 after "the screen was drawn".
  UserRecord stale;
  ASSERT_TRUE(db_.ReadUser(2, &stale).ok());
  UserRecord theirs = stale;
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

TEST_F(ChangeUserTest, FailedRecordWritePutsTheEntryBack) {
  fault::Arm(FileOp::kWrite, "USERFILE.DAT");
  WriteStatus status = ChangeUser(db_, 2, Rename);
  EXPECT_FALSE(status.ok());
  EXPECT_EQ(status.file, kDatName);
  EXPECT_EQ(WriteFailureMessage(status),
            "Write to USERFILE.DAT failed at record 2. Press any key to resume.");
  EXPECT_EQ(Idx(), idx_before_);
  EXPECT_EQ(Dat(), dat_before_);
}

TEST_F(ChangeUserTest, FailedRecordSyncPutsBothBack) {
  fault::Arm(FileOp::kSync, "USERFILE.DAT");
  WriteStatus status = ChangeUser(db_, 2, Rename);
  EXPECT_FALSE(status.ok());
  EXPECT_EQ(status.file, kDatName);
  EXPECT_EQ(Idx(), idx_before_);
  EXPECT_EQ(Dat(), dat_before_);
}

TEST_F(ChangeUserTest, AFailedReReadWritesNothingAndSaysSo) {
  fault::Arm(FileOp::kRead, "USERFILE.DAT");
  WriteStatus status = ChangeUser(db_, 2, Rename);
  EXPECT_FALSE(status.ok());
  EXPECT_EQ(WriteFailureMessage(status),
            "Read from USERFILE.DAT failed at record 2. Press any key to resume.");
  EXPECT_EQ(Idx(), idx_before_);
  EXPECT_EQ(Dat(), dat_before_);
}

TEST_F(ChangeUserTest, FailedSyncIsAFailure) {
  fault::Arm(FileOp::kSync, "USERFILE.IDX");
  WriteStatus status = ChangeUser(db_, 3, Rename);
  EXPECT_FALSE(status.ok());
  EXPECT_EQ(status.file, kIdxName);
  EXPECT_EQ(Idx(), idx_before_);  // the entry that reached the file is put back
  EXPECT_EQ(Dat(), dat_before_);  // and the record is not written after it failed
}

}  // namespace
