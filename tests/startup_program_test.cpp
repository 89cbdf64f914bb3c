// The whole program from its command line to the end of start-up: the banner,
// the progress rows, the "?" path, the command-line forms, the log lines.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "base/clock.h"
#include "board/log.h"
#include "startup/program.h"
#include "tests/support/harness.h"

namespace {

namespace fs = std::filesystem;

// 12-31-1999 23:05:09 in UTC.
constexpr std::time_t kFixedTime = 946681509;
// The tail of a log start line, which is kFixedTime written out in UTC; it matches only while the
// fixture's clock and time zone are in force.
const std::string kStamp = " on 12-31-1999 at 23:05:09";

// Pins the clock and the time zone so that log lines can be compared as whole strings. TearDown
// runs even when a fatal assertion ends a test early, so the fixed time is not carried into the
// next one.
class StartupProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC0", 1);
    // The C library takes up the changed TZ here; localtime_r, for one, need not look at the
    // variable by itself.
    tzset();
    SetFixedClock(kFixedTime);
  }
  void TearDown() override { SetFixedClock(0); }
};

// Every cell from col on for len cells has foreground fg on background 0.
::testing::AssertionResult Colored(const ProgramHarness& h, int row, int col, int len, int fg) {
  // Columns count from 1, so col 1 and len 28 cover columns 1 to 28. The first cell that differs
  // ends the check and is named in the failure.
  for (int c = col; c < col + len; ++c) {
    Cell cell = h.At(row, c);
    if (cell.fg() != fg || cell.bg() != 0)
      return ::testing::AssertionFailure()
             << "row " << row << " col " << c << " is " << cell.fg() << " on " << cell.bg();
  }
  return ::testing::AssertionSuccess();
}

TEST_F(StartupProgram, BannerAndProgressRowsThenTheBatchEcho) {
  ProgramHarness h;
  h.Run("5 20 equal 10");
  EXPECT_EQ(h.RowTrimmed(1), "DRAV v2.00\xE1\xFD initializing...");
  // The banner is 28 cells wide: 10 for the name and version, one for each of the two high bytes,
  // and 16 for the rest.
  EXPECT_TRUE(Colored(h, 1, 1, 28, 14));
  EXPECT_EQ(h.RowTrimmed(2), "Opening, reading & closing SYSPATHS.CFG");
  EXPECT_EQ(h.RowTrimmed(3), "Opening, reading & closing MAIN.CFG");
  EXPECT_EQ(h.RowTrimmed(4), "Opening, reading & closing DATA\\NETWORKS.LST");
  EXPECT_EQ(h.RowTrimmed(5), "Prepping index file: DATA\\USERFILE.IDX");
  EXPECT_EQ(h.RowTrimmed(6), "Prepping user file: DATA\\USERFILE.DAT");
  EXPECT_TRUE(Colored(h, 2, 1, 40, 7));
  EXPECT_TRUE(Colored(h, 6, 1, 40, 7));
  EXPECT_EQ(h.RowTrimmed(7), "Command Line: 5 20 EQUAL 10");
  EXPECT_TRUE(Colored(h, 7, 1, 27, 15));

  // The command was typed in lower case; the log, like the echo on row 7, has it in capitals.
  EXPECT_EQ(h.LogLines(), (std::vector<std::string>{"DRAV v2 (Batch) started" + kStamp,
                                                    "Command Line: 5 20 EQUAL 10"}));
  const ProgramState& s = h.state();
  EXPECT_EQ(s.browse.count, 40);
  EXPECT_EQ(s.browse.current, 1);
  EXPECT_EQ(s.networks.Name(2), "FidoLink");
  EXPECT_EQ(s.mainconfig.defaultsecurity(), 20);
  EXPECT_EQ(s.mainconfig.defaulttimeperday(), 60);
  EXPECT_EQ(s.paths.logpath, "DATA\\BBS.LOG");
  // EndProgram closed both files.
  EXPECT_FALSE(s.db.idx.IsOpen());
  EXPECT_FALSE(s.db.dat.IsOpen());
}

