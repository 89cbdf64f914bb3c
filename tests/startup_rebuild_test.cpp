// A missing index is rebuilt from the user file during start-up: through a
// temporary file, logged before the start line, and never half-written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/files.h"
#include "tests/support/harness.h"
#include "userdb/opendb.h"

namespace {

namespace fs = std::filesystem;

BbsOptions WithoutIndex() {
  BbsOptions options;
  options.write_index = false;
  return options;
}

std::vector<std::string> DataNames(const ProgramHarness& h) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(h.dir() + "/DATA"))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class StartupRebuild : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC0", 1);
    tzset();
    SetFixedClock(946681509);  // 12-31-1999 23:05:09
  }
  void TearDown() override {
    SetFixedClock(0);
    fault::Clear();
  }
};

TEST_F(StartupRebuild, CopiesEveryNameAndHandleAndRevivesDeletedUsers) {
  ProgramHarness h(WithoutIndex());
  h.Run("5 20 equal 10");

  std::vector<uint8_t> idx = h.Idx();
  ASSERT_EQ(idx.size(), 40u * kIndexRecordSize);
  for (int n = 1; n <= 40; ++n)
    EXPECT_EQ(h.Entry(n), IndexFor(h.User(n), n, /*deleted=*/false)) << "entry " << n;
  // Only the lost index knew who was deleted.
  ASSERT_TRUE(IsGeneratedDeleted(4, 1));
  EXPECT_FALSE(IsDeleted(h.Entry(4)));

  EXPECT_EQ(h.RowTrimmed(5), "Checking for DATA\\USERFILE.IDX");
  EXPECT_EQ(h.RowTrimmed(7), "DATA\\USERFILE.IDX not found. Will rebuild it.");
  EXPECT_EQ(h.At(7, 1).attr, 0x0C);
  EXPECT_EQ(h.RowTrimmed(8), "Re-building index file. Please stand by.");
  EXPECT_EQ(h.At(8, 1).attr, 0x0E);
  EXPECT_EQ(h.RowTrimmed(9), "Command Line: 5 20 EQUAL 10");
  EXPECT_EQ(h.At(9, 1).attr, 0x0F);

  EXPECT_EQ(h.LogLines(), (std::vector<std::string>{
                              "Index file rebuilt on 12-31-1999 at 23:05:09",
                              "DRAV v2 (Batch) started on 12-31-1999 at 23:05:09",
                              "Command Line: 5 20 EQUAL 10",
                          }));
  // No temporary file is left beside the index.
  EXPECT_EQ(DataNames(h),
            (std::vector<std::string>{"BBS.LOG", "NETWORKS.LST", "USERFILE.DAT", "USERFILE.IDX"}));
}

TEST_F(StartupRebuild, InteractiveRunLogsTheRebuildFirst) {
  ProgramHarness h(WithoutIndex());
  h.keys().Type("Q");
  EXPECT_EQ(h.Run(""), 0);
  ASSERT_EQ(h.LogLines().size(), 2u);
  EXPECT_EQ(h.LogLines()[0].rfind("Index file rebuilt on ", 0), 0u);
  EXPECT_EQ(h.LogLines()[1].rfind("DRAV v2 (Interactive) started on ", 0), 0u);
}

TEST_F(StartupRebuild, TheRoundedCountDecidesTheEntries) {
  struct Case {
    uintmax_t length;
    int count;
  };
  // Halves go to the even neighbour; a partial record reads as zeros past the end.
  const Case cases[] = {{0, 0}, {524, 0}, {525, 1}, {2 * 1048 + 524, 2}, {3 * 1048 + 524, 4}};
  for (const Case& c : cases) {
    ProgramHarness h(WithoutIndex());
    fs::resize_file(h.DataFile("USERFILE.DAT"), c.length);
    h.Run("1 1 equ x");
    EXPECT_EQ(h.state().browse.count, c.count) << c.length;
    EXPECT_EQ(h.state().browse.current, c.count > 0 ? 1 : 0) << c.length;
    ASSERT_TRUE(fs::exists(h.DataFile("USERFILE.IDX"))) << c.length;  // also when empty
    EXPECT_EQ(h.Idx().size(), static_cast<size_t>(c.count) * kIndexRecordSize) << c.length;
    if (c.count > 0) {
      EXPECT_EQ(h.Entry(c.count), IndexFor(h.User(c.count), c.count, false)) << c.length;
    }
    EXPECT_EQ(h.LogLines().size(), 3u) << c.length;
  }
}

TEST_F(StartupRebuild, AFailedRebuildLeavesNoIndexAndNoTemporaryFile) {
  const FileOp ops[] = {FileOp::kOpen, FileOp::kWrite, FileOp::kSync, FileOp::kRename};
  for (FileOp op : ops) {
    ProgramHarness h(WithoutIndex());
    // The probe of the missing index opens nothing, so the first open is the rebuild's.
    fault::Arm(op, "USERFILE.IDX");
    EXPECT_EQ(h.Run("1 1 equ x"), 1) << static_cast<int>(op);
    fault::Clear();
    EXPECT_EQ(h.RowTrimmed(7), "DATA\\USERFILE.IDX could not be rebuilt. Program aborted.")
        << static_cast<int>(op);
    EXPECT_EQ(h.At(7, 1).attr, 0x0C);
    EXPECT_EQ(DataNames(h), (std::vector<std::string>{"NETWORKS.LST", "USERFILE.DAT"}))
        << static_cast<int>(op);
  }
}

TEST_F(StartupRebuild, NeverReplacesAnIndexThatAppearedMeanwhile) {
  ProgramHarness h(WithoutIndex());
  UserDatabase db;
  int count = 0;
  ASSERT_EQ(OpenUserFile(db, h.DataFile("USERFILE.DAT"), &count), OpenResult::kOk);
  WriteFileBytes(h.DataFile("USERFILE.IDX"), {1, 2, 3});  // the BBS was quicker
  EXPECT_EQ(RebuildIndex(db, count, h.DataFile("USERFILE.IDX")), OpenResult::kRebuildFailed);
  EXPECT_EQ(h.Idx(), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(DataNames(h),
            (std::vector<std::string>{"NETWORKS.LST", "USERFILE.DAT", "USERFILE.IDX"}));
}

}  // namespace
