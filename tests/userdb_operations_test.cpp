/*
 * Checks appending, deleting, undeleting, verifying and searching user records, together with the
 * index entries that mirror their name and handle. Value tests work on records in memory; the
 * fixture tests write a user file and its index, run one operation and compare the bytes or the
 * record number that comes back. The append tests also use fault hooks to make a chosen write or
 * sync fail, or to slip another program's append in at that moment. An append writes the index
 * entry before the record, so most of them check that the entry is taken back when the record
 * can't follow.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/userdb_files_fixture.h"
#include "userdb/append.h"
#include "userdb/delete.h"
#include "userdb/records.h"
#include "userdb/search.h"
#include "userdb/verify.h"

namespace {

// The template's record, laid out by hand from raw offsets so a wrong member
// in the code cannot hide behind the same wrong member here.
UserRecord ExpectedTemplateUser(int16_t security, int16_t timeperday) {
  // Bytes that no put below writes keep the record's default zeros, so comparing whole records
  // also covers the gaps, such as 80 to 334.
  UserRecord r;
  auto put = [&](int offset, const std::string& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) r.bytes[offset + i] = static_cast<uint8_t>(bytes[i]);
  };
  // The text must not be longer than width: the subtraction is unsigned and would wrap to a huge
  // count.
  auto pad = [](const std::string& s, size_t width) {
    return s + std::string(width - s.size(), ' ');
  };
  put(0, pad("Appended", 40));
  put(40, pad("Appended Record", 40));
  // The explicit length keeps the zero byte, at which a plain C string would end. Numbers are
  // stored low byte first, so 24 is 0x18, 0x00.
  put(335, std::string("\x18\x00", 2));  // pagelen 24
  put(343, std::string(26, ' '));
  // The braces build a string of exactly two characters, low byte first: 0x0132 becomes 0x32,
  // 0x01.
  put(373, std::string{static_cast<char>(security & 0xFF), static_cast<char>(security >> 8)});
  put(375, std::string(6, ' '));
  put(381, std::string{static_cast<char>(timeperday & 0xFF), static_cast<char>(timeperday >> 8)});
  put(395, std::string("\x01\x00", 2));                      // exempt: No
  put(397, std::string("\x01\x00", 2));                      // verifybday: Yes
  put(399, std::string("\x07\x00\x02\x05\x05\x01\x02", 7));  // the colour bytes
  put(406, std::string(96, ' '));                            // ex1 to ex8
  put(856, std::string(17, ' '));                            // comments and protocol
  return r;
}

TEST(AppendTemplate, PresetsByteForByte) {
  // 0x0132 has two different non-zero bytes, so swapped or dropped halves would show.
  AppendTemplate t = BuildAppendTemplate(0x0132, 75);
  EXPECT_EQ(t.user, ExpectedTemplateUser(0x0132, 75));

  IndexRecord entry;
  // The entry holds the name first and the handle second, the reverse of the user record, then the
  // record number. That number is 0 here, because AppendUser sets it only in the entry it writes.
  // The handle is already the deleted marker, so an appended record starts out deleted.
  std::string expected = "Appended Record" + std::string(25, ' ') + "!-*<DELETED>*-!" +
                         std::string(25, ' ') + std::string(2, '\0');
  for (size_t i = 0; i < expected.size(); ++i) entry.bytes[i] = static_cast<uint8_t>(expected[i]);
  EXPECT_EQ(t.index, entry);
}

using testdb::EntryFor;
using testdb::User;

// ---- Delete and undelete -------------------------------------------------------

TEST(DeleteValues, DeleteThenUndeleteChangesOnlyTheirMembers) {
  // The NULs inside the handle matter: undelete takes the handle from the record, and a copy that
  // trimmed or blanked them would fail the last comparison.
  UserRecord user = User("John Smithers", std::string("Smitty\0\0", 8));
  user.bytes[1000] = 0x5A;  // a byte neither touches
  SetInt(user.bytes, um::security, 50);
  SetInt(user.bytes, um::timeperday, 60);
  SetText(user.bytes, um::flags, "A C");
  // The letters A to Z take bits 0 to 25, so bit 26 has no letter. It is cleared only if delete
  // zeroes the whole number and not just the known letters.
  SetInt(user.bytes, um::accflags, 0x04000005);  // A, C and bit 26
  IndexRecord entry = EntryFor(user, 3);

  UserRecord deleted = user;
  IndexRecord marked = entry;
  ApplyDelete(deleted, marked);
  // The expected record starts from the untouched user, not from the deleted one, so a change to
  // any other byte fails the comparison.
  UserRecord want = user;
  SetInt(want.bytes, um::security, 0);
  SetInt(want.bytes, um::timeperday, 1);
  SetText(want.bytes, um::flags, "");
  SetInt(want.bytes, um::accflags, 0);
  EXPECT_EQ(deleted, want);
  EXPECT_EQ(GetText(marked, im::handle), "!-*<DELETED>*-!" + std::string(25, ' '));
  EXPECT_EQ(GetText(marked, im::name), GetText(entry, im::name));
  EXPECT_EQ(GetInt(marked, im::recno), 3);

  // Delete has overwritten the old 50 and 60 and they are kept nowhere, so the caller supplies the
  // new security and time per day.
  ASSERT_TRUE(ApplyUndelete(deleted, marked, 20, 45));
  SetInt(want.bytes, um::security, 20);
  SetInt(want.bytes, um::timeperday, 45);
  EXPECT_EQ(deleted, want);  // the letter sets stay cleared
  EXPECT_EQ(marked, entry);  // the handle is back, NUL bytes and all
}

TEST(DeleteValues, UndeleteChangesNothingUnlessTheEntryIsDeleted) {
  UserRecord user = User("A", "B");
  // Three handles that are not the marker: an ordinary one, the marker in lower case, and the
  // marker with another character before it. Undelete must refuse them without touching either
  // argument.
  for (std::string handle : {"B", "!-*<deleted>*-!", "x!-*<DELETED>*-!"}) {
    IndexRecord entry = EntryFor(user, 1);
    SetText(entry.bytes, im::handle, handle);
    UserRecord u = user;
    IndexRecord e = entry;
    EXPECT_FALSE(ApplyUndelete(u, e, 20, 45)) << handle;
    EXPECT_EQ(u, user);
    EXPECT_EQ(e, entry);
  }
  IndexRecord blanks_first = EntryFor(user, 1);
  // Blanks before the marker don't count, unlike the x above.
  SetText(blanks_first.bytes, im::handle, "   !-*<DELETED>*-!");
  EXPECT_TRUE(ApplyUndelete(user, blanks_first, 20, 45));
}

// ---- Append --------------------------------------------------------------------

class AppendTest : public testdb::FilesFixture {
 protected:
  // Leaves ten matching records and entries on disk, then keeps the bytes of both files. The tests
  // build their expected contents from these copies, so the copies must be taken after Write.
  void SetUp() override {
    FilesFixture::SetUp();
    users = testdb::NumberedUsers(10, "H");
    Write(users);
    dat_before = Dat();
    idx_before = Idx();
  }
  std::vector<UserRecord> users;
  std::string dat_before, idx_before;
  // One template serves all the appends of a test, which lets the tests see whether AppendUser
  // changes its argument.
  AppendTemplate tmpl = BuildAppendTemplate(20, 45);
};

// The second argument is the number of records the caller believes the file holds, and the new
// user goes in at that number plus one. The first append raises the count, so the second call
// passes 11.
TEST_F(AppendTest, TwoAppendsAddRecordsElevenAndTwelve) {
  ASSERT_EQ(AppendUser(db, 10, tmpl).outcome, AppendOutcome::kAppended);
  ASSERT_EQ(AppendUser(db, 11, tmpl).outcome, AppendOutcome::kAppended);

  // Built anew and not taken from tmpl, so that an append which altered tmpl could not alter the
  // expected bytes with it.
  AppendTemplate fresh = BuildAppendTemplate(20, 45);
  std::string user_bytes = testdb::Join(std::vector<UserRecord>{fresh.user});
  EXPECT_EQ(Dat(), dat_before + user_bytes + user_bytes);
  IndexRecord e11 = fresh.index, e12 = fresh.index;
  SetInt(e11.bytes, im::recno, 11);
  SetInt(e12.bytes, im::recno, 12);
  EXPECT_EQ(Idx(), idx_before + testdb::Join(std::vector<IndexRecord>{e11, e12}));
  EXPECT_EQ(tmpl.user, fresh.user);  // only the entry's recno ever changes
}

// The entries between the index's end and the new one are made from their records,
// also after a partial entry, whose bytes stay; a failure cuts the index back.
TEST_F(AppendTest, ShortIndexGetsTheEntriesBetweenAsTheRebuildMakesThem) {
  // Seven whole entries, then seven and 30 bytes of the eighth. Either way entries 8 to 10 have to
  // be completed before entry 11 can be written.
  for (const size_t length : {7 * kIndexRecordSize, 7 * kIndexRecordSize + 30}) {
    SCOPED_TRACE(length);
    WriteRaw(dat_before, idx_before.substr(0, length));
    // The record is written after the index, so by the time this fails the missing entries and the
    // new one are in place and have to be cut off again. The fault is spent on this one append:
    // the next runs without a Clear and must succeed.
    fault::Arm(FileOp::kWrite, "USERFILE.DAT");
    EXPECT_EQ(AppendUser(db, 10, tmpl).outcome, AppendOutcome::kFailed);
    EXPECT_EQ(Idx(), idx_before.substr(0, length));
    ASSERT_EQ(AppendUser(db, 10, tmpl).outcome, AppendOutcome::kAppended);
    IndexRecord appended = tmpl.index;
    SetInt(appended.bytes, im::recno, 11);
    // The original index already holds entries 8 to 10, so the rebuilt ones must equal those byte
    // for byte.
    EXPECT_EQ(Idx(), idx_before + testdb::Join(std::vector{appended}));
  }
}

TEST_F(AppendTest, RefusalsWriteNothing) {
  EXPECT_EQ(AppendUser(db, kMaxRecords, tmpl).outcome, AppendOutcome::kFull);
  EXPECT_FALSE(db.change_failed) << "a full file is no failure of the files";
  struct Case {
    const char* what;
    std::string dat_tail;  // added after opening, as the board would
    std::string idx_tail;
    AppendOutcome outcome;
  };
  // The caller's count stays at 10 in all three. A whole extra record means that somebody else has
  // appended; 100 bytes are no whole record and get an outcome of their own; an extra entry alone
  // is blamed on the index.
  const Case cases[] = {
      {"the board added a user", std::string(kUserRecordSize, 'x'), "",
       AppendOutcome::kUserFileChanged},
      {"a partial record at the end", std::string(100, 'x'), "", AppendOutcome::kPartialRecord},
      {"the board wrote its new entry first", "", std::string(kIndexRecordSize, 'y'),
       AppendOutcome::kIndexChanged},
  };
  for (const Case& c : cases) {
    WriteRaw(dat_before, idx_before);
    // Each stream is a temporary that closes at the end of its statement, so the tail has reached
    // the file before AppendUser looks.
    std::ofstream(DatPath(), std::ios::binary | std::ios::app) << c.dat_tail;
    std::ofstream(IdxPath(), std::ios::binary | std::ios::app) << c.idx_tail;
    // Reset for each case, or a flag left set by the one before would satisfy the check below.
    db.change_failed = false;
    EXPECT_EQ(AppendUser(db, 10, tmpl).outcome, c.outcome) << c.what;
    EXPECT_TRUE(db.change_failed) << c.what;
    EXPECT_EQ(Dat(), dat_before + c.dat_tail) << c.what;
    EXPECT_EQ(Idx(), idx_before + c.idx_tail) << c.what;
  }
  EXPECT_EQ(GetInt(tmpl.index, im::recno), 0);
}

// The board appends its own user while ours is on its way: its entry first, then its
// record, both at record 11, between our entry's write and our record's. Whatever part
// of its append has reached the files stays byte for byte; ours is taken back.
TEST_F(AppendTest, TheBoardsAppendMeanwhileSurvivesByteForByte) {
  const UserRecord board_user = User("Board Newcomer", "Newbie");
  const IndexRecord board_entry = EntryFor(board_user, 11);
  struct Case {
    const char* what;
    bool entry, record;
    AppendOutcome outcome;
  };
  const Case cases[] = {
      {"its entry and record", true, true, AppendOutcome::kUserFileChanged},
      {"its record alone", false, true, AppendOutcome::kUserFileChanged},
      {"its entry, its record still to come", true, false, AppendOutcome::kIndexChanged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteRaw(dat_before, idx_before);
    db.change_failed = false;
    // Our entry's sync is the moment between the two writes.
    fault::Observe([&, done = false](FileOp op, const std::string& path) mutable {
      if (done || op != FileOp::kSync || path.find("USERFILE.IDX") == std::string::npos) return;
      // Set before the board's writes, so its append happens once, even if the index is synced
      // again while our entry is taken back.
      done = true;
      // Our entry already stands in slot 11, so the board's replaces it; the record goes to the
      // end of the user file, where ours is not yet written.
      if (c.entry) PutEntry(11, board_entry);
      if (c.record) testdb::AppendBytes(DatPath(), testdb::Join(std::vector{board_user}));
    });
    const AppendResult r = AppendUser(db, 10, tmpl);
    // The observer refers to this iteration's locals and must be gone before they are.
    fault::Clear();
    // A grown user file decides the outcome, whether or not the entry changed too; kIndexChanged
    // is left for the entry alone.
    EXPECT_EQ(r.outcome, c.outcome);
    EXPECT_TRUE(db.change_failed);
    EXPECT_EQ(Dat(), dat_before + (c.record ? testdb::Join(std::vector{board_user}) : ""));
    EXPECT_EQ(Idx(), idx_before + (c.entry ? testdb::Join(std::vector{board_entry}) : ""));
  }
}

// Later moments of the same race: the board's append after our last look at both
// files, its record reaching the end before ours; or its entry replacing ours once our
// record is in, its record then landing on our slot. Either way the user at record 11
// is the board's, entry and record, and ours is refused.
TEST_F(AppendTest, TheBoardsAppendAfterTheLastCheckKeepsItsUser) {
  const UserRecord board_user = User("Board Newcomer", "Newbie");
  const IndexRecord board_entry = EntryFor(board_user, 11);
  struct Case {
    const char* what;
    FileOp op;  // the board appends when this call on USERFILE.DAT comes
  };
  for (const Case& c : {Case{"just before our record's write", FileOp::kWrite},
                        Case{"just after our record's write", FileOp::kSync}}) {
    SCOPED_TRACE(c.what);
    WriteRaw(dat_before, idx_before);
    db.change_failed = false;
    fault::Observe([&, done = false](FileOp op, const std::string& path) mutable {
      if (done || op != c.op || path.find("USERFILE.DAT") == std::string::npos) return;
      done = true;
      PutEntry(11, board_entry);
      // Slot 11 is still free when our write is about to start, but holds our record by the time
      // of the sync, and is then overwritten. Both must end with eleven records, the last one the
      // board's.
      PutUser(11, board_user);
    });
    const AppendResult r = AppendUser(db, 10, tmpl);
    fault::Clear();
    EXPECT_EQ(r.outcome, AppendOutcome::kUserFileChanged);
    EXPECT_TRUE(db.change_failed);
    EXPECT_EQ(Dat(), dat_before + testdb::Join(std::vector{board_user}));
    EXPECT_EQ(Idx(), idx_before + testdb::Join(std::vector{board_entry}));
  }
}

TEST_F(AppendTest, FailedWriteOrSyncCutsBothFilesBack) {
  struct Case {
    FileOp op;
    const char* file;
    std::string_view reported;
  };
  // The files are not rewritten between cases: each starts from what the failure before it left,
  // which has to be the original bytes. A failed sync comes after its write, so there a complete
  // entry or record has to be removed.
  for (Case c : {Case{FileOp::kWrite, "USERFILE.IDX", kIdxName},
                 Case{FileOp::kWrite, "USERFILE.DAT", kDatName},
                 Case{FileOp::kSync, "USERFILE.IDX", kIdxName},
                 Case{FileOp::kSync, "USERFILE.DAT", kDatName}}) {
    SCOPED_TRACE(std::string(c.file) + (c.op == FileOp::kWrite ? " write" : " sync"));
    fault::Arm(c.op, c.file);
    AppendResult r = AppendUser(db, 10, tmpl);
    fault::Clear();
    EXPECT_EQ(r.outcome, AppendOutcome::kFailed);
    EXPECT_FALSE(r.status.ok());
    EXPECT_EQ(r.status.file, c.reported);
    // The record number reported is that of the user being appended, 10 + 1, for either file.
    EXPECT_EQ(r.status.recno, 11);
    EXPECT_EQ(Dat(), dat_before);
    EXPECT_EQ(Idx(), idx_before);
  }
}

TEST_F(AppendTest, FailureOverAnOverlongIndexPutsTheOldEntryBack) {
  // An index with a stray twelfth and eleventh entry: the append overwrites entry 11.
  IndexRecord stray = EntryFor(User("Stray", "S"), 11);
  // Twelve entries for ten records. The surplus is there from the start, so it is not taken for
  // the board's new entry as in RefusalsWriteNothing. Cutting the index back to ten entries would
  // lose both strays, so the overwritten bytes must be put back.
  std::string idx = idx_before + testdb::Join(std::vector<IndexRecord>{stray, stray});
  WriteRaw(dat_before, idx);
  fault::Arm(FileOp::kWrite, "USERFILE.DAT");
  EXPECT_EQ(AppendUser(db, 10, tmpl).outcome, AppendOutcome::kFailed);
  EXPECT_EQ(Idx(), idx);
  EXPECT_EQ(Dat(), dat_before);
}

// ---- Verify --------------------------------------------------------------------

TEST(VerifyAgreement, ThreeRules) {
  const UserRecord user = User("John Smithers", "Smitty");
  struct Case {
    const char* what;
    // Gets an entry and a record that agree as number 3, and spoils one or both.
    std::function<void(IndexRecord&, UserRecord&)> change;
    bool agrees;
  };
  const Case cases[] = {
      {"copies agree", [](IndexRecord&, UserRecord&) {}, true},
      {"recno off by one", [](IndexRecord& e, UserRecord&) { SetInt(e.bytes, im::recno, 4); },
       false},
      {"name case",
       [](IndexRecord& e, UserRecord&) { SetText(e.bytes, im::name, "JOHN SMITHERS"); }, false},
      {"trailing NULs against blanks",
       [](IndexRecord&, UserRecord& u) {
         // The name takes 13 of its 40 bytes, so this turns the other 27 into NULs while the entry
         // keeps its blanks. Names are compared byte for byte, padding included.
         std::fill_n(u.bytes.begin() + um::name.offset + 13, 27, 0);
       },
       false},
      {"handle differs", [](IndexRecord&, UserRecord& u) { SetText(u.bytes, um::handle, "Smit"); },
       false},
      {"deleted entry, old handle in record",
       [](IndexRecord& e, UserRecord&) { SetText(e.bytes, im::handle, kDeletedMarker); }, true},
      {"marker after blanks, record handle changed",
       [](IndexRecord& e, UserRecord& u) {
         // A deleted entry has lost its handle to the marker, so the record's handle is not
         // compared, whatever it is.
         SetText(e.bytes, im::handle, "   !-*<DELETED>*-!");
         SetText(u.bytes, um::handle, "Other");
       },
       true},
      {"deleted entry, name differs",
       [](IndexRecord& e, UserRecord& u) {
         // The marker excuses only the handle; the name must still agree.
         SetText(e.bytes, im::handle, kDeletedMarker);
         SetText(u.bytes, um::name, "Jane");
       },
       false},
      {"lower-case marker is a handle",
       [](IndexRecord& e, UserRecord&) { SetText(e.bytes, im::handle, "!-*<deleted>*-!"); }, false},
  };
  for (const Case& c : cases) {
    IndexRecord e = EntryFor(user, 3);
    UserRecord u = user;
    c.change(e, u);
    EXPECT_EQ(EntryAgrees(e, u, 3), c.agrees) << c.what;
  }
  AppendTemplate t = BuildAppendTemplate(10, 10);
  // The template's number is 0 and must be set to match. Its entry holds the marker while the
  // record's handle is Appended, so the two agree only by the rule for deleted entries.
  SetInt(t.index.bytes, im::recno, 9);
  EXPECT_TRUE(EntryAgrees(t.index, t.user, 9)) << "an appended record never undeleted";
}

class VerifyScan : public testdb::FilesFixture {};

TEST_F(VerifyScan, StopsAtTheFirstDiscrepancyAndReportsProgress) {
  std::vector<UserRecord> users = testdb::NumberedUsers(6, "H");
  Write(users);
  std::vector<int> seen;
  auto progress = [&](int n) { seen.push_back(n); };
  // Records count from 1, which leaves 0 free to mean that nothing was found.
  EXPECT_EQ(FindDiscrepancy(db, 6, progress).found, 0);
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 5, 6}));

  // Record 4 renamed behind the index; later record 6 too.
  UserRecord renamed = User("Changed", "H");
  // WriteUser changes the record alone, so the index keeps the old name.
  ASSERT_TRUE(db.WriteUser(4, renamed).ok());
  ASSERT_TRUE(db.WriteUser(6, renamed).ok());
  seen.clear();
  EXPECT_EQ(FindDiscrepancy(db, 6, progress).found, 4);
  // Progress is also reported for the record that ends the scan, and record 6 is not reached.
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(FindDiscrepancy(db, 0, progress).found, 0) << "count 0 checks nothing";
}

TEST_F(VerifyScan, EntriesPastAShortIndexDisagree) {
  std::vector<UserRecord> users{User("A", "a"), User("B", "b"), User("C", "c")};
  // Record 3 has no entry at all, which counts as a discrepancy at 3.
  Write(users, {EntryFor(users[0], 1), EntryFor(users[1], 2)});
  EXPECT_EQ(FindDiscrepancy(db, 3, [](int) {}).found, 3);
}

// ---- Search --------------------------------------------------------------------

TEST(SearchMatch, WholeWidthUpperCasedFieldsOnly) {
  struct Case {
    const char* what;
    const Member& member;
    std::string value;
    std::string text;
    bool match;
  };
  // The text comes already upper-cased; only the record's side is folded. Folding by clearing bit
  // 0x20 in every byte would turn 0xE1 into 0xC1, a backquote into @ and { into [, and the cases
  // for those bytes would then match wrongly. The runs of z and a check both ends of the range
  // that is folded.
  const Case cases[] = {
      {"name part", um::name, "John Smithers", "SMITH", true},
      {"macro A", um::macroa, "\x03hello smith\r", "SMITH", true},
      {"macro B at its last bytes", um::macrob, std::string(155, ' ') + "zebra", "ZEBRA", true},
      {"password", um::password, "secret", "CRET", true},
      {"comments", um::comments, "vip", "VIP", true},
      {"ex8", um::ex8, "board", "OAR", true},
      {"across a word boundary", um::city, "New York", "W Y", true},
      {"into the padding blanks", um::city, "Boston", "TON  ", true},
      {"longer than its field", um::state, "abc", "ABCD", false},
      {"padding of NULs is not blanks", um::zip, std::string("123\0\0", 5), "123 ", false},
      {"not a searched field", um::offsym, "smith", "SMITH", false},
      {"nor is the reserved area", um::rsvd, "smith", "SMITH", false},
      {"only a-z are upper-cased", um::name, "\x82t\x82", "\x82T\x82", true},
      // Letters-adjacent and high bytes keep their case bit, wherever they fall in a word.
      {"high byte not folded", um::name, "abcdefg\xE1", "ABCDEFG\xC1", false},
      {"high byte kept", um::name, "abcdefg\xE1", "ABCDEFG\xE1", true},
      {"backquote and brace stay", um::address, "12345`{@[", "12345@[@[", false},
      {"z and a at the edges", um::address, "zzzzzzzzaaaaaaaa", "ZZZZZZZZAAAAAAAA", true},
  };
  for (const Case& c : cases) {
    UserRecord u;
    // Only this field is filled and the rest of the record stays zero, so a match can come from
    // nowhere else. The value must fit the width, as the copy below doesn't check.
    auto bytes = std::span(u.bytes).subspan(c.member.offset, c.member.width);
    std::fill(bytes.begin(), bytes.end(), ' ');
    std::copy(c.value.begin(), c.value.end(), bytes.begin());
    EXPECT_EQ(RecordMatches(u, c.text), c.match) << c.what;
  }
}

TEST(SearchMatch, NeverAcrossTwoAdjacentFields) {
  // handle (0-39) is followed straight by name (40-79) in the record.
  UserRecord u;
  // 37 blanks put abc in bytes 37 to 39, and def starts at byte 40. The raw record thus reads
  // abcdef without a gap, and only the field boundary prevents the match.
  SetText(u.bytes, um::handle, std::string(37, ' ') + "abc");
  SetText(u.bytes, um::name, "def");
  EXPECT_FALSE(RecordMatches(u, "ABCDEF"));
  EXPECT_TRUE(RecordMatches(u, "ABC"));
}

class SearchScan : public testdb::FilesFixture {};

TEST_F(SearchScan, FirstMatchWithinTheRange) {
  Write({User("Amy", "a"), User("Bob Smith", "b"), User("Cy", "c"), User("Di Smith", "d")});
  // Both ends of the range are included: 3 to 4 passes over record 2 and finds 4, while 3 to 3
  // finds nothing. A range whose end lies before its start is empty and gives 0.
  EXPECT_EQ(FindMatch(db, 1, 4, "SMITH").found, 2);
  EXPECT_EQ(FindMatch(db, 3, 4, "SMITH").found, 4);
  EXPECT_EQ(FindMatch(db, 3, 3, "SMITH").found, 0);
  EXPECT_EQ(FindMatch(db, 1, 0, "SMITH").found, 0);
}

}  // namespace
