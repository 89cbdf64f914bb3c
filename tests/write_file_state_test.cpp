// Changes to files that are no longer as the program opened them: cut short under
// it, ending in a partial record, moved away or replaced, or held to a file-size
// limit. Whole program; nothing is written past the end, nothing claimed.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/files.h"
#include "tests/support/child.h"
#include "tests/support/file_image.h"
#include "tests/support/harness.h"
#include "tests/support/store_paths.h"

namespace {

std::vector<uint8_t> Prefix(const std::vector<uint8_t>& bytes, size_t size) {
  return {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size)};
}

// Calls `act` once, at the first call `op` of the seam on `file` once the script
// is down to `left` keys (before that call reaches the file).
void OnceAt(ProgramHarness& h, size_t left, FileOp op, const std::string& file,
            const std::function<void()>& act) {
  fault::Observe(
      [&h, left, op, file, act, done = false](FileOp seen, const std::string& path) mutable {
        if (done || seen != op || h.keys().Left() > left || path.find(file) == std::string::npos)
          return;
        done = true;
        act();
      });
}

// Runs the program on its keys, which end it with status 1; row 25 as it stood
// at the first wait for a key with each number of keys left.
std::map<size_t, std::string> RunKeepingRow25(ProgramHarness& h) {
  std::map<size_t, std::string> rows;
  h.keys().on_wait = [&](size_t left) {
    if (!rows.contains(left)) rows[left] = h.RowTrimmed(25);
  };
  EXPECT_EQ(h.Run(""), 1);
  fault::Clear();
  h.keys().on_wait = nullptr;
  return rows;
}

TEST(FileState, AChangeToARecordCutFromTheFileWritesNothing) {
  ProgramHarness h;
  const std::vector<uint8_t> dat = h.Dat();
  const std::vector<uint8_t> idx = h.Idx();
  // Record 5 on screen; the board cuts the file to 3 records before E writes.
  h.keys().Type(
      "G5\rE20\r\x19"
      "99\r"
      " Dy"
      " Q");
  OnceAt(h, 5, FileOp::kRead, "USERFILE.DAT",
         [&] { ASSERT_EQ(truncate(h.DataFile("USERFILE.DAT").c_str(), 3 * kUserRecordSize), 0); });
  std::map<size_t, std::string> rows = RunKeepingRow25(h);

  const std::string message = "Record 5 is past the end of USERFILE.DAT. Press any key to resume.";
  EXPECT_EQ(rows[5], message) << "after E";
  EXPECT_EQ(rows[2], message) << "after D";
  EXPECT_TRUE(h.Dat() == Prefix(dat, 3 * kUserRecordSize)) << "nothing past the end";
  EXPECT_TRUE(h.Idx() == idx);
}

class FileStateOnPaths : public testing::TestWithParam<StorePath> {};
INSTANTIATE_STORE_PATHS(FileStateOnPaths);

TEST_P(FileStateOnPaths, BatchRefusesAPartialRecordAndAllLeavesIt) {
  BbsOptions options;
  options.users = 5;
  const size_t length = 4 * kUserRecordSize + 600;  // counts 5 records
  {
    ProgramHarness h(options);
    ASSERT_EQ(truncate(h.DataFile("USERFILE.DAT").c_str(), static_cast<off_t>(length)), 0);
    const std::vector<uint8_t> dat = h.Dat();
    const std::vector<uint8_t> idx = h.Idx();
    EXPECT_EQ(h.Run("5 20 EQU 1"), 1);
    EXPECT_EQ(h.RowTrimmed(10), "Record 5 is past the end of USERFILE.DAT.");
    EXPECT_EQ(h.At(10, 1).fg(), 12);
    EXPECT_TRUE(h.Dat() == dat);
    EXPECT_TRUE(h.Idx() == idx);
  }
  ProgramHarness h(options);
  ASSERT_EQ(truncate(h.DataFile("USERFILE.DAT").c_str(), static_cast<off_t>(length)), 0);
  const std::vector<uint8_t> dat = h.Dat();
  int live = 0;
  for (int n = 1; n <= 4; ++n) live += IsGeneratedDeleted(n, options.seed) ? 0 : 1;
  UseStorePath(GetParam());
  EXPECT_EQ(h.Run("ALL 20 EQU 1"), 0);
  EXPECT_EQ(h.RowTrimmed(10), std::to_string(live) + " records changed, " +
                                  std::to_string(4 - live) + " deleted records skipped.");
  const std::vector<uint8_t> after = h.Dat();
  ASSERT_EQ(after.size(), length);
  EXPECT_TRUE(std::equal(after.begin() + 4 * kUserRecordSize, after.end(),
                         dat.begin() + 4 * kUserRecordSize))
      << "the partial record, byte for byte";
  for (int n = 1; n <= 4; ++n)
    EXPECT_EQ(GetInt(h.User(n), um::security) == 1, !IsGeneratedDeleted(n, options.seed)) << n;
}

