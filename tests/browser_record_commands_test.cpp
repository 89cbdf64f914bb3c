/*
 * Checks the commands that change or scan the user file: delete, undelete, append, find, continue
 * and verify. Most tests call a command directly: Base writes the files and hands them to the
 * session, Run reads the current record, runs the command and insists that the scripted keys are
 * used up, and the test then compares the files, row 25 and the position. The last group sends the
 * same keys through the whole program instead. Files are compared byte for byte, so a stray write
 * to a neighbouring record shows up as well.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/ascii.h"
#include "browser/loop.h"
#include "browser/record_commands.h"
#include "browser/session.h"
#include "terminal/headless.h"
#include "tests/support/harness.h"
#include "tests/support/session.h"
#include "tests/userdb_files_fixture.h"
#include "userdb/append.h"

namespace {

using testdb::EntryFor;
using testdb::User;

// Keeps row 25 as it stood at every change, so a scan's progress can be seen; a
// frame is due at every due_every-th time it is asked (never when 0).
class RecordingDisplay : public NullDisplay {
 public:
  void Changed(const Console& console) override {
    if (record) rows.push_back(console.Shown().Text(25));
  }
  // The counter moves only when due_every is above 0; with 2 the answers run false, true, false,
  // true. It is mutable because this method is const.
  bool Due() const override { return due_every > 0 && ++asked % due_every == 0; }
  bool record = false;
  std::vector<std::string> rows;
  int due_every = 0;
  mutable int asked = 0;
};

// Gives each test a full-screen console, scripted keys and a session whose files live in the
// fixture's directory. Files are written first and handed over with Open, after which they are
// reached through state.db.
class RecordCommands : public testdb::FilesFixture {
 protected:
  void SetUp() override {
    FilesFixture::SetUp();
    console.SetMode(ConsoleMode::kFullScreen);
    console.Color(10, 0);  // as the command prompt leaves it
    state.undelete_security = 20;
    state.undelete_timeperday = 45;
    // Built from the same 20 and 45 as the undelete values above, so tests can rebuild the
    // expected record with BuildAppendTemplate(20, 45).
    state.append_template = BuildAppendTemplate(20, 45);
  }

  // The files as given, handed to the program state with current at `current`.
  void Base(const std::vector<UserRecord>& users, int current = 1) {
    Write(users);
    Open(static_cast<int>(users.size()), current);
  }
  // Moves the handles out of the fixture's db, so anything to be written through db must be
  // written before this call. The count is taken on trust from the caller, which lets a test state
  // one that differs from the files.
  void Open(int count, int current) {
    state.db.idx = std::move(db.idx);
    state.db.dat = std::move(db.dat);
    state.browse.count = count;
    state.browse.current = current;
  }
  // Opens both files by path again, for a test that rewrites them after Open has handed over the
  // handles.
  void Reopen() {
    state.db.idx.Close();
    state.db.dat.Close();
    ASSERT_TRUE(state.db.idx.Open(IdxPath(), true).ok());
    ASSERT_TRUE(state.db.dat.Open(DatPath(), true).ok());
  }
  // As the loop does: read the current records afresh, then run the command.
  void Run(void (*command)(BrowserSession&)) {
    // The command's return type picks the overload: find, continue and verify return nothing and
    // land here, while delete, undelete and append return bool and take the one below.
    ReadCurrent();
    command(state);
    EXPECT_TRUE(keys.Empty()) << keys.Left() << " scripted keys were not read";
  }
  // A command that writes: with no signal meanwhile the run goes on, whatever it did.
  void Run(bool (*command)(BrowserSession&)) {
    ReadCurrent();
    EXPECT_TRUE(command(state)) << "the run ends";
    EXPECT_TRUE(keys.Empty()) << keys.Left() << " scripted keys were not read";
  }
  void ReadCurrent() {
    // Records count from 1, so a position of 0 means an empty file and there is nothing to read.
    if (state.browse.current >= 1) {
      ASSERT_TRUE(state.db.ReadUser(state.browse.current, &state.user).ok());
      ASSERT_TRUE(state.db.ReadIndex(state.browse.current, &state.index).ok());
    }
  }

  std::string Row25() const { return console.Shown().Text(25); }
  // Row 25 from column 1, up to the end of `text`, and its colour.
  void ExpectStatus(const std::string& text, int fg) const {
    // The text must have 1 to 80 characters: its length is used as a column, and the rest of the
    // row is expected to be blank.
    EXPECT_EQ(Row25().substr(0, text.size()), text);
    EXPECT_EQ(Row25().substr(text.size()), std::string(kCols - text.size(), ' '));
    EXPECT_EQ(console.Shown().at(25, 1).fg(), fg);
    EXPECT_EQ(console.Shown().at(25, static_cast<int>(text.size())).fg(), fg);
  }
  // Reads the record from the file rather than from state.user, so a change made only in memory
  // would not pass.
  UserRecord UserOnDisk(int n) {
    UserRecord u;
    EXPECT_TRUE(state.db.ReadUser(n, &u).ok());
    return u;
  }
  IndexRecord EntryOnDisk(int n) {
    IndexRecord e;
    EXPECT_TRUE(state.db.ReadIndex(n, &e).ok());
    return e;
  }

  // Order matters here: the console is built from the keys and the display, the session from the
  // console, and state refers into that session.
  ScriptedKeys keys;
  RecordingDisplay display;
  Console console{keys, display};
  TestSession owned{console};
  BrowserSession& state = owned.session;
};

// ---- Delete, undelete --------------------------------------------------------------

UserRecord Member50() {
  UserRecord u = User("Carla Member", "Carla");
  SetInt(u.bytes, um::security, 50);
  SetInt(u.bytes, um::timeperday, 60);
  // Flags are set and accflags is nonzero so that the clearing done by delete can be seen; calls,
  // further down, has to come through both commands unchanged.
  SetText(u.bytes, um::flags, "A C");
  SetInt(u.bytes, um::accflags, 0b101);
  SetInt(u.bytes, um::calls, 77);
  return u;
}

TEST_F(RecordCommands, DeleteThenUndelete) {
  Base({User("First", "one"), Member50(), User("Third", "three")}, 2);
  const std::string dat = Dat(), idx = Idx();
  // Ignored keys leave the prompt waiting; lower-case y confirms.
  for (std::string k : {"q", "\r", "\x1b"}) keys.Key(k);
  keys.Extended(scan::kUp);
  // The y answers the prompt and the blank dismisses the message that follows.
  keys.Type("y ");
  Run(DeleteRecord);
  ExpectStatus("Record Deleted! Press any key to resume.", 12);

  // Starts from the full record and changes just four members, so the comparison also proves that
  // everything else, the handle included, is left alone.
  UserRecord deleted = Member50();
  SetInt(deleted.bytes, um::security, 0);
  SetInt(deleted.bytes, um::timeperday, 1);
  SetText(deleted.bytes, um::flags, "");
  SetInt(deleted.bytes, um::accflags, 0);
  EXPECT_EQ(UserOnDisk(2), deleted);
  // In the index the handle alone gives way to the marker and the name stays. The user record
  // still holds the real handle, from which undelete can make the entry whole again.
  EXPECT_EQ(Trim(GetText(EntryOnDisk(2), im::handle)), kDeletedMarker);
  EXPECT_EQ(GetText(EntryOnDisk(2), im::name), GetText(Member50(), um::name));

  keys.Type(" ");
  Run(UndeleteRecord);
  ExpectStatus("Record undeleted. Press any key to resume.", 14);
  // Built on the deleted record, not the first one: security comes back as the configured 20
  // rather than the old 50, and the flags stay cleared.
  UserRecord restored = deleted;
  SetInt(restored.bytes, um::security, 20);
  SetInt(restored.bytes, um::timeperday, 45);
  EXPECT_EQ(UserOnDisk(2), restored);
  EXPECT_EQ(EntryOnDisk(2), EntryFor(Member50(), 2));
  // Records 1 and 3 untouched.
  EXPECT_EQ(Dat().substr(0, kUserRecordSize), dat.substr(0, kUserRecordSize));
  EXPECT_EQ(Dat().substr(2 * kUserRecordSize), dat.substr(2 * kUserRecordSize));
  EXPECT_EQ(Idx().substr(0, kIndexRecordSize), idx.substr(0, kIndexRecordSize));
  EXPECT_EQ(Idx().substr(2 * kIndexRecordSize), idx.substr(2 * kIndexRecordSize));
}

// A second delete still asks and reports success, but must leave both files exactly as the first
// one did.
TEST_F(RecordCommands, DeleteOfADeletedEntryAsksAndSaysTheSame) {
  Base({Member50()});
  keys.Type("Y ");
  Run(DeleteRecord);
  const std::string dat = Dat(), idx = Idx();
  keys.Type("y ");
  Run(DeleteRecord);
  ExpectStatus("Record Deleted! Press any key to resume.", 12);
  EXPECT_EQ(Dat(), dat);
  EXPECT_EQ(Idx(), idx);
}

TEST_F(RecordCommands, AnswerNWritesNothingAndShowsNothing) {
  Base({Member50()});
  const std::string dat = Dat(), idx = Idx();
  // A single key is enough: after a refusal there is no message to dismiss.
  keys.Type("n");
  Run(DeleteRecord);
  keys.Type("N");
  Run(AppendRecord);
  EXPECT_EQ(Dat(), dat);
  EXPECT_EQ(Idx(), idx);
  EXPECT_EQ(state.browse.count, 1);
  EXPECT_EQ(Row25().substr(0, 31), "Please confirm action [APPEND] ");
}

TEST_F(RecordCommands, UndeleteOfAnActiveEntryChangesNoByte) {
  Base({Member50()});
  const std::string dat = Dat(), idx = Idx();
  // Undelete asks for no confirmation, so the one key here is for the message.
  keys.Type(" ");
  Run(UndeleteRecord);
  ExpectStatus("Record is NOT deleted. Press any key to resume.", 12);
  EXPECT_EQ(Dat(), dat);
  EXPECT_EQ(Idx(), idx);
}

TEST_F(RecordCommands, EmptyFileDeleteAndUndeleteDoNothingAppendAddsRecordOne) {
  WriteRaw("", "");
  Open(0, 0);
  // No key is read: without a record on screen nothing is asked.
  EXPECT_TRUE(RunCommand(state, Command::kDelete));
  EXPECT_TRUE(RunCommand(state, Command::kUndelete));
  keys.Type("y");
  // Called directly on an empty file, append must raise count and position from 0 to 1.
  Run(AppendRecord);
  EXPECT_EQ(state.browse.count, 1);
  EXPECT_EQ(state.browse.current, 1);
  EXPECT_EQ(UserOnDisk(1), state.append_template.user);
  EXPECT_EQ(GetInt(EntryOnDisk(1), im::recno), 1);
}

// ---- Append ------------------------------------------------------------------------

TEST_F(RecordCommands, TwoAppendsOnTenRecords) {
  std::vector<UserRecord> users = testdb::NumberedUsers(10, "h");
  // Starts at record 4 to show that append moves the position to the new record, 11, instead of
  // staying put.
  Base(users, 4);
  const std::string dat = Dat(), idx = Idx();
  keys.Type("y");
  Run(AppendRecord);
  EXPECT_EQ(state.browse.count, 11);
  EXPECT_EQ(state.browse.current, 11);
  keys.Type("y");
  Run(AppendRecord);
  EXPECT_EQ(state.browse.count, 12);
  EXPECT_EQ(state.browse.current, 12);

  const AppendTemplate t = BuildAppendTemplate(20, 45);
  EXPECT_EQ(Dat().substr(0, dat.size()), dat);
  EXPECT_EQ(UserOnDisk(11), t.user);
  EXPECT_EQ(UserOnDisk(12), t.user);
  EXPECT_EQ(Dat().size(), 12u * kUserRecordSize);
  EXPECT_EQ(Idx().substr(0, idx.size()), idx);
  for (int n : {11, 12}) {
    // The record number is the only thing that sets one appended index entry apart from another.
    IndexRecord want = t.index;
    SetInt(want.bytes, im::recno, n);
    EXPECT_EQ(EntryOnDisk(n), want) << n;
  }
}

TEST_F(RecordCommands, AppendRefusals) {
  struct Case {
    const char* what;
    int count;
    int64_t dat_length;
    int64_t idx_length;  // as the board left it; the run left 3 entries
    std::string message;
  };
  const int64_t three_entries = 3 * kIndexRecordSize;
  // The first case has a full count and an index of just three entries, yet expects the message
  // about the count, so that check has to come before the index check. Ten stray bytes after three
  // records must be reported as a partial record, not as a change.
  const Case cases[] = {
      {"full", kMaxRecords, int64_t{kMaxRecords} * kUserRecordSize, three_entries,
       "Cannot append: the user file holds 32767 records. Press any key to resume."},
      {"a user added since start-up", 3, 4 * kUserRecordSize, three_entries,
       "Cannot append: USERFILE.DAT changed; restart drav2. Press any key to resume."},
      {"a partial record at the end", 3, 3 * kUserRecordSize + 10, three_entries,
       "Cannot append: USERFILE.DAT ends in a partial record. Press any key to resume."},
      {"the board's new entry, its record not yet", 3, 3 * kUserRecordSize, 4 * kIndexRecordSize,
       "Cannot append: USERFILE.IDX changed; restart drav2. Press any key to resume."},
      {"an index cut short", 3, 3 * kUserRecordSize, 2 * kIndexRecordSize,
       "Cannot append: USERFILE.IDX changed; restart drav2. Press any key to resume."},
  };
  Base({User("a", "a"), User("b", "b"), User("c", "c")});
  const std::string idx_before = Idx();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(state.db.dat.Truncate(c.dat_length).ok());  // sparse, so 32767 records are cheap
    // Behind the program's back, as the board would.
    ASSERT_EQ(truncate(IdxPath().c_str(), 0), 0);
    // Keeps up to 246 bytes of the saved index; the next line fills any greater length with 'y'. A
    // shorter length simply cuts the index and adds nothing.
    testdb::AppendBytes(IdxPath(), idx_before.substr(0, std::min<int64_t>(c.idx_length, 246)));
    testdb::AppendBytes(IdxPath(), std::string(std::max<int64_t>(c.idx_length - 246, 0), 'y'));
    const std::string idx = Idx();
    // The count is set by hand to what the program would have in memory, which the file lengths
    // then contradict in all cases but the first.
    state.browse.count = c.count;
    state.browse.current = 1;
    keys.Type("y ");
    Run(AppendRecord);
    ExpectStatus(c.message, 12);
    EXPECT_EQ(state.browse.count, c.count);
    EXPECT_EQ(state.browse.current, 1);
    EXPECT_EQ(state.db.dat.Length(), c.dat_length);
    EXPECT_EQ(Idx(), idx);
  }
}

// A change that fails says so and leaves both files, the count and the position as
// they were: what reached a file is put back, an appended record cut off again.
TEST_F(RecordCommands, AFailedChangeLeavesEverythingAsItWas) {
  // Each row names the operation and file that will fail. Append reports record 4, the one it was
  // adding, while delete and undelete report record 3.
  const struct {
    const char* what;
    bool (*command)(BrowserSession&);
    bool deleted;  // record 3 is deleted in the index
    FileOp op;
    const char* path;
    const char* keys;
    const char* message;
  } cases[] = {
      {"delete, the record's write", DeleteRecord, false, FileOp::kWrite, "USERFILE.DAT", "y ",
       "Write to USERFILE.DAT failed at record 3. Press any key to resume."},
      {"delete, the entry's write", DeleteRecord, false, FileOp::kWrite, "USERFILE.IDX", "y ",
       "Write to USERFILE.IDX failed at record 3. Press any key to resume."},
      {"undelete, the record's write", UndeleteRecord, true, FileOp::kWrite, "USERFILE.DAT", " ",
       "Write to USERFILE.DAT failed at record 3. Press any key to resume."},
      {"append, the record's sync", AppendRecord, false, FileOp::kSync, "USERFILE.DAT", "y ",
       "Write to USERFILE.DAT failed at record 4. Press any key to resume."},
  };
  const std::vector<UserRecord> users = {User("First", "one"), User("Second", "two"), Member50()};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<IndexRecord> entries;
    // Entries carry record numbers from 1, the vector counts from 0.
    for (int n = 1; n <= 3; ++n) entries.push_back(EntryFor(users[n - 1], n));
    if (c.deleted) SetText(entries[2].bytes, im::handle, kDeletedMarker);
    Write(users, entries);
    Open(3, 3);
    const std::string dat = Dat(), idx = Idx();
    // Armed only after the files are written and their bytes saved, so the fault strikes the
    // command and not the preparation; it is cleared again before the results are checked.
    fault::Arm(c.op, c.path);
    keys.Type(c.keys);
    Run(c.command);
    fault::Clear();
    ExpectStatus(c.message, 12);
    EXPECT_EQ(state.browse.count, 3);
    EXPECT_EQ(state.browse.current, 3);
    EXPECT_EQ(Dat(), dat);
    EXPECT_EQ(Idx(), idx);
  }
}

// ---- Find and continue -------------------------------------------------------------

class SearchCommands : public RecordCommands {
 protected:
  void SetUp() override {
    RecordCommands::SetUp();
    UserRecord macro = User("Bea", "b");
    // The literal is split because a hex escape takes every hex digit that follows: joined up, the
    // c and a of "call" would become part of the number.
    SetText(macro.bytes, um::macroa,
            "\x03"
            "call smith");
    UserRecord comma = User("Smith, Jo", "s");
    Write({User("Amy", "a"), User("John Smithers", "j"), macro, User("Cy", "c"), comma});
    IndexRecord deleted = EntryFor(comma, 5);
    SetText(deleted.bytes, im::handle, kDeletedMarker);
    // Goes through db, so it has to come before Open moves the handles away.
    ASSERT_TRUE(db.WriteIndex(5, deleted).ok());
    // Starting at record 4 lets a find that restarts at record 1 be told from one that goes on
    // from the current record.
    Open(5, 4);
  }
  // Types the answer and Enter; keys_after holds the key that dismisses a message when the search
  // is expected to fail.
  void Find(const std::string& answer, const std::string& keys_after = "") {
    keys.Type(answer + "\r" + keys_after);
    Run(FindRecord);
  }
  void Continue(const std::string& keys_after = "") {
    keys.Type(keys_after);
    Run(ContinueSearch);
  }
};

TEST_F(SearchCommands, FindRestartsAtOneContinueMovesOn) {
  Find("  smith ");
  EXPECT_EQ(state.browse.searchtext, "SMITH");
  EXPECT_EQ(state.browse.current, 2);
  ExpectStatus("Searching for: SMITH", 12);
  // The position is already 2 and the same record is found again, so the search begins at record 1
  // and not after the current one.
  Find("smith");
  EXPECT_EQ(state.browse.current, 2);
  Continue();
  EXPECT_EQ(state.browse.current, 3) << "Macro A";
  ExpectStatus("Continuing search for: SMITH", 12);
  Continue();
  EXPECT_EQ(state.browse.current, 5) << "deleted in the index, found all the same";
  // On the last record there is nothing further to search, so this call ends in a message that
  // needs a key.
  Continue(" ");
  EXPECT_EQ(state.browse.current, 5);
  ExpectStatus("At end of file... Press any key to resume.", 14);
}

TEST_F(SearchCommands, EmptyAnswerChangesNothing) {
  Find("cy");
  ASSERT_EQ(state.browse.current, 4);
  // Moved away from the match so that an unwanted search would show as a changed position.
  state.browse.current = 1;
  for (std::string answer : {"", "   "}) {
    Find(answer);
    ExpectStatus("Enter text to find: " + answer, 10);
    EXPECT_EQ(state.browse.searchtext, "CY");
    EXPECT_EQ(state.browse.current, 1);
  }
  // The earlier text CY is still in force, so continuing from record 1 reaches record 4.
  Continue();
  EXPECT_EQ(state.browse.current, 4);
}

TEST_F(SearchCommands, QuotedAnswerKeepsItsComma) {
  Find("\"smith, j\"");
  EXPECT_EQ(state.browse.searchtext, "SMITH, J");
  EXPECT_EQ(state.browse.current, 5);
}

TEST_F(SearchCommands, Reports) {
  state.browse.current = 5;
  Continue(" ");
  ExpectStatus("No prior search... Press any key to resume.", 14);  // even on the last record
  // A failed find leaves the position at 5 although it searched from record 1, but its text still
  // replaces the earlier one.
  Find("nobody", " ");
  ExpectStatus("Match not found... Press any key to resume.", 14);
  EXPECT_EQ(state.browse.current, 5);
  EXPECT_EQ(state.browse.searchtext, "NOBODY");
  state.browse.current = 3;
  Continue(" ");
  ExpectStatus("Match not found... Press any key to resume.", 14);
  EXPECT_EQ(state.browse.current, 3);
}

TEST_F(SearchCommands, LongTextIsCutAtColumn80) {
  const std::string text(60, 'Q');
  state.browse.searchtext = text;
  const Page before = console.Shown();
  display.record = true;
  Continue(" ");
  // The label has 23 characters and the text 60, so the last 3 of the 83 must be dropped.
  const std::string cut = ("Continuing search for: " + text).substr(0, kCols);
  // Looked up among the recorded rows because the message that ends the search has overwritten it
  // by now.
  EXPECT_NE(std::find(display.rows.begin(), display.rows.end(), cut), display.rows.end());
  EXPECT_EQ(console.Shown().Text(24), before.Text(24)) << "row 25 scrolled";
}

TEST_F(RecordCommands, SearchOnAnEmptyFile) {
  WriteRaw("", "");
  Open(0, 0);
  keys.Type("x\r ");
  Run(FindRecord);
  ExpectStatus("Match not found... Press any key to resume.", 14);
  keys.Type(" ");
  Run(ContinueSearch);
  // The first search left its text behind, so this is not the "No prior search" case; position 0
  // of 0 counts as the end.
  ExpectStatus("At end of file... Press any key to resume.", 14);
}

// ---- Verify ------------------------------------------------------------------------

class VerifyCommand : public RecordCommands {
 protected:
  void SetUp() override {
    RecordCommands::SetUp();
    users = testdb::NumberedUsers(6, "h");
    Base(users, 3);
    dat = Dat();
    idx = Idx();
  }
  // Also checks that verify writes nothing. A test that alters the files on purpose must first
  // refresh dat or idx, or this comparison fails.
  void Verify(const std::string& keys_after = "") {
    keys.Type(keys_after);
    display.record = true;
    Run(VerifyUserFile);
    display.record = false;
    EXPECT_EQ(Dat(), dat);
    EXPECT_EQ(Idx(), idx);
  }
  std::vector<UserRecord> users;
  std::string dat, idx;
};

TEST_F(VerifyCommand, AllAgreePointerReturnsProgressStays) {
  console.Color(4, 0);  // whatever the last write left: the clear uses it
  Verify();
  EXPECT_EQ(state.browse.current, 3);
  EXPECT_EQ(Row25(), "Verifying:    6" + std::string(65, ' '));
  EXPECT_EQ(console.Shown().at(25, 1).fg(), 10);
  EXPECT_EQ(console.Shown().at(25, 10).fg(), 10);
  EXPECT_EQ(console.Shown().at(25, 15).fg(), 11);
  // Columns past the number keep colour 4 from before the call, while the label is drawn in 10 and
  // the number in 11.
  EXPECT_EQ(console.Shown().at(25, 20).fg(), 4);
  EXPECT_LE(display.flushes, 1) << "nothing flushed per record";
}

// A record's number is drawn only when a frame would show it, besides the first
// and the last, whose number stays; what is drawn is the whole progress text.
TEST_F(VerifyCommand, ProgressIsDrawnOnlyWhereAFrameShowsIt) {
  for (const int due_every : {0, 1, 2}) {
    display.rows.clear();
    display.due_every = due_every;
    display.asked = 0;
    Verify();
    std::vector<std::string> numbers;
    for (const std::string& row : display.rows) {
      const std::string progress = row.substr(0, 15);
      // The display reports changes while the text is still being drawn, so a row counts only once
      // column 15, the number's last digit, is filled; repeats are taken once.
      if (progress.back() != ' ' && (numbers.empty() || numbers.back() != progress))
        numbers.push_back(progress);
    }
    std::vector<std::string> want;
    for (int n = 1; n <= 6; ++n) {
      // Record 1 is drawn without asking, so with 2 the questions start at record 2: no for 2, yes
      // for 3, no for 4, yes for 5. With the last record added, 1, 3, 5 and 6 are drawn.
      if (n == 1 || n == 6 || due_every == 1 || (due_every == 2 && n % 2 == 1))
        want.push_back("Verifying:    " + std::to_string(n));
    }
    EXPECT_EQ(numbers, want) << "a frame due every " << due_every << " times asked";
    EXPECT_EQ(Row25(), "Verifying:    6" + std::string(65, ' '));
  }
}

TEST_F(VerifyCommand, StopsAtANameChangedBehindTheIndex) {
  UserRecord renamed = users[4];
  SetText(renamed.bytes, um::name, "User 5 renamed");
  ASSERT_TRUE(state.db.WriteUser(5, renamed).ok());
  // The rename is intended, so the saved bytes are refreshed before Verify compares them.
  dat = Dat();
  Verify(" ");
  EXPECT_EQ(state.browse.current, 5);
  const std::string msg = "Discrepancy found. Pointer is set to record. Press any key.";
  EXPECT_EQ(Row25().substr(0, msg.size()), msg);
  EXPECT_EQ(console.Shown().at(25, 1).fg(), 9);
  EXPECT_EQ(console.Shown().at(25, static_cast<int>(msg.size())).fg(), 9);
}

TEST_F(VerifyCommand, EntriesPastAShortIndexAreDiscrepancies) {
  // Six user records against four index entries: record 5 is the first without an entry, and there
  // the scan must stop.
  WriteRaw(dat, idx.substr(0, 4 * kIndexRecordSize));
  Reopen();
  idx = Idx();
  Verify(" ");
  EXPECT_EQ(state.browse.current, 5);
}

TEST_F(RecordCommands, VerifyOnAnEmptyFileChecksNothing) {
  WriteRaw("", "");
  Open(0, 0);
  Run(VerifyUserFile);
  EXPECT_EQ(state.browse.current, 0);
  // No progress is drawn and no key is asked for, so row 25 stays blank.
  EXPECT_EQ(Row25(), std::string(80, ' '));
}

// ---- Through the whole program ------------------------------------------------------

// Row 25 as it stood when the program waited for the key the script did not have.
std::string StatusAtRunOut(ProgramHarness& h) {
  // Running out of keys ends the run by exception at the point of waiting, which leaves the screen
  // as the operator would see it.
  EXPECT_THROW(h.Run(""), KeysExhausted);
  return h.RowTrimmed(25);
}

TEST(RecordCommandsProgram, DeleteThenUndeleteThroughTheLoop) {
  BbsOptions options;
  options.defaulttimeperday = 45;
  ProgramHarness h(options);
  std::vector<UserRecord> users{MakeUser(1, 1), Member50(), MakeUser(3, 1)};
  h.WriteBase(users);
  // The keys are: + to record 2, D and y to delete, a blank to resume, U to undelete, a blank to
  // resume, Q to quit.
  h.keys().Type("+Dy U Q");
  ASSERT_EQ(h.Run(""), 0);
  UserRecord want = Member50();
  SetText(want.bytes, um::flags, "");
  SetInt(want.bytes, um::accflags, 0);
  SetInt(want.bytes, um::security, 20);
  SetInt(want.bytes, um::timeperday, 45);
  EXPECT_EQ(h.User(2), want);
  EXPECT_EQ(h.Entry(2), IndexFor(Member50(), 2, false));
  EXPECT_EQ(h.User(1), users[0]);
  EXPECT_EQ(h.User(3), users[2]);
}

TEST(RecordCommandsProgram, AppendShowsTheNewRecordDeleted) {
  BbsOptions options;
  options.users = 10;
  ProgramHarness h(options);
  h.keys().Type("AyQ");
  ASSERT_EQ(h.Run(""), 0);
  EXPECT_NE(h.Row(1).find("[Record 11]"), std::string::npos) << h.Row(1);
  EXPECT_NE(h.Row(1).find("[Deleted]"), std::string::npos) << h.Row(1);
  EXPECT_NE(h.Row(3).find("Appended Record"), std::string::npos) << h.Row(3);
  // A second run has to take its count from the files, so it shows that the first append left them
  // fit to open and append to again.
  h.keys().Type("AyQ");
  ASSERT_EQ(h.Run(""), 0);
  EXPECT_EQ(h.DatSize(), 12u * kUserRecordSize);
  EXPECT_EQ(GetInt(h.Entry(11), im::recno), 11);
  EXPECT_EQ(GetInt(h.Entry(12), im::recno), 12);
  // With the options left at their defaults the template is the one for 20 and 60.
  EXPECT_EQ(h.User(12), BuildAppendTemplate(20, 60).user);
}

TEST(RecordCommandsProgram, AppendRefusedAtTheLargestCount) {
  ProgramHarness h;
  // Both files are stretched to the same number of records, so the program starts with a matching
  // pair and append meets the limit alone.
  ASSERT_EQ(truncate(h.DataFile("USERFILE.DAT").c_str(), int64_t{kMaxRecords} * kUserRecordSize),
            0);
  ASSERT_EQ(truncate(h.DataFile("USERFILE.IDX").c_str(), int64_t{kMaxRecords} * kIndexRecordSize),
            0);
  h.keys().Type("Ay");
  EXPECT_EQ(StatusAtRunOut(h),
            "Cannot append: the user file holds 32767 records. Press any key to resume.");
  EXPECT_EQ(h.DatSize(), size_t{kMaxRecords} * kUserRecordSize);
}

TEST(RecordCommandsProgram, FindContinueAndVerifyThroughTheLoop) {
  ProgramHarness h;
  std::vector<UserRecord> users{User("Amy", "a"), User("John Smithers", "j"), User("Cy", "c"),
                                User("Di Smith", "d")};
  h.WriteBase(users);
  UserRecord renamed = users[2];
  SetText(renamed.bytes, um::name, "Renamed behind the index");
  // Changes the user file only, so the index keeps the old name for record 3 and verify has
  // something to find.
  h.PutUser(3, renamed);
  h.keys().Type("Fsmith\r");
  StatusAtRunOut(h);  // at the next command prompt
  EXPECT_EQ(h.state().browse.current, 2);
  EXPECT_NE(h.Row(3).find("John Smithers"), std::string::npos) << h.Row(3);
  // Each run starts over at record 1, so the find is typed again before C can go on from record 2
  // to record 4.
  h.keys().Type("Fsmith\rC");
  StatusAtRunOut(h);
  EXPECT_EQ(h.state().browse.current, 4);
  h.keys().Type("V");
  EXPECT_EQ(StatusAtRunOut(h), "Discrepancy found. Pointer is set to record. Press any key.");
  EXPECT_EQ(h.state().browse.current, 3);
  EXPECT_EQ(h.At(25, 1).fg(), 9);
}

}  // namespace