TEST_F(StartupProgram, InteractiveRunLogsItsStartLineAndEntersFullScreen) {
  ProgramHarness h;
  // The key is queued before Run, because the editor reads it during that call and Run returns
  // only once the editor has ended.
  h.keys().Type("Q");
  EXPECT_EQ(h.Run("   "), 0);  // blanks only count as empty
  EXPECT_EQ(h.console().Mode(), ConsoleMode::kFullScreen);
  EXPECT_EQ(h.LogLines(), (std::vector<std::string>{"DRAV v2 (Interactive) started" + kStamp}));
  EXPECT_FALSE(h.state().log.failed);
}

TEST_F(StartupProgram, QuestionMarkFirstPrintsTheSummaryAndTouchesNoFile) {
  for (const char* line : {"?", "?X", " ?", "?5 20 PLUS"}) {
    ProgramHarness h({}, false);  // an empty directory: no file may be needed
    EXPECT_EQ(h.Run(line), 0) << line;
    EXPECT_EQ(h.RowTrimmed(2), "") << line;
    EXPECT_EQ(h.RowTrimmed(3), "Syntax for DRAV2 Batch Mode:") << line;
    EXPECT_TRUE(fs::is_empty(h.dir())) << line;
    EXPECT_EQ(h.console().Mode(), ConsoleMode::kLine) << line;
  }
}

TEST_F(StartupProgram, SyntaxSummaryVerbatimWithItsColours) {
  ProgramHarness h({}, false);
  h.Run("?");
  const char* rows[] = {
      "",
      "Syntax for DRAV2 Batch Mode:",
      "",
      "DRAV2 /User# /Field# /ActionCmd /Value1 /Value2",
      "  /User#     - from 1 to the whoever's last or ALL to get 'em all.",
      "  /Field#    - the field number used in Interactive Mode, see the docs.",
      "  /ActionCmd - one of PLUS/MINUS/EQUAL/CLEAR/TRUE/FALSE/COLOR/FLAG,",
      "               first three characters mininum, the action being taken.",
      "  /Value1    - if needed, the value used for the action. ",
      "  /Value2    - if needed.",
      "",
      "The following characters are all valid delimiters: !@#$%^&*./ and SPACE.",
      "",
  };
  // The 13 rows fill screen rows 2 to 14, below the banner on row 1, which leaves the cursor on
  // row 15.
  for (int i = 0; i < 13; ++i) {
    std::string expected = rows[i];
    expected.resize(kCols, ' ');  // whole rows, to column 80
    EXPECT_EQ(h.Row(2 + i), expected) << "row " << 2 + i;
  }
  // Rows change colour in mid-line, so the spans below follow one another without a gap: on row 5,
  // columns 1 to 6 hold the program name and its blank, and the 41 columns from 7 on hold the
  // arguments.
  EXPECT_TRUE(Colored(h, 5, 1, 6, 14));
  EXPECT_TRUE(Colored(h, 5, 7, 41, 5));
  EXPECT_TRUE(Colored(h, 6, 1, 13, 2));
  EXPECT_TRUE(Colored(h, 6, 14, 34, 7));
  // These three columns are the word ALL: 13 columns of label and 34 of text come before it, so it
  // starts at 48.
  EXPECT_TRUE(Colored(h, 6, 48, 3, 4));
  EXPECT_TRUE(Colored(h, 6, 51, 16, 7));
  EXPECT_TRUE(Colored(h, 8, 1, 13, 2));
  EXPECT_TRUE(Colored(h, 9, 1, 71, 7));
  EXPECT_TRUE(Colored(h, 13, 1, 51, 7));
  EXPECT_TRUE(Colored(h, 13, 52, 10, 11));
  EXPECT_TRUE(Colored(h, 13, 62, 11, 9));
  EXPECT_EQ(h.console().Fg(), 7);
  EXPECT_EQ(h.console().Row(), 15);
}