// An index of 3 entries beside 5 records (outside damage). A change that writes entry 5
// or 6 writes it whole and every entry between as the rebuild makes them, never zeros;
// when the change fails, the index is its old length again.
TEST(FileState, AChangePastTheEndOfAShortIndexWritesTheEntriesAsTheRebuildWould) {
  const std::string marker = std::string(kDeletedMarker) + std::string(25, ' ');
  struct Case {
    const char* what;
    const char* commandline;
    const char* keys;
    int last;  // the entry the change writes
    std::function<void(int n, IndexRecord&)> changed;
  };
  const Case cases[] = {
      {"a new name in batch", "5 1 EQU NEWNAME", "", 5, [](int, IndexRecord&) {}},
      {"D", "", "G5\rDy Q", 5,
       [&](int n, IndexRecord& e) {
         if (n == 5) SetText(e.bytes, im::handle, marker);
       }},
      {"A", "", "Ay Q", 6,
       [&](int n, IndexRecord& e) {
         if (n == 6) SetText(e.bytes, im::handle, marker);
       }},
  };
  BbsOptions options;
  options.users = 5;
  for (const Case& c : cases) {
    for (const bool fails : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (fails ? ", the record's write failing" : ""));
      ProgramHarness h(options);
      ASSERT_EQ(truncate(h.DataFile("USERFILE.IDX").c_str(), 3 * kIndexRecordSize), 0);
      const std::vector<uint8_t> dat = h.Dat(), idx = h.Idx();
      if (fails) fault::Arm(FileOp::kWrite, "USERFILE.DAT");
      h.keys().Type(c.keys);
      EXPECT_EQ(h.Run(c.commandline), fails ? 1 : 0);
      fault::Clear();
      if (fails) {
        EXPECT_TRUE(h.Idx() == idx) << "cut back to its length before the change";
        EXPECT_TRUE(h.Dat() == dat);
        continue;
      }
      ASSERT_EQ(h.IdxSize(), static_cast<size_t>(c.last) * kIndexRecordSize);
      EXPECT_TRUE(std::equal(idx.begin(), idx.end(), h.Idx().begin()));
      for (int n = 4; n <= c.last; ++n) {
        const UserRecord user = h.User(n);
        IndexRecord want;
        SetText(want.bytes, im::name, GetText(user, um::name));
        SetText(want.bytes, im::handle, GetText(user, um::handle));
        SetInt(want.bytes, im::recno, n);
        c.changed(n, want);
        EXPECT_EQ(h.Entry(n), want) << "entry " << n;
      }
    }
  }
}

TEST_P(FileStateOnPaths, AllStopsAtARecordCutFromTheFileUnderIt) {
  BbsOptions options;
  options.users = 150;
  ProgramHarness h(options);
  const std::vector<uint8_t> dat = h.Dat();
  // The second stretch's read finds only records up to 100.
  int reads = 0;
  fault::Observe([&](FileOp op, const std::string& path) {
    if (op == FileOp::kRead && path.find("USERFILE.DAT") != std::string::npos && ++reads == 2) {
      ASSERT_EQ(truncate(h.DataFile("USERFILE.DAT").c_str(), 100 * kUserRecordSize), 0);
    }
  });
  UseStorePath(GetParam());
  EXPECT_EQ(h.Run("ALL 24 PLUS 1"), 1);
  fault::Clear();
  int live = 0;
  for (int n = 1; n <= 100; ++n) live += IsGeneratedDeleted(n, options.seed) ? 0 : 1;
  EXPECT_EQ(h.RowTrimmed(10), "Record 101 is past the end of USERFILE.DAT; " +
                                  std::to_string(live) + " records were written before it.");
  ASSERT_EQ(h.DatSize(), 100u * kUserRecordSize) << "nothing written past the end";
  for (int n = 1; n <= 100; ++n) {
    UserRecord want;
    std::copy_n(dat.begin() + (n - 1) * kUserRecordSize, kUserRecordSize, want.bytes.begin());
    if (!IsGeneratedDeleted(n, options.seed))
      SetInt(want.bytes, um::calls, GetInt(want, um::calls) + 1);
    EXPECT_TRUE(h.User(n) == want) << n;
  }
}

