// -C DIR and --board=DIR: every mode runs as if started in DIR, and a DIR that
// is no board's main directory is refused before anything is read or made.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/harness.h"
#include "tests/support/temp_dir.h"
#include "userdb/records.h"

namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

// The harness's board, run from a directory beside it.
class BoardDir : public ::testing::Test {
 protected:
  // GoogleTest constructs the members before this runs, so the board exists and the working
  // directory is outside it when a test body starts.
  void SetUp() override { ASSERT_EQ(chdir(elsewhere.path().c_str()), 0); }

  ProgramHarness h;
  TempDir elsewhere;
};

TEST_F(BoardDir, EveryModeRunsInTheBoardsDirectory) {
  ASSERT_EQ(chdir(h.dir().c_str()), 0);
  ASSERT_EQ(h.RunArgs({"--list", "--fields=1"}), 0);
  // This listing, made inside the board, is the reference that the -C run from elsewhere must
  // match byte for byte.
  const std::string listed = h.Out();
  ASSERT_EQ(chdir(elsewhere.path().c_str()), 0);

  EXPECT_EQ(h.RunArgs({"-C", h.dir(), "--list", "--fields=1"}), 0);
  EXPECT_EQ(h.Out(), listed);
  EXPECT_EQ(h.Err(), "");
  // Relative to where the run starts, as git -C takes it.
  ASSERT_EQ(chdir(fs::path(h.dir()).parent_path().c_str()), 0);
  // The option gets just the last component of the path, which resolves because the working
  // directory is now the board's parent. Status 3 shows that --check ran, since a refused
  // directory gives 1.
  EXPECT_EQ(h.RunArgs({"--board=" + fs::path(h.dir()).filename().string(), "--check"}), 3)
      << h.Err();
  EXPECT_EQ(h.RunArgs({"-C", h.dir(), "--stats"}), 0);
  EXPECT_EQ(h.Out().substr(0, 7), "Users: ");

  ASSERT_EQ(chdir(elsewhere.path().c_str()), 0);
  const size_t log_lines = h.LogLines().size();
  // The -- ends the options, and what follows is a plain request: field 20 of record 5,
  // um::security, becomes 33.
  EXPECT_EQ(h.RunArgs({"-C", h.dir(), "--", "5", "20", "EQU", "33"}), 0);
  EXPECT_EQ(GetInt(h.User(5), um::security), 33);
  EXPECT_EQ(h.LogLines().size(), log_lines + 2) << "the board's own log has the run";
  EXPECT_TRUE(fs::is_empty(elsewhere.path())) << "nothing made where the run started";
}

TEST_F(BoardDir, ADirectoryThatIsNoBoardIsRefused) {
  TempDir empty;
  // The directory errors stand alone, while misused options add the --help hint. Naming the same
  // board twice is still refused, and the escape byte 0x1b in a name comes back as a dot, so the
  // terminal does not act on it.
  const struct {
    Args args;
    std::string err;
  } cases[] = {
      {{"-C", empty.path(), "--list"}, "drav2: " + empty.path() + " holds no SYSPATHS.CFG.\n"},
      {{"--board=" + empty.path(), "5", "20", "EQU", "1"},
       "drav2: " + empty.path() + " holds no SYSPATHS.CFG.\n"},
      {{"-C", empty.path()}, "drav2: " + empty.path() + " holds no SYSPATHS.CFG.\n"},
      {{"-C", empty.path() + "/none", "--check"},
       "drav2: cannot enter " + empty.path() + "/none: No such file or directory.\n"},
      {{"-C", "a\x1b[2J"}, "drav2: cannot enter a.[2J: No such file or directory.\n"},
      {{"-C", h.dir(), "--board=" + h.dir(), "--list"},
       "drav2: --board is given twice.\nTry 'drav2 --help'.\n"},
      {{"--list", "-C"}, "drav2: option -C needs a value: -C DIR\nTry 'drav2 --help'.\n"},
      {{"--board", h.dir()},
       "drav2: option --board needs a value: --board=DIR\nTry 'drav2 --help'.\n"},
  };
  const std::vector<std::string> log = h.LogLines();
  for (const auto& c : cases) {
    const std::string name = ::testing::PrintToString(c.args);
    // Starting each case from the same place keeps a directory entered by one run from deciding
    // the next.
    ASSERT_EQ(chdir(elsewhere.path().c_str()), 0);
    EXPECT_EQ(h.RunArgs(c.args), 1) << name;
    EXPECT_EQ(h.Err(), c.err) << name;
    EXPECT_EQ(h.Out(), "") << name;
    EXPECT_EQ(h.RowTrimmed(1), "") << name << ": the banner was shown";
  }
  EXPECT_TRUE(fs::is_empty(empty.path()));
  EXPECT_TRUE(fs::is_empty(elsewhere.path()));
  EXPECT_EQ(h.LogLines(), log);
}

}  // namespace