TEST_F(StartupProgram, CommandLineFormsInTheLogAndTheEcho) {
  struct Case {
    std::string raw;
    std::string logged;
  };
  // Leading blanks go but a trailing one stays, a carriage return ends the line, and an escape
  // byte is shown as a dot.
  const Case cases[] = {
      {"/?", "/?"},  // "?" not first: a batch request
      {"  5 20 equal 10", "5 20 EQUAL 10"},
      {"5 20 EQU 1\rjunk", "5 20 EQU 1"},
      {"5 3 equ a\x1b[2Jb ", "5 3 EQU A.[2JB "},
  };
  for (const Case& c : cases) {
    ProgramHarness h;
    h.Run(c.raw);
    EXPECT_EQ(h.LogLines(), (std::vector<std::string>{"DRAV v2 (Batch) started" + kStamp,
                                                      "Command Line: " + c.logged}))
        << c.raw;
    // Row is used untrimmed because the last case ends in a blank that must be seen; 14 is the
    // length of the label before the command.
    EXPECT_EQ(h.Row(7).substr(0, 14 + c.logged.size()), "Command Line: " + c.logged) << c.raw;
  }
  // The text itself keeps its bytes for the batch tokens.
  ProgramHarness h;
  h.Run("5 3 equ a\x1b");
  EXPECT_EQ(h.state().commandline, "5 3 EQU A\x1b");
}

TEST_F(StartupProgram, WithoutATerminalTheEditorRefusesBeforeAnyFile) {
  // Serves only to provide an empty directory; the run below uses its own console and state so
  // that it can be given its own Surroundings.
  ProgramHarness h({}, false);
  HeadlessConsole hc;
  ProgramState state(hc.console);
  Surroundings env;
  // A false return stands for a terminal that cannot be switched to full screen. The command line
  // is empty, so the run would be interactive and has to stop with status 2.
  env.enter_full_screen = [] { return false; };
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(RunProgram(state, {}, "", env), 2);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "drav2: the interactive editor needs a terminal; give a batch command line, or ? for "
            "its syntax.\n");
  EXPECT_EQ(hc.console.Shown().Text(2), std::string(80, ' '));  // no start-up step ran
  EXPECT_TRUE(fs::is_empty(h.dir()));
}

TEST_F(StartupProgram, ALogThatCannotBeWrittenIsNotedAndTheRunGoesOn) {
  {
    ProgramHarness h;
    // A directory under the log's name makes opening it for writing fail, whatever rights the user
    // has.
    fs::create_directory(h.DataFile("BBS.LOG"));  // something that is not a file
    h.Run("5 20 equal 10");
    EXPECT_TRUE(h.state().log.failed);
    EXPECT_EQ(LogFailedMessage(h.state().log), "DATA\\BBS.LOG could not be written.");
    EXPECT_EQ(h.RowTrimmed(7), "Command Line: 5 20 EQUAL 10");
  }
  {
    ProgramHarness h;
    // Here the failure comes from a refused write instead, and in an interactive run.
    fault::Arm(FileOp::kWrite, "BBS.LOG");
    h.keys().Type(" Q");
    EXPECT_EQ(h.Run(""), 0);
    fault::Clear();
    EXPECT_TRUE(h.state().log.failed);
  }
}

// Run as root, as the tests are: a data file that is another user's symbolic link is
// never written through; one owned by root is followed.
TEST_F(StartupProgram, AnotherUsersSymbolicLinkInTheDataDirectoryIsNotFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "the rule holds for root only";
  const uid_t other = 4242;
  const std::string refused = " is a symbolic link owned by another user; not followed.";
  for (const char* name : {"BBS.LOG", "USERFILE.DAT", "USERFILE.IDX"}) {
    // The same link is tried with both owners, so that a refusal can be laid to the owner and not
    // to the link itself.
    for (const uid_t owner : {other, uid_t{0}}) {
      SCOPED_TRACE(std::string(name) + (owner == 0 ? ", root's link" : ", another user's link"));
      ProgramHarness h;
      const std::string target = h.dir() + "/target";
      // The link needs a target with known content: an existing data file is moved there with its
      // records, while a missing one gets a short line of text.
      if (fs::exists(h.DataFile(name))) {
        fs::rename(h.DataFile(name), target);
      } else {
        WriteFileBytes(target, {'o', 'l', 'd', '\r', '\n'});
      }
      fs::create_symlink(target, h.DataFile(name));
      // lchown changes the owner of the link itself; chown would follow it and change the target
      // instead.
      ASSERT_EQ(lchown(h.DataFile(name).c_str(), owner, owner), 0);
      const std::vector<uint8_t> before = ReadFileBytes(target);
      // Field 1 is the name, which the index holds as well, so this one command writes to the user
      // file, the index and the log.
      const int status = h.Run("5 1 equal ZED");  // both database files and the log
      const bool log = std::string(name) == "BBS.LOG";
      if (owner == 0) {
        EXPECT_EQ(status, 0);
        EXPECT_FALSE(h.state().log.failed);
        EXPECT_NE(ReadFileBytes(target), before) << "followed and written";
        continue;
      }
      EXPECT_EQ(ReadFileBytes(target), before) << "nothing written through the link";
      if (log) {
        EXPECT_EQ(status, 0) << "the run goes on, as with any log that cannot be written";
        EXPECT_EQ(LogFailedMessage(h.state().log), "drav2: DATA\\BBS.LOG" + refused);
        EXPECT_EQ(GetText(h.User(5), um::name).substr(0, 4), "ZED ");
      } else {
        EXPECT_EQ(status, 1);
        // The message is 90 characters long for USERFILE.DAT and wraps after column 80. Row 7 is
        // taken untrimmed so that a blank at the edge would not be lost in the joining.
        EXPECT_EQ(h.Row(7) + h.RowTrimmed(8),
                  "DATA\\" + std::string(name) + refused + " Program aborted.");
      }
    }
  }
}

