// --dosbox and DRAV_DOSBOX through the whole program: a board whose SYSPATHS.CFG
// names a DOS drive is found through the emulator's mounts, DRAV_DRIVE_X still
// wins, and a configuration that does not read stops the run before anything else.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "board/config.h"
#include "tests/support/harness.h"
#include "userdb/records.h"

namespace {

namespace fs = std::filesystem;

class DosboxProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both variables decide where C: leads, so values inherited from the shell would change what
    // these tests see.
    unsetenv("DRAV_DOSBOX");
    unsetenv("DRAV_DRIVE_C");
    std::vector<uint8_t> syspaths = ReadFileBytes(h.dir() + "/SYSPATHS.CFG");
    // Just the datapath is overwritten in the bytes read back; the rest of SYSPATHS.CFG stays as
    // the harness made it.
    SetText(syspaths, cfg::datapath, "C:\\DATA");
    ASSERT_TRUE(WriteFileBytes(h.dir() + "/SYSPATHS.CFG", syspaths));
    // The configuration lies one level below the board, so its mount of ".." makes C: the board's
    // directory and C:\DATA its DATA directory.
    fs::create_directory(h.dir() + "/emu");
    // The folder's parent, as DOSBox takes a relative path: from the file's folder.
    Config("[sdl]\nfullscreen=false\n\n[autoexec]\n# the board\nmount c \"..\" -t dir\nC:\n");
    log = h.LogLines();
  }
  // The environment outlives a test, and this runs even after a failed ASSERT has left the body
  // early.
  void TearDown() override {
    unsetenv("DRAV_DOSBOX");
    unsetenv("DRAV_DRIVE_C");
  }
  void Config(const std::string& text) {
    // Truncation lets a test replace the text written by SetUp. The temporary stream closes at the
    // end of the statement, so the file is complete before a run reads it.
    std::ofstream(h.dir() + "/emu/dosbox.conf", std::ios::binary | std::ios::trunc) << text;
  }

  ProgramHarness h;
  std::vector<std::string> log;
};

TEST_F(DosboxProgram, TheMountsMapTheBoardsDrive) {
  EXPECT_EQ(h.RunArgs({"--list", "--fields=1"}), 1) << "without the mounts C: is /";
  EXPECT_NE(h.Err().find("C:\\DATA"), std::string::npos) << h.Err();

  EXPECT_EQ(h.RunArgs({"--dosbox=emu/dosbox.conf", "--list", "--fields=1"}), 0) << h.Err();
  EXPECT_EQ(h.Out().substr(0, h.Out().find('\n')), "Record\tStatus\tName");
  // The variable stays set from here on, so the runs below need no --dosbox option.
  setenv("DRAV_DOSBOX", "emu/dosbox.conf", 1);
  EXPECT_EQ(h.RunArgs({"--check"}), 3) << h.Err();

  const std::vector<uint8_t> config = ReadFileBytes(h.dir() + "/emu/dosbox.conf");
  EXPECT_EQ(h.RunArgs({"5", "20", "EQU", "33"}), 0);
  EXPECT_EQ(GetInt(h.User(5), um::security), 33);
  // The log was read in SetUp, so this sum also shows that the listings and the check added
  // nothing and the change added two lines.
  EXPECT_EQ(h.LogLines().size(), log.size() + 2);
  EXPECT_TRUE(ReadFileBytes(h.dir() + "/emu/dosbox.conf") == config) << "the file was written";

  // An explicit DRAV_DRIVE_C wins over the mount.
  setenv("DRAV_DRIVE_C", "/nonexistent", 1);
  EXPECT_EQ(h.RunArgs({"--list"}), 1);
  EXPECT_NE(h.Err().find("C: is /nonexistent, from DRAV_DRIVE_C"), std::string::npos) << h.Err();
}

TEST_F(DosboxProgram, AConfigurationThatDoesNotReadStopsTheRun) {
  const std::vector<uint8_t> dat = h.Dat();
  Config("[autoexec]\nmount c \"..\n");
  const std::string line = "drav2: emu/dosbox.conf, line 2: cannot read the mount: mount c \"..\n";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--dosbox=emu/dosbox.conf", "5", "20", "EQU", "33"},
        {"--dosbox=emu/dosbox.conf", "--list"}}) {
    EXPECT_EQ(h.RunArgs(args), 1);
    EXPECT_EQ(h.Err(), line);
    EXPECT_EQ(h.Out(), "");
    EXPECT_EQ(h.RowTrimmed(1), "") << "the banner was shown";
  }
  EXPECT_EQ(h.RunArgs({"--dosbox=emu/none.conf", "--list"}), 1);
  EXPECT_EQ(h.Err(), "drav2: cannot read emu/none.conf: No such file or directory.\n");
  EXPECT_TRUE(h.Dat() == dat);
  EXPECT_EQ(h.LogLines(), log);
  EXPECT_FALSE(fs::exists(h.dir() + "/emu/none.conf"));
}

}  // namespace
