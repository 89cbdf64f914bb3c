// A missing index is rebuilt from the user file during start-up: through a
// temporary file, logged before the start line, and never half-written.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/files.h"
#include "tests/support/harness.h"
#include "userdb/opendb.h"
#include "userdb/rebuild.h"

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

// The program names the data directory relative to the board's main directory.
bool IsDirectory(const std::string& path, const std::string& dir) {
  std::error_code ec;
  return fs::is_directory(path, ec) && fs::equivalent(path, dir, ec);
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
  EXPECT_EQ(DataNames(h), (std::vector<std::string>{"BBS.LOG", "DRAV2.JNL", "NETWORKS.LST",
                                                    "USERFILE.DAT", "USERFILE.IDX"}));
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
    EXPECT_EQ(h.IdxSize(), static_cast<size_t>(c.count) * kIndexRecordSize) << c.length;
    if (c.count > 0) {
      EXPECT_EQ(h.Entry(c.count), IndexFor(h.User(c.count), c.count, false)) << c.length;
    }
    EXPECT_EQ(h.LogLines().size(), 3u) << c.length;
  }
}

struct Refusal {
  FileOp op;
  int err;
};

void ArmAll(const std::vector<Refusal>& refusals) {
  for (const Refusal& r : refusals) fault::Arm(r.op, "USERFILE.IDX", 0, r.err);
}

TEST_F(StartupRebuild, AFailedRebuildLeavesNoIndexAndNoTemporaryFile) {
  const struct {
    const char* what;
    std::vector<Refusal> refusals;
  } cases[] = {
      {"neither file can be made", {{FileOp::kOpen, EIO}, {FileOp::kOpen, EIO}}},
      {"a write fails", {{FileOp::kWrite, EIO}}},
      {"the sync fails", {{FileOp::kSync, EIO}}},
      {"neither a link nor a rename works",
       {{FileOp::kLink, EPERM}, {FileOp::kLink, EPERM}, {FileOp::kRename, EPERM}}},
  };
  for (const auto& c : cases) {
    ProgramHarness h(WithoutIndex());
    // The probe of the missing index opens nothing, so the first open is the rebuild's.
    ArmAll(c.refusals);
    EXPECT_EQ(h.Run("1 1 equ x"), 1) << c.what;
    fault::Clear();
    EXPECT_EQ(h.RowTrimmed(7), "DATA\\USERFILE.IDX could not be rebuilt. Program aborted.")
        << c.what;
    EXPECT_EQ(h.At(7, 1).attr, 0x0C);
    EXPECT_EQ(DataNames(h), (std::vector<std::string>{"NETWORKS.LST", "USERFILE.DAT"})) << c.what;
  }
}

// FAT and exFAT shares, some network and FUSE mounts: no unnamed files, no /proc,
// no hard links. The rebuild takes the next way that works.
TEST_F(StartupRebuild, FallsBackWhereTheFileSystemCannot) {
  const struct {
    const char* what;
    std::vector<Refusal> refusals;
    bool renamed;
  } cases[] = {
      {"no unnamed files", {{FileOp::kOpen, EOPNOTSUPP}}, false},
      {"no /proc", {{FileOp::kLink, ENOENT}}, false},
      {"no hard links", {{FileOp::kLink, EPERM}, {FileOp::kLink, EPERM}}, true},
      {"neither", {{FileOp::kOpen, EOPNOTSUPP}, {FileOp::kLink, EPERM}}, true},
  };
  for (const auto& c : cases) {
    ProgramHarness h(WithoutIndex());
    ArmAll(c.refusals);
    bool renamed = false;
    fault::Observe([&renamed](FileOp op, const std::string&) { renamed |= op == FileOp::kRename; });
    EXPECT_EQ(h.Run("5 20 equal 10"), 0) << c.what;
    fault::Clear();
    EXPECT_EQ(renamed, c.renamed) << c.what;
    for (int n = 1; n <= 40; ++n)
      ASSERT_EQ(h.Entry(n), IndexFor(h.User(n), n, false)) << c.what << " entry " << n;
    EXPECT_EQ(DataNames(h), (std::vector<std::string>{"BBS.LOG", "DRAV2.JNL", "NETWORKS.LST",
                                                      "USERFILE.DAT", "USERFILE.IDX"}))
        << c.what;
  }
}

