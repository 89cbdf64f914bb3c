/*
 * Checks how DOS paths become Linux paths, first as plain text and then against files on disk. The
 * text step turns backslashes into slashes and puts the directory from a DRAV_DRIVE_ variable in
 * place of the drive letter. The disk step matches components ignoring case and reports found,
 * missing or ambiguous, and FileExists also tells readable from unreadable. Environment and
 * current directory belong to the whole process, so the tests undo what they set there.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "base/dospath.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

struct MapCase {
  std::string dos;
  std::string linux_path;
};

TEST(DosPath, MapsSlashesDrivesAndNul) {
  setenv("DRAV_DRIVE_D", "/srv/board", 1);
  // This root ends in a slash and D's does not: E:\X must not get a second slash, while d:DATA
  // must gain one.
  setenv("DRAV_DRIVE_E", "/srv/e/", 1);
  unsetenv("DRAV_DRIVE_C");
  // The NUL case needs its explicit length of 11, since a string made from the bare literal would
  // already end at the NUL and test nothing.
  const MapCase cases[] = {
      {"DATA\\USERFILE.DAT", "DATA/USERFILE.DAT"},
      {"\\USERFILE.IDX", "/USERFILE.IDX"},  // root of the current drive
      {"DATA\\\\BBS.LOG", "DATA//BBS.LOG"},
      {"C:\\BBS\\DATA", "/BBS/DATA"},  // no DRAV_DRIVE_C: the root
      {"c:\\bbs", "/bbs"},
      {"D:\\BBS\\DATA", "/srv/board/BBS/DATA"},
      {"d:DATA", "/srv/board/DATA"},
      {"E:\\X", "/srv/e/X"},
      {std::string("DATA\0JUNK\\X", 11), "DATA"},
      {"1:\\X", "1:/X"},  // not a drive letter
      {"", ""},
  };
  for (const MapCase& c : cases) EXPECT_EQ(MapDosPath(c.dos), c.linux_path) << c.dos;
  unsetenv("DRAV_DRIVE_D");
  unsetenv("DRAV_DRIVE_E");
}

class DosPathDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = fs::current_path();
    dir_ = temp_.path();
    fs::current_path(dir_);
  }
  // Runs before temp_ is destroyed, so the process is never left standing in a removed directory.
  void TearDown() override { fs::current_path(old_); }
  static void Touch(const std::string& path) { std::ofstream(path) << "x"; }
  TempDir temp_;
  fs::path old_;
  fs::path dir_;
};

TEST_F(DosPathDisk, FindsComponentsIgnoringCaseButPrefersTheExactName) {
  fs::create_directories("data");
  Touch("data/userfile.dat");
  Touch("data/Networks.lst");
  Touch("data/NETWORKS.LST");

  ResolvedPath dat = ResolveDosPath("DATA\\USERFILE.DAT");
  EXPECT_EQ(dat.status, ResolvedPath::kFound);
  EXPECT_EQ(dat.path, "data/userfile.dat");
  // Two names match ignoring case, but one matches exactly.
  EXPECT_EQ(ResolveDosPath("DATA\\NETWORKS.LST").path, "data/NETWORKS.LST");

  // The drive's root is absolute, yet the components below it are still matched ignoring case.
  setenv("DRAV_DRIVE_Q", dir_.c_str(), 1);
  ResolvedPath drive = ResolveDosPath("Q:\\Data\\UserFile.Dat");
  EXPECT_EQ(drive.status, ResolvedPath::kFound);
  EXPECT_EQ(drive.path, (dir_ / "data/userfile.dat").string());
  unsetenv("DRAV_DRIVE_Q");
}

TEST_F(DosPathDisk, SeveralCaseMatchesAreAmbiguousAndNamed) {
  fs::create_directories("DATA");
  Touch("DATA/userfile.dat");
  Touch("DATA/UserFile.Dat");
  ResolvedPath r = ResolveDosPath("DATA\\USERFILE.DAT");
  EXPECT_EQ(r.status, ResolvedPath::kAmbiguous);
  ASSERT_EQ(r.matches.size(), 2u);
  EXPECT_NE(r.matches[0], r.matches[1]);
  for (const std::string& m : r.matches) EXPECT_TRUE(fs::exists(m)) << m;
  EXPECT_EQ(FileExists("DATA\\USERFILE.DAT").status, FileLookup::kAmbiguous);

  // A directory on the way counts the same.
  fs::create_directories("data");
  // Neither DATA nor data is spelled exactly Data, so the exact-name preference cannot decide.
  EXPECT_EQ(ResolveDosPath("Data\\X").status, ResolvedPath::kAmbiguous);
}

TEST_F(DosPathDisk, AMissingFileIsNamedAsWrittenInTheDirectoryFound) {
  fs::create_directories("data");
  ResolvedPath r = ResolveDosPath("DATA\\USERFILE.IDX");
  EXPECT_EQ(r.status, ResolvedPath::kMissing);
  EXPECT_EQ(r.path, "data/USERFILE.IDX");
  ResolvedPath deeper = ResolveDosPath("NODIR\\SUB\\BBS.LOG");
  EXPECT_EQ(deeper.status, ResolvedPath::kMissing);
  EXPECT_EQ(deeper.path, "NODIR/SUB/BBS.LOG");
}

TEST_F(DosPathDisk, OnlyARegularReadableFileExists) {
  fs::create_directories("DATA/SUB");
  Touch("DATA/F");
  // Opening a FIFO for reading normally blocks until a writer comes, so a plain open in FileExists
  // would hang here.
  ASSERT_EQ(mkfifo("DATA/PIPE", 0644), 0);
  EXPECT_EQ(FileExists("DATA\\F").status, FileLookup::kReadable);
  EXPECT_EQ(FileExists("DATA\\NONE").status, FileLookup::kMissing);
  EXPECT_EQ(FileExists("DATA\\SUB").status, FileLookup::kUnreadable);
  EXPECT_EQ(FileExists("DATA\\PIPE").status, FileLookup::kUnreadable);  // and does not hang
}

}  // namespace