int LiveUpTo(int last, uint32_t seed) {
  int live = 0;
  for (int n = 1; n <= last; ++n) live += IsGeneratedDeleted(n, seed) ? 0 : 1;
  return live;
}

// The board cuts the user file after ALL has read a stretch: each pwrite reads the
// file's length right before it, and a store past the end is refused by the kernel, so
// nothing lands past the new end, and the message counts only the records still in
// the file.
TEST_P(FileStateOnPaths, AllWritesNothingPastAFileCutAfterItsStretchWasRead) {
  BbsOptions options;
  options.users = 150;
  constexpr int kFrom = 70;  // the cut comes after the first write at or after it, in stretch 2
  for (const int cut_to : {0 /* the record just written */, 50}) {
    SCOPED_TRACE(cut_to);
    ProgramHarness h(options);
    const std::vector<uint8_t> dat = h.Dat();
    int cut_after = 0;
    fault::ObserveWrites([&](const std::string& path, int64_t offset, int64_t) {
      if (cut_after != 0 || path.find("USERFILE.DAT") == std::string::npos ||
          offset < (kFrom - 1) * kUserRecordSize)
        return;
      cut_after = static_cast<int>(offset / kUserRecordSize) + 1;
      const int keep = cut_to != 0 ? cut_to : cut_after;
      ASSERT_EQ(truncate(h.DataFile("USERFILE.DAT").c_str(), keep * kUserRecordSize), 0);
    });
    UseStorePath(GetParam());
    EXPECT_EQ(h.Run("ALL 24 PLUS 1"), 1);
    fault::Clear();
    ASSERT_GE(cut_after, kFrom);
    const int keep = cut_to != 0 ? cut_to : cut_after;
    int next = keep + 1;  // the first user the run changed that the file no longer holds
    while (IsGeneratedDeleted(next, options.seed)) ++next;
    EXPECT_EQ(h.RowTrimmed(10) + h.RowTrimmed(11),
              "Record " + std::to_string(next) + " is past the end of USERFILE.DAT; " +
                  std::to_string(LiveUpTo(keep, options.seed)) +
                  " records were written before it.");
    const std::vector<uint8_t> after = h.Dat();
    ASSERT_EQ(after.size(), static_cast<size_t>(keep) * kUserRecordSize)
        << "nothing written past the end";
    for (int n = 1; n <= keep; ++n) {
      UserRecord want = RecordOf<UserRecord>(dat, n);
      if (!IsGeneratedDeleted(n, options.seed))
        SetInt(want.bytes, um::calls, GetInt(want, um::calls) + 1);
      EXPECT_TRUE(RecordOf<UserRecord>(after, n) == want) << n;
    }
  }
}

TEST(FileState, AChangeWritesNoRecordPastAFileCutAfterItsEntryWasWritten) {
  ProgramHarness h;
  const std::vector<uint8_t> dat = h.Dat();
  const std::vector<uint8_t> idx = h.Idx();
  bool cut = false;
  fault::ObserveWrites([&](const std::string& path, int64_t, int64_t size) {
    if (cut || size < 0 || path.find("USERFILE.IDX") == std::string::npos) return;
    cut = true;
    ASSERT_EQ(truncate(h.DataFile("USERFILE.DAT").c_str(), 3 * kUserRecordSize), 0);
  });
  EXPECT_EQ(h.Run("5 1 EQU NEWNAME"), 1);
  fault::Clear();
  EXPECT_EQ(h.RowTrimmed(10), "Record 5 is past the end of USERFILE.DAT.");
  EXPECT_TRUE(h.Dat() == Prefix(dat, 3 * kUserRecordSize)) << "nothing past the end";
  EXPECT_TRUE(h.Idx() == idx) << "the entry is put back";
}