// The directory sync that follows the naming, whichever way the index was named.
TEST_F(StartupRebuild, TheDataDirectoryIsSyncedOnceTheNewNameIsInPlace) {
  const struct {
    const char* what;
    std::vector<Refusal> refusals;
    FileOp last;  // the last change of a name in the data directory
  } cases[] = {
      {"an unnamed file linked", {}, FileOp::kLink},
      {"a temporary file linked, its name removed", {{FileOp::kOpen, EOPNOTSUPP}}, FileOp::kRemove},
      {"a temporary file renamed",
       {{FileOp::kOpen, EOPNOTSUPP}, {FileOp::kLink, EPERM}},
       FileOp::kRename},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ProgramHarness h(WithoutIndex());
    ArmAll(c.refusals);
    std::vector<std::string> seen;
    const std::string data = fs::path(h.DataFile("x")).parent_path().string();
    fault::Observe([&](FileOp op, const std::string& path) {
      if (op == c.last && path.find("USERFILE.IDX") != std::string::npos) seen.push_back("named");
      if (op == FileOp::kSync && IsDirectory(path, data)) seen.push_back("synced");
      if (op == FileOp::kOpen && path.find("BBS.LOG") != std::string::npos) seen.push_back("log");
    });
    EXPECT_EQ(h.Run("5 20 equal 10"), 0);
    fault::Clear();
    ASSERT_FALSE(seen.empty());
    // From the last naming to the first line of the log.
    seen.erase(seen.begin(), std::find(seen.rbegin(), seen.rend(), "named").base() - 1);
    seen.erase(std::find(seen.begin(), seen.end(), "log") + 1, seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"named", "synced", "log"}));
  }
}