TEST_F(StartupProgram, NetworkListIsReadAsADosTextFile) {
  ProgramHarness h;
  // Lines end in CR LF or in LF alone. The literal is split after \x1a because a hex escape takes
  // in as many hex digits as follow, and the 9 would become part of it.
  const std::string text =
      "2,1,Fido\r\n5,3,Five\n3,0,Off\r\n\x1a"
      "9,1,Nine\r\n";
  WriteFileBytes(h.DataFile("NETWORKS.LST"), {text.begin(), text.end()});
  h.Run("1 1 equ x");
  const NetworkTable& t = h.state().networks;
  EXPECT_EQ(t.size(), 5);  // the line after Ctrl-Z is not read
  EXPECT_EQ(t.Name(1), "VirtualNET");
  EXPECT_EQ(t.Name(2), "Fido");
  EXPECT_EQ(t.Name(3), "");
  EXPECT_EQ(t.Name(5), "Five");
}

TEST_F(StartupProgram, DataPathFormsReachTheirFiles) {
  {
    // A trailing backslash doubles it; the files are still found.
    BbsOptions options;
    options.datapath = "DATA\\";
    ProgramHarness h(options);
    h.Run("1 1 equ x");
    EXPECT_EQ(h.RowTrimmed(6), "Prepping user file: DATA\\\\USERFILE.DAT");
    // Two lines show that the log, too, was reached through the doubled backslash.
    EXPECT_EQ(h.LogLines().size(), 2u);
  }
  {
    // A drive letter through DRAV_DRIVE_X; names found ignoring case.
    ProgramHarness h;
    // On disk the names are now in lower case, while the configured path says Data and the program
    // asks for USERFILE.DAT, so an exact match would fail on both.
    fs::rename(h.dir() + "/DATA", h.dir() + "/data");
    fs::rename(h.dir() + "/data/USERFILE.DAT", h.dir() + "/data/userfile.dat");
    SysPaths sp;
    // The record is blank apart from the data path set below.
    sp.bytes.fill(' ');
    const std::string datapath = "X:\\Data";
    SetText(sp.bytes, cfg::datapath, datapath);
    WriteFileBytes(h.dir() + "/SYSPATHS.CFG", {sp.bytes.begin(), sp.bytes.end()});
    // Must be set before Run, which resolves the drive letter, and is removed afterwards because
    // the environment is shared by later tests in this process.
    setenv("DRAV_DRIVE_X", h.dir().c_str(), 1);
    h.Run("1 1 equ x");
    unsetenv("DRAV_DRIVE_X");
    // The screen keeps the path in its DOS form; the 40 users counted next prove that the renamed
    // file was really opened.
    EXPECT_EQ(h.RowTrimmed(6), "Prepping user file: X:\\Data\\USERFILE.DAT");
    EXPECT_EQ(h.state().browse.count, 40);
    // The log is created under the name as written, in the directory found.
    EXPECT_TRUE(fs::exists(h.dir() + "/data/BBS.LOG"));
  }
}

}  // namespace
