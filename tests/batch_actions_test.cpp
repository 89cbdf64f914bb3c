/*
 * Runs batch command lines against a small generated user base and compares files, screen and exit
 * status with what is expected. A command line is read into a request and planned; a plan is run
 * on the open database, while a refusal is printed instead. The fixture keeps a snapshot of both
 * files as they stood before the run, and expectations are built by changing a copy of it.
 * Snapshot and disk must therefore change together: edit a record through Prepare, before Run.
 * Later tests inject write and sync failures and check how far the run got.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "batch/batch.h"
#include "terminal/headless.h"
#include "tests/support/file_image.h"
#include "tests/support/store_paths.h"
#include "tests/support/temp_dir.h"
#include "tools/bbsgen/bbsgen.h"
#include "userdb/fields.h"

namespace {

// Ten generated users (user 4 deleted in the index) in the two database files,
// open for a batch run, the cursor where the command-line echo leaves it.
class BatchRun : public ::testing::Test {
 protected:
  static constexpr int kUsers = 10;
  // Must be a user the generator deletes for kSeed; SetUp asserts it, so changing the seed or the
  // count cannot quietly spoil the tests that rely on a deleted record.
  static constexpr int kDeleted = 4;
  static constexpr uint32_t kSeed = 1;

  void SetUp() override {
    const UserBase base = MakeUserBase(kUsers, kSeed);
    ASSERT_TRUE(WriteFileBytes(Path("USERFILE.DAT"), base.dat));
    ASSERT_TRUE(WriteFileBytes(Path("USERFILE.IDX"), base.idx));
    ASSERT_TRUE(IsGeneratedDeleted(kDeleted, kSeed));
    Open();
  }
  // Armed faults live outside the fixture, so one that never fired would otherwise carry over into
  // the next test.
  void TearDown() override { fault::Clear(); }

  // Starts over on the files as they are now: a new database, a fresh log state and new snapshots.
  // Anything set in log_ before this call is lost.
  void Open() {
    db_ = std::make_unique<UserDatabase>();
    ASSERT_TRUE(db_->dat.Open(Path("USERFILE.DAT"), true).ok());
    ASSERT_TRUE(db_->idx.Open(Path("USERFILE.IDX"), true).ok());
    log_ = BoardLog{"DATA\\BBS.LOG"};
    dat_ = ReadFileBytes(Path("USERFILE.DAT"));
    idx_ = ReadFileBytes(Path("USERFILE.IDX"));
  }

  std::string Path(std::string_view name) const { return dir_.File(name); }

  int Run(const std::string& commandline, int echo_rows = 1) {
    // The echo begins on row 7, so one row of it leaves the cursor on row 8 and four rows leave it
    // on row 11. Messages start on row 10, or lower when the echo reached that far.
    h_.console.Locate(7 + echo_rows, 1);
    // The plan is made from the user count alone, before the database is handed over, so a refusal
    // happens without the run ever getting the files.
    const std::variant<BatchPlan, Message> plan =
        PlanBatchRequest(ReadBatchRequest(commandline), kUsers);
    if (const auto* refusal = std::get_if<Message>(&plan))
      return RefuseRequest(h_.console, log_, *refusal, {});
    return RunBatchRequest(std::get<BatchPlan>(plan), *db_, networks_, h_.console, log_);
  }

  // Changes user n on disk before the run, as the BBS would have left it.
  void Prepare(int n, const std::function<void(UserRecord&)>& change) {
    // Starts from the snapshot and stores the result there as well as on disk, so the prepared
    // value is part of the baseline and several calls add up. The index is left alone.
    UserRecord user = UserAt(dat_, n);
    change(user);
    PutRecord(dat_, n, user);
    ASSERT_TRUE(WriteFileBytes(Path("USERFILE.DAT"), dat_));
  }

  static UserRecord UserAt(const std::vector<uint8_t>& dat, int n) {
    return RecordOf<UserRecord>(dat, n);
  }

  // The files are what they were, except that record n is as change makes it.
  void ExpectOnly(int n, const std::function<void(UserRecord&, IndexRecord&)>& change,
                  const std::string& what) {
    // Whole files are compared, so a stray write to another member or another record fails as
    // surely as a wrong value in record n.
    std::vector<uint8_t> dat = dat_;
    std::vector<uint8_t> idx = idx_;
    UserRecord user = UserAt(dat, n);
    IndexRecord entry = RecordOf<IndexRecord>(idx, n);
    change(user, entry);
    PutRecord(dat, n, user);
    PutRecord(idx, n, entry);
    EXPECT_TRUE(ReadFileBytes(Path("USERFILE.DAT")) == dat) << what;
    EXPECT_TRUE(ReadFileBytes(Path("USERFILE.IDX")) == idx) << what;
  }
  void ExpectUnchanged(const std::string& what) {
    EXPECT_TRUE(ReadFileBytes(Path("USERFILE.DAT")) == dat_) << what;
    EXPECT_TRUE(ReadFileBytes(Path("USERFILE.IDX")) == idx_) << what;
  }

  std::string RowText(int row) const {
    std::string text = h_.console.GetPage(0).Text(row);
    // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole text is
    // erased and the result is empty.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }
  int FgAt(int row, int col) const { return h_.console.GetPage(0).at(row, col).fg(); }

  TempDir dir_;  // first made, last gone: the files close before it is removed
  HeadlessConsole h_;
  std::unique_ptr<UserDatabase> db_;
  NetworkTable networks_;
  BoardLog log_;
  std::vector<uint8_t> dat_, idx_;
};

using Change = std::function<void(UserRecord&, IndexRecord&)>;
using Setup = std::function<void(UserRecord&)>;

// One command line and its effect. A null expect means the run must be refused with status 1 and
// leave both files as they were.
struct ActionCase {
  std::string commandline;
  int record;
  Setup before;   // the record on disk before the run
  Change expect;  // what the run does to it
};

TEST_F(BatchRun, EachActionKindChangesOnlyItsMember) {
  const auto none = [](UserRecord&) {};
  // Some expected values follow from a limit. 32760 + 100 would be 32860 and stops at 32767; 5 -
  // 99999 would be -99994 and stops at -32768. ABCD loses its last letter in the state member, and
  // 2.5 becomes 2 in the whole-number byear but stays 2.5 in ldtotal.
  const ActionCase cases[] = {
      {"5 1 EQU NEW NAME", 5, none, nullptr},  // refused below: 'NAME' would be lost
      {"5 1 EQU NEWNAME", 5, none,
       [](UserRecord& u, IndexRecord& e) {
         // The name is held in the user record and in the index entry, so a rename must reach both
         // files; the other members here change the user record alone.
         SetText(u.bytes, um::name, "NEWNAME");
         SetText(e.bytes, im::name, "NEWNAME");
       }},
      // A deleted entry keeps its marker: batch never revives a user.
      {"4 3 EQU NEWHANDLE", 4, none,
       [](UserRecord& u, IndexRecord&) { SetText(u.bytes, um::handle, "NEWHANDLE"); }},
      {"4 1 EQU X", 4, none,
       [](UserRecord& u, IndexRecord& e) {
         SetText(u.bytes, um::name, "X");
         SetText(e.bytes, im::name, "X");
       }},
      {"5 8 EQU ABCD", 5, none,
       [](UserRecord& u, IndexRecord&) { SetText(u.bytes, um::state, "ABC"); }},
      {"5 6 EQU SECRET", 5, none,
       [](UserRecord& u, IndexRecord&) { SetText(u.bytes, um::password, "SECRET"); }},
      {"5 46 CLE", 5, none,
       [](UserRecord& u, IndexRecord&) { SetText(u.bytes, um::comments, ""); }},
      {"5 55 CLE", 5, [](UserRecord& u) { SetText(u.bytes, um::macroa, "HELLO"); },
       [](UserRecord& u, IndexRecord&) {
         // A cleared macro is expected as NUL bytes over its full width, so no byte of the old
         // HELLO may stay behind.
         std::fill_n(u.bytes.begin() + um::macroa.offset, um::macroa.width, 0);
       }},
      {"5 56 EQU HI", 5, none,
       [](UserRecord& u, IndexRecord&) { SetText(u.bytes, um::macrob, "HI"); }},
      {"5 21 TRU", 5, [](UserRecord& u) { SetInt(u.bytes, um::sortfiles, 0); },
       [](UserRecord& u, IndexRecord&) { SetInt(u.bytes, um::sortfiles, 1); }},
      {"5 28 FAL", 5, [](UserRecord& u) { SetInt(u.bytes, um::verifybday, -1); },
       [](UserRecord& u, IndexRecord&) { SetInt(u.bytes, um::verifybday, 0); }},
      {"5 10 FAL", 5,
       [](UserRecord& u) {
         // The destination members start out filled, since clearing them could not be seen if they
         // were empty already.
         SetInt(u.bytes, um::fwd, -1);
         SetText(u.bytes, um::fwdtoname, "SOMEONE");
         SetInt(u.bytes, um::fwdtonumber, 77);
         SetText(u.bytes, um::fwdtoaddress, "1:2/3");
         SetInt(u.bytes, um::fwdtonet, 1);
       },
       [](UserRecord& u, IndexRecord&) {
         // Switching forwarding off also wipes where it went: name, number, address and net.
         SetInt(u.bytes, um::fwd, 0);
         SetText(u.bytes, um::fwdtoname, "");
         SetInt(u.bytes, um::fwdtonumber, 0);
         SetText(u.bytes, um::fwdtoaddress, "");
         SetInt(u.bytes, um::fwdtonet, 0);
       }},
      {"5 19 DAT 123199", 5, none,
       [](UserRecord& u, IndexRecord&) { SetText(u.bytes, um::laston, "123199"); }},
      {"5 20 PLUS 5", 5, [](UserRecord& u) { SetInt(u.bytes, um::security, 20); },
       [](UserRecord& u, IndexRecord&) { SetInt(u.bytes, um::security, 25); }},
      // Limited to the member's range, never wrapped.
      {"5 20 PLU 100", 5, [](UserRecord& u) { SetInt(u.bytes, um::security, 32760); },
       [](UserRecord& u, IndexRecord&) { SetInt(u.bytes, um::security, 32767); }},
      {"5 36 MIN 99999", 5, [](UserRecord& u) { SetInt(u.bytes, um::timebank, 5); },
       [](UserRecord& u, IndexRecord&) { SetInt(u.bytes, um::timebank, -32768); }},
      {"5 24 CLE", 5, [](UserRecord& u) { SetInt(u.bytes, um::calls, 123456); },
       [](UserRecord& u, IndexRecord&) { SetInt(u.bytes, um::calls, 0); }},
      {"5 31 EQU 2.5", 5, none, [](UserRecord& u, IndexRecord&) { SetInt(u.bytes, um::byear, 2); }},
      {"5 33 EQU 2.50", 5, none,
       [](UserRecord& u, IndexRecord&) { SetReal(u.bytes, um::ldtotal, 2.5f); }},
      {"5 32 PLU 0.25", 5, [](UserRecord& u) { SetReal(u.bytes, um::ldcost, 1.5f); },
       [](UserRecord& u, IndexRecord&) { SetReal(u.bytes, um::ldcost, 1.75f); }},
      {"5 23 EQU RIP", 5, none, [](UserRecord& u, IndexRecord&) { SetInt(u.bytes, um::video, 3); }},
      {"5 27 EQU Y", 5, [](UserRecord& u) { SetInt(u.bytes, um::exempt, 1); },
       [](UserRecord& u, IndexRecord&) { SetInt(u.bytes, um::exempt, 0); }},
      {"5 39 EQU SINGLE", 5, none,
       [](UserRecord& u, IndexRecord&) { SetInt(u.bytes, um::listings, 1); }},
      {"5 48 COL 200", 5, none,
       [](UserRecord& u, IndexRecord&) { SetInt(u.bytes, um::menutxt, 200); }},
      // An off NUL position stays NUL under OFF; ON writes the letter.
      {"5 40 FLA ACZ ON", 5,
       [](UserRecord& u) { std::fill_n(u.bytes.begin() + um::flags.offset, 26, 0); },
       [](UserRecord& u, IndexRecord&) {
         // A letter's place is its distance from A, so C is at 2 and Z at 25. The accflags cases
         // below number their bits the same way: AZ ON adds bits 0 and 25 to -67108864, which has
         // just bits 26 to 31 set, and BA OFF clears the two lowest bits of -1.
         u.bytes[um::flags.offset] = 'A';
         u.bytes[um::flags.offset + 2] = 'C';
         u.bytes[um::flags.offset + 25] = 'Z';
       }},
      {"5 40 FLA AB OFF", 5,
       [](UserRecord& u) {
         std::fill_n(u.bytes.begin() + um::flags.offset, 26, 0);
         // A is on and B holds NUL, so one command shows both outcomes: A turns into a space and B
         // is not rewritten as one.
         u.bytes[um::flags.offset] = 'A';
       },
       [](UserRecord& u, IndexRecord&) { u.bytes[um::flags.offset] = ' '; }},
      // Bits 26 to 31 never change.
      {"5 41 FLA AZ ON", 5, [](UserRecord& u) { SetInt(u.bytes, um::accflags, -67108864); },
       [](UserRecord& u, IndexRecord&) { SetInt(u.bytes, um::accflags, -67108864 | 1 | 1 << 25); }},
      {"5 41 FLA BA OFF", 5, [](UserRecord& u) { SetInt(u.bytes, um::accflags, -1); },
       [](UserRecord& u, IndexRecord&) { SetInt(u.bytes, um::accflags, -1 & ~3); }},
      // One record is changed whatever its state.
      {"4 24 PLU 1", 4, [](UserRecord& u) { SetInt(u.bytes, um::calls, 9); },
       [](UserRecord& u, IndexRecord&) { SetInt(u.bytes, um::calls, 10); }},
  };
  for (const ActionCase& c : cases) {
    // Each case gets newly generated files and snapshots, so no change carries over from the case
    // before. Prepare has to follow, because SetUp would overwrite its edit.
    SetUp();
    Prepare(c.record, c.before);
    const int status = Run(c.commandline);
    if (c.expect) {
      EXPECT_EQ(status, 0) << c.commandline;
      ExpectOnly(c.record, c.expect, c.commandline);
    } else {
      EXPECT_EQ(status, 1) << c.commandline;
      ExpectUnchanged(c.commandline);
    }
    TearDown();
  }
}

TEST_F(BatchRun, ResultLineShowsOldAndNewValueOnRowTen) {
  Prepare(5, [](UserRecord& u) { SetInt(u.bytes, um::security, 20); });
  EXPECT_EQ(Run("5 20 PLUS 5"), 0);
  EXPECT_EQ(RowText(10), "Record 5, Security: 20 -> 25");
  EXPECT_EQ(FgAt(10, 1), 10);
  EXPECT_EQ(RowText(11), "");
  // The result line must give the default colour back, or whatever is printed next would stay
  // green.
  EXPECT_EQ(h_.console.Fg(), 7);
}

TEST_F(BatchRun, ResultLineShowsAMacroAsTheRecordScreenDoes) {
  // Code 3 stays; other control bytes show as dots; a cleared macro is not defined.
  Prepare(5, [](UserRecord& u) {
    // The literal is split because a hex escape takes all the hex digits that follow, so \x03 and
    // 1 would be read as one escape. The two leading blanks are not shown, and the CR and \x01
    // each become a dot.
    SetText(u.bytes, um::macroa,
            "  \x03"
            "1Hi\r\x01!");
  });
  EXPECT_EQ(Run("5 55 CLE"), 0);
  EXPECT_EQ(RowText(10),
            "Record 5, Macro A: \x03"
            "1Hi..! -> <Not Defined>");
}

TEST_F(BatchRun, ResultLineNeverShowsAPassword) {
  Prepare(5, [](UserRecord& u) { SetText(u.bytes, um::password, "OLDPW"); });
  // Both passwords have five letters but the mask has eight stars, so not even the length shows.
  // The leading zero in 06 is accepted.
  EXPECT_EQ(Run("5 06 EQU NEWPW"), 0);
  EXPECT_EQ(RowText(10), "Record 5, Password: ******** -> ********");
}

TEST_F(BatchRun, AllSkipsDeletedRecordsAndCountsBoth) {
  EXPECT_EQ(Run("ALL 24 PLUS 1"), 0);
  EXPECT_EQ(RowText(10), "9 records changed, 1 deleted records skipped.");
  EXPECT_EQ(FgAt(10, 1), 10);
  const std::vector<uint8_t> dat = ReadFileBytes(Path("USERFILE.DAT"));
  for (int n = 1; n <= kUsers; ++n) {
    UserRecord want = UserAt(dat_, n);
    // Ten users less the deleted one give the 9 in the message; the deleted record must keep its
    // count.
    if (n != kDeleted) SetInt(want.bytes, um::calls, GetInt(want, um::calls) + 1);
    EXPECT_TRUE(UserAt(dat, n) == want) << "record " << n;
  }
  EXPECT_TRUE(ReadFileBytes(Path("USERFILE.IDX")) == idx_);
}

TEST_F(BatchRun, AllCountsOnlyRecordsWhoseBytesChanged) {
  Prepare(2, [](UserRecord& u) { SetInt(u.bytes, um::pagelen, 24); });
  Prepare(7, [](UserRecord& u) { SetInt(u.bytes, um::pagelen, 24); });
  ASSERT_EQ(Run("ALL 26 EQU 24"), 0);
  // Users 2 and 7 already hold 24; nothing is written for them.
  int already = 0;
  // Other generated users may hold 24 by chance, so the expected numbers are counted from the
  // snapshot. Users 2 and 7 make it at least two, which ensures that the "already held it" part is
  // printed.
  for (int n = 1; n <= kUsers; ++n) {
    if (n != kDeleted && GetInt(UserAt(dat_, n), um::pagelen) == 24) ++already;
  }
  EXPECT_EQ(RowText(10), std::to_string(kUsers - 1 - already) + " records changed, " +
                             std::to_string(already) +
                             " records already held it, 1 deleted records skipped.");
}

// A failed write or sync stops the run and says how far it got; what reached the
// files stays, a single record that failed is put back.
class BatchRunOnPaths : public BatchRun, public testing::WithParamInterface<StorePath> {};
INSTANTIATE_STORE_PATHS(BatchRunOnPaths);
TEST_P(BatchRunOnPaths, AFaultStopsTheRunAndSaysHowFar) {
  // The skip value is how many matching operations pass before the fault fires. With 3, the writes
  // of records 1 to 3 pass, record 4 is deleted and not written, and the fourth write is record 5.
  const struct {
    const char* what;
    FileOp op;
    const char* path;
    int skip;
    const char* commandline;
    const char* message;  // rows 10 and 11, wider than the screen it goes on the next row
    std::function<bool(int)> gains_a_call;  // the records changed on disk; null: not checked
  } cases[] = {
      // Records 1 to 3 are written; 4 is deleted; the write of record 5 fails.
      {"write half-way", FileOp::kWrite, "USERFILE.DAT", 3, "ALL 24 PLU 1",
       "Write to USERFILE.DAT failed at record 5; 3 records were written before it.",
       [](int n) { return n <= 3; }},
      // ALL syncs once at the end: every changed record was written and stays changed.
      {"ALL's one sync", FileOp::kSync, "USERFILE.DAT", 0, "ALL 24 PLU 1",
       "Sync of USERFILE.DAT failed after 9 records were written; they may not all be on the "
       "disk.",
       [](int n) { return n != kDeleted; }},
      {"index write", FileOp::kWrite, "USERFILE.IDX", 0, "5 1 EQU NEWNAME",
       "Write to USERFILE.IDX failed at record 5; 0 records were written before it.",
       [](int) { return false; }},
      {"a single record's sync claims nothing", FileOp::kSync, "USERFILE.DAT", 0, "5 20 EQU 30",
       "Write to USERFILE.DAT failed at record 5; 0 records were written before it.", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one fixture, so the files go back to the snapshot first. Open then reads the
    // same bytes again, which keeps the snapshot equal to the generated base throughout the loop.
    ASSERT_TRUE(WriteFileBytes(Path("USERFILE.DAT"), dat_));
    ASSERT_TRUE(WriteFileBytes(Path("USERFILE.IDX"), idx_));
    Open();
    // Without this, text left on rows 10 and 11 by a longer message would be read as part of the
    // next one.
    h_.console.Cls();
    fault::Arm(c.op, c.path, c.skip);
    UseStorePath(GetParam());
    EXPECT_EQ(Run(c.commandline), 1);
    fault::Clear();
    // RowText strips trailing blanks only, so a blank that begins row 11 is kept, while one that
    // fell at the end of row 10 would be missing from the joined text. Mind this when a message
    // changes length.
    EXPECT_EQ(RowText(10) + RowText(11), c.message);
    EXPECT_EQ(FgAt(10, 1), 12);
    if (!c.gains_a_call) continue;
    const std::vector<uint8_t> dat = ReadFileBytes(Path("USERFILE.DAT"));
    for (int n = 1; n <= kUsers; ++n) {
      UserRecord want = UserAt(dat_, n);
      if (c.gains_a_call(n)) SetInt(want.bytes, um::calls, GetInt(want, um::calls) + 1);
      EXPECT_TRUE(UserAt(dat, n) == want) << "record " << n;
    }
    // In the failed index write neither file may differ from the snapshot, so the new name must
    // not remain in USERFILE.DAT either.
    EXPECT_TRUE(ReadFileBytes(Path("USERFILE.IDX")) == idx_);
  }
}

TEST_F(BatchRun, RefusalPrintsFromRowTenThenTheSummaryAndTouchesNothing) {
  EXPECT_EQ(Run("5 1 PLUS 3"), 1);
  // The action is shown by its first three letters, although PLUS was typed.
  EXPECT_EQ(RowText(10), "Invalid action, can't PLU with field # 1");
  const int colors[] = {12, 14, 14, 14, 12};  // at "I", "P", "L", "U" and " with"
  const int cols[] = {1, 23, 24, 25, 26};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(FgAt(10, cols[i]), colors[i]) << "column " << cols[i];
  // The # is in column 38 and the digit in column 40; column 39 is the blank in front of the
  // number, already in the number's colour.
  EXPECT_EQ(FgAt(10, 39), 14);  // the printed field number
  EXPECT_EQ(RowText(11), "");
  EXPECT_EQ(RowText(12), "Syntax for DRAV2 Batch Mode:");
  EXPECT_EQ(RowText(22),
            "The following characters are all valid delimiters: !@#$%^&*./ and SPACE.");
  ExpectUnchanged("refused");
}

TEST_F(BatchRun, MessageFollowsAnEchoThatReachedRowTen) {
  // The echo took rows 7 to 10; the cursor waits at the start of row 11.
  EXPECT_EQ(Run("0 20 PLUS 5", 4), 1);
  // Message and summary keep the spacing they have from row 10: one blank row between them, here
  // row 12.
  EXPECT_EQ(RowText(11), "Invalid User number:  0");
  EXPECT_EQ(RowText(13), "Syntax for DRAV2 Batch Mode:");
}

TEST_F(BatchRun, ALogThatCouldNotBeWrittenIsReportedAfterTheResult) {
  // Set by hand after SetUp, as Open would replace log_. The run still returns 0, because the
  // status tells about the database change and not about the log.
  log_.failed = true;
  EXPECT_EQ(Run("5 20 EQU 30"), 0);
  EXPECT_EQ(RowText(11), "DATA\\BBS.LOG could not be written.");
  EXPECT_EQ(FgAt(11, 1), 12);
}

}  // namespace