TEST(FileState, AFileNoLongerAtItsNameIsAFailureNeverASilentSuccess) {
  struct Case {
    const char* what;
    std::function<void(ProgramHarness&)> move;
    std::string name;  // the file the message names
    std::string dir;   // where the files are afterwards
  };
  const Case cases[] = {
      {"the data directory renamed away",
       [](ProgramHarness& h) {
         std::filesystem::rename(h.dir() + "/DATA", h.dir() + "/DATA.gone");
       },
       "USERFILE.IDX", "DATA.gone"},
      {"a fresh user file renamed into place",
       [](ProgramHarness& h) {
         std::filesystem::copy_file(h.DataFile("USERFILE.DAT"), h.DataFile("NEW.DAT"));
         std::filesystem::rename(h.DataFile("NEW.DAT"), h.DataFile("USERFILE.DAT"));
       },
       "USERFILE.DAT", "DATA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProgramHarness h;
    const std::vector<uint8_t> dat = h.Dat();
    const std::vector<uint8_t> idx = h.Idx();
    h.keys().Type("Dy Q");
    // While record 1 is read for the screen, before any key.
    OnceAt(h, 4, FileOp::kRead, "USERFILE.DAT", [&] { c.move(h); });
    std::map<size_t, std::string> rows = RunKeepingRow25(h);
    EXPECT_EQ(rows[2], c.name + " is no longer the file that was opened. Press any key to resume.");
    const std::string dir = h.dir() + "/" + c.dir + "/";
    EXPECT_TRUE(ReadFileBytes(dir + "USERFILE.DAT") == dat);
    EXPECT_TRUE(ReadFileBytes(dir + "USERFILE.IDX") == idx);
  }

  // Batch: the directory goes between start-up and the change.
  ProgramHarness h;
  const std::vector<uint8_t> dat = h.Dat();
  OnceAt(h, 0, FileOp::kOpen, "BBS.LOG",
         [&] { std::filesystem::rename(h.dir() + "/DATA", h.dir() + "/DATA.gone"); });
  EXPECT_EQ(h.Run("5 20 EQU 1"), 1);
  fault::Clear();
  EXPECT_EQ(h.RowTrimmed(10), "USERFILE.IDX is no longer the file that was opened.");
  EXPECT_TRUE(ReadFileBytes(h.dir() + "/DATA.gone/USERFILE.DAT") == dat);
}

// The program in a child under a real file-size limit: how it ended, and row 25
// at the first wait for a key with `left` keys left (for batch, row 7).
struct LimitedRun {
  bool exited = false;  // false when a signal (SIGXFSZ) ended it
  int status = -1;
  std::string row;
};

LimitedRun RunUnderLimit(ProgramHarness& h, std::string_view commandline, rlim_t limit,
                         size_t left) {
  ChildRun child;
  RunInChild(
      [&](int out) {
        const rlimit fsize{limit, limit};
        setrlimit(RLIMIT_FSIZE, &fsize);
        std::string row;
        h.keys().on_wait = [&](size_t now) {
          if (row.empty() && now == left) row = h.RowTrimmed(25);
        };
        int status = 99;
        try {
          status = h.Run(commandline);
        } catch (const KeysExhausted&) {
        }
        if (!commandline.empty()) row = h.RowTrimmed(7);
        ssize_t ignored = write(out, row.data(), row.size());
        (void)ignored;
        _exit(status);
      },
      &child);
  LimitedRun run;
  run.row = child.out;
  run.exited = WIFEXITED(child.status);
  if (run.exited) run.status = WEXITSTATUS(child.status);
  return run;
}

TEST(FileState, AFileSizeLimitIsAnOrdinaryWriteFailure) {
  {
    SCOPED_TRACE("append: the record would pass the limit");
    ProgramHarness h;
    const std::vector<uint8_t> dat = h.Dat();
    const std::vector<uint8_t> idx = h.Idx();
    h.keys().Type("Ay Q");
    const LimitedRun run = RunUnderLimit(h, "", dat.size(), 2);
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.row, "Write to USERFILE.DAT failed at record 41. Press any key to resume.");
    EXPECT_TRUE(h.Dat() == dat);
    EXPECT_TRUE(h.Idx() == idx) << "the index is cut back";
  }
  {
    SCOPED_TRACE("edit: the new name stops 20 bytes in");
    ProgramHarness h;
    const std::vector<uint8_t> dat = h.Dat();
    const std::vector<uint8_t> idx = h.Idx();
    h.keys().Type("BE1\r\x19ZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZ\r Q");
    const LimitedRun run = RunUnderLimit(h, "", 39 * kUserRecordSize + 60, 2);
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.row, "Write to USERFILE.DAT failed at record 40. Press any key to resume.");
    EXPECT_TRUE(h.Dat() == dat) << "the part that was written is put back";
    EXPECT_TRUE(h.Idx() == idx) << "and so is the entry";
  }
  {
    SCOPED_TRACE("rebuild: the new index would pass the limit");
    BbsOptions options;
    options.write_index = false;
    ProgramHarness h(options);
    const std::vector<uint8_t> dat = h.Dat();
    const LimitedRun run = RunUnderLimit(h, "5 20 EQU 1", 1000, 0);
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.row, "DATA\\USERFILE.IDX could not be rebuilt. Program aborted.");
    EXPECT_TRUE(h.Dat() == dat);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(h.DataFile("")))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"NETWORKS.LST", "USERFILE.DAT"}))
        << "no index and no temporary file";
  }
}

}  // namespace