// A failed directory sync stops the start-up: the new index is taken back, and what
// cannot be taken back is named with its place, as is a temporary file left behind.
TEST_F(StartupRebuild, WhatAFailedRebuildLeavesIsSaid) {
  const struct {
    const char* what;
    bool fail_dir_sync;
    std::vector<Refusal> refusals;
    std::string detail;  // $DATA stands for the data directory
    std::vector<std::string> left;
  } cases[] = {
      {"the directory sync", true, {}, "The data directory could not be synced.", {}},
      {"the directory sync, the index's removal failing",
       true,
       {{FileOp::kRemove, EIO}},
       "The data directory could not be synced.  The rebuilt index $DATA/USERFILE.IDX is left "
       "behind.",
       {"USERFILE.IDX"}},
      {"a write to the temporary file, its removal failing",
       false,
       {{FileOp::kOpen, EOPNOTSUPP}, {FileOp::kWrite, EIO}, {FileOp::kRemove, EIO}},
       "The temporary file $DATA/USERFILE.IDX.$PID.tmp is left behind.",
       {"USERFILE.IDX.$PID.tmp"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ProgramHarness h(WithoutIndex());
    const std::string data = fs::path(h.DataFile("x")).parent_path().string();
    auto expand = [&](std::string text) {
      for (const auto& [from, to] :
           {std::pair<std::string, std::string>{"$DATA", data}, {"$PID", std::to_string(getpid())}})
        for (size_t at; (at = text.find(from)) != std::string::npos;)
          text.replace(at, from.size(), to);
      return text;
    };
    ArmAll(c.refusals);
    // The rule is armed as the directory's sync is seen, so it fails that very call.
    fault::Observe([&](FileOp op, const std::string& path) {
      if (c.fail_dir_sync && op == FileOp::kSync && IsDirectory(path, data))
        fault::Arm(FileOp::kSync, path);
    });
    EXPECT_EQ(h.Run("1 1 equ x"), 1);
    fault::Clear();
    EXPECT_EQ(h.RowTrimmed(7), "DATA\\USERFILE.IDX could not be rebuilt. Program aborted.");
    const std::string detail = expand(c.detail);
    EXPECT_EQ(detail.size() > 80 ? h.Row(8) + h.RowTrimmed(9) : h.RowTrimmed(8), detail);
    std::vector<std::string> names = {"NETWORKS.LST", "USERFILE.DAT"};
    for (const std::string& left : c.left) names.push_back(expand(left));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(DataNames(h), names);
  }
}

// The new index has no name until it is whole: a kill mid-way leaves nothing.
TEST_F(StartupRebuild, AKilledRebuildLeavesNoFile) {
  ProgramHarness h(WithoutIndex());
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    fault::Observe([](FileOp op, const std::string& path) {
      if (op == FileOp::kSync && path.find("USERFILE.IDX") != std::string::npos)
        kill(getpid(), SIGKILL);
    });
    h.Run("1 1 equ x");
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  EXPECT_EQ(DataNames(h), (std::vector<std::string>{"NETWORKS.LST", "USERFILE.DAT"}));
}

// Where only a named temporary file works, a failed unlink after the link leaves
// it as a second name of the index, which the start-up says and goes on; the next
// open removes such a name, and only such.
TEST_F(StartupRebuild, ASecondNameOfTheIndexIsRemovedAndNothingElse) {
  ProgramHarness h(WithoutIndex());
  ArmAll({{FileOp::kOpen, EOPNOTSUPP}, {FileOp::kRemove, EIO}});
  EXPECT_EQ(h.Run("5 20 equal 10"), 0);
  fault::Clear();
  std::vector<std::string> names = DataNames(h);
  ASSERT_EQ(names.size(), 6u);
  const std::string leftover = names[5];
  EXPECT_TRUE(leftover.starts_with("USERFILE.IDX.") && leftover.ends_with(".tmp")) << leftover;
  const std::string said = "The temporary file " + fs::current_path().string() + "/DATA/" +
                           leftover + " is left behind.";
  EXPECT_EQ(said.size() > 80 ? h.Row(9) + h.RowTrimmed(10) : h.RowTrimmed(9), said);
  EXPECT_EQ(h.At(9, 1).fg(), 12);
  WriteFileBytes(h.DataFile("USERFILE.IDX.999999.tmp"), {1, 2, 3});  // a killed rebuild's

  EXPECT_EQ(h.Run("5 20 equal 11"), 0);
  EXPECT_EQ(DataNames(h),
            (std::vector<std::string>{"BBS.LOG", "DRAV2.JNL", "NETWORKS.LST", "USERFILE.DAT",
                                      "USERFILE.IDX", "USERFILE.IDX.999999.tmp"}));
  EXPECT_EQ(ReadFileBytes(h.DataFile("USERFILE.IDX.999999.tmp")), (std::vector<uint8_t>{1, 2, 3}));
}

// The board made userfile.idx while we rebuilt: the two would go on with different
// indexes, so the start-up stops and takes back its own.
TEST_F(StartupRebuild, ACaseVariantMadeMeanwhileStopsTheStartUp) {
  ProgramHarness h(WithoutIndex());
  const std::string variant = h.DataFile("userfile.idx");
  fault::Observe([&variant](FileOp op, const std::string& path) {
    if (op == FileOp::kLink && path.find("USERFILE.IDX") != std::string::npos)
      WriteFileBytes(variant, {7, 7});
  });
  EXPECT_EQ(h.Run("1 1 equ x"), 1);
  fault::Clear();
  EXPECT_EQ(h.RowTrimmed(7), "DATA\\USERFILE.IDX matches more than one file. Program aborted.");
  EXPECT_NE(h.RowTrimmed(8).find("userfile.idx"), std::string::npos) << h.RowTrimmed(8);
  EXPECT_EQ(h.RowTrimmed(8).find("stand by"), std::string::npos) << h.RowTrimmed(8);
  EXPECT_EQ(DataNames(h),
            (std::vector<std::string>{"NETWORKS.LST", "USERFILE.DAT", "userfile.idx"}));
  EXPECT_EQ(ReadFileBytes(variant), (std::vector<uint8_t>{7, 7}));

  // The rebuilt index cannot be taken back: the message says where it is.
  ASSERT_TRUE(fs::remove(variant));
  fault::Observe([&variant](FileOp op, const std::string& path) {
    if (op == FileOp::kLink && path.find("USERFILE.IDX") != std::string::npos)
      WriteFileBytes(variant, {7, 7});
  });
  fault::Arm(FileOp::kRemove, "USERFILE.IDX");
  EXPECT_EQ(h.Run("1 1 equ x"), 1);
  fault::Clear();
  const std::string rows = h.Row(8) + h.Row(9) + h.Row(10);
  EXPECT_NE(rows.find("The rebuilt index " + fs::current_path().string() +
                      "/DATA/USERFILE.IDX is left behind."),
            std::string::npos)
      << rows;
  EXPECT_EQ(DataNames(h), (std::vector<std::string>{"NETWORKS.LST", "USERFILE.DAT", "USERFILE.IDX",
                                                    "userfile.idx"}));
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
