// Every way the start-up can stop: one line on row 7 in colour 12, colour 7
// after it, exit status 1, nothing logged and nothing created or changed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "base/files.h"
#include "board/config.h"
#include "tests/support/harness.h"
#include "userdb/records.h"

namespace {

namespace fs = std::filesystem;

// Every entry below dir with its size (0 for what is not a regular file).
std::map<std::string, uintmax_t> Snapshot(const std::string& dir) {
  // The map is ordered by path, so two snapshots compare equal whatever order the directory
  // iterator used. Names and sizes are compared, not contents.
  std::map<std::string, uintmax_t> out;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    out[e.path().string()] = e.is_regular_file() ? e.file_size() : 0;
  return out;
}

// Cuts the file short or extends it with zero bytes, which is how the cases reach both too short
// and too long files.
void Resize(const std::string& path, uintmax_t size) {
  fs::resize_file(path, size);
}

// One way to break a freshly made board, and what the screen must then show. The setup may change
// files or arm a fault in the file seam; an armed open with a skip of 1 lets the first open pass
// and fails the second, the one for writing.
struct FailureCase {
  const char* what;
  std::function<void(ProgramHarness&)> setup;
  std::string message;
  int progress_row;  // the row whose "Checking for ..." stayed, or 0
  std::string progress;
};

TEST(StartupFailures, EachStopsOnRowSevenInRedWithNothingLoggedOrCreated) {
  const std::string dat = "DATA\\USERFILE.DAT";
  const std::string idx = "DATA\\USERFILE.IDX";
  const FailureCase cases[] = {
      {"no SYSPATHS.CFG", [](ProgramHarness& h) { fs::remove(h.dir() + "/SYSPATHS.CFG"); },
       "SYSPATHS.CFG not found. Program aborted.", 2, "Checking for SYSPATHS.CFG"},
      {"no MAIN.CFG", [](ProgramHarness& h) { fs::remove(h.dir() + "/MAIN.CFG"); },
       "MAIN.CFG not found. Program aborted.", 3, "Checking for MAIN.CFG"},
      {"no NETWORKS.LST", [](ProgramHarness& h) { fs::remove(h.DataFile("NETWORKS.LST")); },
       "DATA\\NETWORKS.LST not found. Program aborted.", 4, "Checking for DATA\\NETWORKS.LST"},
      {"no USERFILE.DAT", [](ProgramHarness& h) { fs::remove(h.DataFile("USERFILE.DAT")); },
       dat + " not found. Program aborted.", 6, "Checking for " + dat},
      {"neither database file",
       [](ProgramHarness& h) {
         // With both files gone the stop comes while row 5 still shows the index check, yet the
         // message names USERFILE.DAT. With just the user file gone the progress reaches row 6.
         fs::remove(h.DataFile("USERFILE.DAT"));
         fs::remove(h.DataFile("USERFILE.IDX"));
       },
       dat + " not found. Program aborted.", 5, "Checking for " + idx},
      {"a blank datapath is the root of the drive",
       [](ProgramHarness& h) {
         // The 360 blanks are enough not to be refused as a short file. The datapath then trims to
         // nothing, so joining a name to it gives \NETWORKS.LST.
         WriteFileBytes(h.dir() + "/SYSPATHS.CFG", std::vector<uint8_t>(360, ' '));
       },
       "\\NETWORKS.LST not found. Program aborted.", 4, "Checking for \\NETWORKS.LST"},
      {"short SYSPATHS.CFG", [](ProgramHarness& h) { Resize(h.dir() + "/SYSPATHS.CFG", 119); },
       "SYSPATHS.CFG is too short. Program aborted.", 0, ""},
      {"short MAIN.CFG", [](ProgramHarness& h) { Resize(h.dir() + "/MAIN.CFG", 301); },
       "MAIN.CFG is too short. Program aborted.", 0, ""},
      {"the size of MAIN.CFG cannot be read: not taken for a short file",
       [](ProgramHarness&) { fault::Arm(FileOp::kLength, "MAIN.CFG"); },
       "MAIN.CFG cannot be read. Program aborted.", 0, ""},
      {"SYSPATHS.CFG is a directory",
       [](ProgramHarness& h) {
         fs::remove(h.dir() + "/SYSPATHS.CFG");
         fs::create_directory(h.dir() + "/SYSPATHS.CFG");
       },
       "SYSPATHS.CFG cannot be read. Program aborted.", 2, "Checking for SYSPATHS.CFG"},
      {"the index is a FIFO: never rebuilt over",
       [](ProgramHarness& h) {
         fs::remove(h.DataFile("USERFILE.IDX"));
         // A plain open of a FIFO for reading blocks until a writer comes, so the run has to
         // refuse it without waiting. A failed ASSERT here leaves just this lambda, not the test.
         ASSERT_EQ(mkfifo(h.DataFile("USERFILE.IDX").c_str(), 0644), 0);
       },
       idx + " cannot be read. Program aborted.", 5, "Checking for " + idx},
      {"more than 32767 records",
       [](ProgramHarness& h) { Resize(h.DataFile("USERFILE.DAT"), 32767 * 1048 + 524); },
       dat + " holds more than 32767 records. Program aborted.", 0, ""},
      {"two user files that differ only in case",
       [](ProgramHarness& h) {
         // The rename comes first and the copy is made from the new name, which leaves two files
         // and neither spelled exactly USERFILE.DAT. This needs a file system that tells case
         // apart.
         fs::rename(h.DataFile("USERFILE.DAT"), h.DataFile("userfile.dat"));
         fs::copy_file(h.DataFile("userfile.dat"), h.DataFile("UserFile.Dat"));
       },
       dat + " matches more than one file. Program aborted.", 6, "Checking for " + dat},
      {"index not writable", [](ProgramHarness&) { fault::Arm(FileOp::kOpen, "USERFILE.IDX", 1); },
       idx + " cannot be opened for writing. Program aborted.", 0, ""},
      {"user file not writable",
       [](ProgramHarness&) { fault::Arm(FileOp::kOpen, "USERFILE.DAT", 1); },
       dat + " cannot be opened for writing. Program aborted.", 0, ""},
  };
  for (const FailureCase& c : cases) {
    // Each failure is met by a one-line change and by the empty command line that opens the
    // editor. No keys are typed for the editor, so the run must end before it needs one.
    for (const char* commandline : {"1 1 equ x", ""}) {
      ProgramHarness h;
      c.setup(h);
      // Taken after the setup, whose own changes must not count. It goes through std::filesystem
      // rather than the file seam, so it does not use up an armed fault.
      const auto before = Snapshot(h.dir());
      EXPECT_EQ(h.Run(commandline), 1) << c.what;
      // Disarmed before the checks, so that a rule the run did not reach cannot fire in a later
      // harness.
      fault::Clear();
      EXPECT_EQ(h.RowTrimmed(7), c.message) << c.what;
      // Columns count from 1. Attribute 0x0C is colour 12 on background 0, and ASSERT stops at the
      // first wrong cell instead of reporting the whole row.
      for (int col = 1; col <= static_cast<int>(c.message.size()); ++col) {
        ASSERT_EQ(h.At(7, col).attr, 0x0C) << c.what << " col " << col;
      }
      if (c.progress_row != 0) {
        EXPECT_EQ(h.RowTrimmed(c.progress_row), c.progress) << c.what;
      }
      EXPECT_EQ(h.console().Fg(), 7) << c.what;
      EXPECT_EQ(h.console().Bg(), 0) << c.what;
      EXPECT_EQ(Snapshot(h.dir()), before) << c.what;  // no log, no index, nothing else
      // The index must not be left open either, even when the stop comes at opening the user file
      // for writing.
      EXPECT_FALSE(h.state().db.idx.IsOpen()) << c.what;
    }
  }
}

// Under the line the start-up always showed: the Linux path it looked for and how
// the drive maps; a data directory that is not there is said to be missing.
TEST(StartupFailures, AMissingFileSaysWhereItWasLookedFor) {
  const struct {
    const char* what;
    std::string datapath;
    const char* drive;  // DRAV_DRIVE_C, or null for unset
    bool remove_data;
    std::string row7, row8;
  } cases[] = {
      {"a relative data directory", "DATA", nullptr, false,
       "DATA\\NETWORKS.LST not found. Program aborted.",
       "(looked for DATA/NETWORKS.LST in the current directory)"},
      {"a data directory that is not there", "DATA", nullptr, true,
       "Data directory DATA not found. Program aborted.",
       "(looked for DATA in the current directory)"},
      {"a drive that is not mapped", "C:\\DRAV2-NO-SUCH-BOARD", nullptr, false,
       "Data directory C:\\DRAV2-NO-SUCH-BOARD not found. Program aborted.",
       "(looked for /DRAV2-NO-SUCH-BOARD; DRAV_DRIVE_C is not set, so C: is /)"},
      {"a mapped drive", "C:\\DATA", "", false,
       "C:\\DATA\\NETWORKS.LST not found. Program aborted.",
       "(looked for {dir}/DATA/NETWORKS.LST; C: is {dir}, from DRAV_DRIVE_C)"},
  };
  for (const auto& c : cases) {
    ProgramHarness h;
    const std::string dir = h.dir();
    std::vector<uint8_t> syspaths = ReadFileBytes(dir + "/SYSPATHS.CFG");
    SetText(syspaths, cfg::datapath, c.datapath);
    WriteFileBytes(dir + "/SYSPATHS.CFG", syspaths);
    // The table's drive is tested for null alone. The value set is the harness's directory, which
    // does not exist yet when the table is built.
    if (c.drive) {
      ASSERT_EQ(setenv("DRAV_DRIVE_C", dir.c_str(), 1), 0);
      fs::create_directory(dir + "/DATA");
    } else {
      // Row 8 says that the variable is not set, so an inherited value has to go.
      ASSERT_EQ(unsetenv("DRAV_DRIVE_C"), 0);
    }
    if (c.remove_data) fs::remove_all(dir + "/DATA");
    // Does nothing when the whole directory was just removed, since fs::remove returns false for a
    // missing path. Otherwise the directory remains and the message must name the file.
    fs::remove(h.DataFile("NETWORKS.LST"));
    EXPECT_EQ(h.Run("1 1 equ x"), 1) << c.what;
    unsetenv("DRAV_DRIVE_C");
    std::string row8 = c.row8;
    // Puts the real directory in for every {dir}; the mapped drive's row holds two.
    for (size_t at; (at = row8.find("{dir}")) != std::string::npos;) row8.replace(at, 5, dir);
    EXPECT_EQ(h.RowTrimmed(7), c.row7) << c.what;
    // The note can run past column 80 onto row 9, depending on how long the temporary path is, so
    // both rows are joined.
    EXPECT_EQ(h.RowTrimmed(8) + h.RowTrimmed(9), row8) << c.what;
    EXPECT_TRUE(h.LogLines().empty()) << c.what;
  }
}

TEST(StartupFailures, AmbiguousNamesAreListedUnderTheMessage) {
  ProgramHarness h;
  // The copy must come before the rename, which takes its source away. The two checks below leave
  // open which name is listed first.
  fs::copy_file(h.DataFile("NETWORKS.LST"), h.DataFile("networks.lst"));
  fs::rename(h.DataFile("NETWORKS.LST"), h.DataFile("Networks.Lst"));
  EXPECT_EQ(h.Run("1 1 equ x"), 1);
  EXPECT_NE(h.Row(8).find("networks.lst"), std::string::npos) << h.Row(8);
  EXPECT_NE(h.Row(8).find("Networks.Lst"), std::string::npos) << h.Row(8);
}

TEST(StartupFailures, TheLargestUsableUserFileStillOpens) {
  // A record is 1048 bytes and the length is rounded to the nearest record. A tail of 523 bytes,
  // less than half, still counts as 32767, while the 524 bytes in the table above make 32768 and
  // are refused.
  for (uintmax_t length : {uintmax_t{32767} * 1048, uintmax_t{32767} * 1048 + 523}) {
    ProgramHarness h;
    Resize(h.DataFile("USERFILE.DAT"), length);
    h.Run("1 1 equ x");
    EXPECT_EQ(h.state().browse.count, 32767) << length;
    // A stopped start-up logs nothing, so two lines show that this run got past it.
    EXPECT_EQ(h.LogLines().size(), 2u) << length;
  }
}

}  // namespace
