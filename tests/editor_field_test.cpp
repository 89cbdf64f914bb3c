/*
 * Runs single field edits and the whole E command on a headless console with scripted keys, then
 * compares what the two database files hold with the bytes expected. The fixture writes a base,
 * queues the field number and the keys, calls EditField and reads the records back from the files,
 * so a test sees what was stored. Keys have to be queued before the call, and an edit that leaves
 * some over fails. Armed file faults check the order of the two writes. The last tests send the
 * command through the program's loop and check the redrawn screen.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/ascii.h"
#include "base/real_text.h"
#include "browser/loop.h"
#include "editor/field_editor.h"
#include "terminal/headless.h"
#include "tests/support/file_image.h"
#include "tests/support/harness.h"
#include "tests/support/session.h"
#include "tests/userdb_files_fixture.h"
#include "userdb/fields.h"
#include "userdb/format.h"
#include "userdb/record_changes.h"

namespace {

// Blanks the whole edit line, so text typed after it replaces the old value instead of being
// inserted before it.
const std::string kCtrlY = "\x19";
const std::string kEsc = "\x1b";

// EditField on the two database files of three generated users, with the record
// on screen loaded as the interactive loop would have it.
class EditFieldTest : public testdb::FilesFixture {
 protected:
  // The files have to be written before Load(2), which reads the record through db.
  void SetUp() override {
    FilesFixture::SetUp();
    const UserBase base = MakeUserBase(3, 1);
    WriteRaw(std::string(base.dat.begin(), base.dat.end()),
             std::string(base.idx.begin(), base.idx.end()));
    hc_.console.SetMode(ConsoleMode::kFullScreen);
    Load(2);
  }

  const Page& Screen() { return hc_.console.GetPage(0); }

  // The current record as the loop reads it before a command.
  void Load(int n) {
    // A failed ASSERT leaves only Load, not the test that called it; the test then goes on with
    // whatever shown_ holds.
    current_ = n;
    ASSERT_TRUE(db.ReadUser(n, &shown_).ok());
  }
  // Also refreshes shown_, so the next edit starts from rec. A test that needs a stale screen
  // calls PutUser instead.
  void Put(const UserRecord& rec) {
    PutUser(2, rec);
    Load(2);
  }
  // Taken from the bytes of the file, not from shown_, so it gives what an edit really stored.
  UserRecord User() { return RecordOf<UserRecord>(Dat(), 2); }
  IndexRecord Entry(int n) { return RecordOf<IndexRecord>(Idx(), n); }

  // "E" has been pressed: the field number, Enter, then the keys of the edit. The
  // loop reads the record afresh before every command.
  void Edit(const std::string& field, const std::vector<std::string>& keys = {}) {
    // Without this a second edit in the same test would start from the values before the first
    // one.
    Load(current_);
    EditOnScreen(field, keys);
  }
  // The same on the record as it was last read.
  void EditOnScreen(const std::string& field, const std::vector<std::string>& keys) {
    hc_.keys.Type(field);
    hc_.keys.Key("\r");
    for (const std::string& k : keys) {
      // An extended key is two characters, NUL and its scan code, and has to arrive as one key
      // press; Type would send them as separate characters.
      if (k.size() > 1 && k[0] == '\0')
        hc_.keys.Key(k);
      else
        hc_.keys.Type(k);
    }
    // Green on black differs from the colours the tests look for, so yellow or white on blue can
    // only come from EditField itself.
    hc_.console.Color(10, 0);  // left by the command prompt
    EditField(hc_.console, db, current_, shown_, pending_delete_to_end_);
    // A key left over would also be taken by the next edit of the test as part of its field
    // number.
    EXPECT_TRUE(hc_.keys.Empty()) << "the edit ended before its keys did";
  }
  // Replaces the field's text and accepts it.
  void Enter(int field, const std::string& text) {
    // With an empty text the field is blanked and then accepted, which is not the same as
    // accepting it unchanged.
    Edit(std::to_string(field), {kCtrlY, text, "\r"});
  }

  HeadlessConsole hc_;
  int current_ = 0;
  UserRecord shown_;  // as the record screen shows it
  // A Ctrl-Q still waiting for its y can outlive an edit, so the flag is kept here across the
  // edits of one test.
  bool pending_delete_to_end_ = false;
};

TEST_F(EditFieldTest, PromptsInYellowAndIgnoresEntriesThatAreNoField) {
  const auto dat = Dat(), idx = Idx();
  for (const char* entry : {"", "0", "57", "abc", "-3", "40000", " 99 "}) {
    SCOPED_TRACE(entry);
    Edit(entry);
    // The prompt takes 30 cells and the entry 6 more, hence 36. An entry in this list may have at
    // most 6 characters, or the count of blanks wraps round.
    EXPECT_EQ(Screen().Text(25, 1, 36), "Enter field to edit [1 - 56]: " + std::string(entry) +
                                            std::string(6 - strlen(entry), ' '));
    EXPECT_EQ(Screen().at(25, 1).fg(), 14);
    // With an empty entry nothing was typed at column 31, so there is no colour to check there.
    if (*entry) {
      EXPECT_EQ(Screen().at(25, 31).fg(), 14);
    }
    EXPECT_EQ(Dat(), dat);
    EXPECT_EQ(Idx(), idx);
    EXPECT_EQ(hc_.display.beeps, 0);
  }
}

TEST_F(EditFieldTest, FieldNumbersRoundHalfToEven) {
  // 2.5 goes to field 2 and 3.5 to field 4, the two phone numbers. Rounding half up would send 2.5
  // to field 3, the handle.
  Edit("2.5", {kCtrlY, "555-1212", "\r"});
  Edit("3.5", {kCtrlY, "555-3434", "\r"});
  EXPECT_EQ(GetText(User(), um::ph1), "555-1212    ");
  EXPECT_EQ(GetText(User(), um::ph2), "555-3434    ");
}

TEST(EditFieldRule, NothingWhenThereAreNoRecords) {
  HeadlessConsole hc;
  hc.console.SetMode(ConsoleMode::kFullScreen);
  TestSession owned(hc.console);
  EXPECT_TRUE(RunCommand(owned.session, Command::kEdit));
  // A blank bottom line shows that not even the prompt for the field number was printed.
  EXPECT_EQ(hc.console.GetPage(0).Text(25), std::string(80, ' '));
}

TEST_F(EditFieldTest, EscWritesNothingEvenAfterChanges) {
  const auto dat = Dat(), idx = Idx();
  // The list mixes the kinds of field: text that is copied to the index (1, 3), the masked
  // password (6), whole numbers (20, 48), yes/no (21), code words (23, 39) and a real (32).
  for (const char* field : {"1", "3", "6", "20", "21", "23", "32", "39", "48"}) {
    SCOPED_TRACE(field);
    Edit(field, {kCtrlY, "9", kEsc});
    EXPECT_EQ(Dat(), dat);
    EXPECT_EQ(Idx(), idx);
  }
}

TEST_F(EditFieldTest, EditsInWhiteOnBlueAtTheFieldsPlace) {
  Edit("7", {kCtrlY, "Springfield", "\r"});
  const FieldInfo& city = Field(7);
  EXPECT_EQ(Screen().Text(city.row, city.value_col, 11), "Springfield");
  // Runs over the full edit width, because the blanks after the 11 typed letters must be blue as
  // well. 0x17 is background 1 times 16 plus foreground 7.
  for (int i = 0; i < city.edit_width; ++i)
    EXPECT_EQ(Screen().at(city.row, city.value_col + i).attr, 0x17) << i;
  EXPECT_EQ(GetText(User(), um::city), "Springfield" + std::string(21, ' '));
}

TEST_F(EditFieldTest, TextIsStoredWithoutLeadingBlanksAndPadded) {
  Edit("2", {kCtrlY, "  555", "\r"});
  EXPECT_EQ(GetText(User(), um::ph1), "555         ");
}

TEST_F(EditFieldTest, NameGoesIntoTheIndexEntryToo) {
  const IndexRecord before = Entry(2);
  Enter(1, "Jane Q Public");
  EXPECT_EQ(GetText(User(), um::name), "Jane Q Public" + std::string(27, ' '));
  // Built from the entry as it was, so the comparison also catches a change to any byte of it
  // outside the name.
  IndexRecord expected = before;
  SetText(expected.bytes, im::name, "Jane Q Public");
  EXPECT_EQ(Entry(2), expected);
}

TEST_F(EditFieldTest, HandleReplacesTheDeletedMarker) {
  // The marker stands in the handle of the index entry alone; the user record keeps its own
  // handle. Storing a new handle in both is what brings the user back.
  IndexRecord entry = Entry(2);
  SetText(entry.bytes, im::handle, kDeletedMarker);
  PutEntry(2, entry);
  Load(2);
  Enter(3, "Back Again");
  EXPECT_EQ(Trim(GetText(Entry(2), im::handle)), "Back Again");
  EXPECT_EQ(GetText(Entry(2), im::handle), GetText(User(), um::handle));
  EXPECT_FALSE(IsDeleted(Entry(2)));
}

TEST_F(EditFieldTest, PasswordIsMaskedWhileEditedAndStoredUpperCase) {
  UserRecord rec = User();
  SetText(rec.bytes, um::password, "secret");
  Put(rec);
  // End goes to the last cell of the line, not to the end of the text: x lands in cell 8, after
  // the blanks that follow the six letters. The mask leaves blanks as blanks.
  Edit("6", {std::string(1, '\0') + char(scan::kEnd), "x", "\r"});
  // Enter does not redraw: the screen shows the line as last drawn, masked.
  EXPECT_EQ(Screen().Text(5, 69, 8), "****** *");
  // The six letters that were not touched are raised to upper case too, since the whole text is
  // converted when it is accepted.
  EXPECT_EQ(GetText(User(), um::password), "SECRET X");

  Edit("6", {kCtrlY, "lower", kEsc});
  EXPECT_EQ(GetText(User(), um::password), "SECRET X");
}

TEST_F(EditFieldTest, TypedIntoANulFilledPasswordEndsInBlanks) {
  UserRecord rec = User();
  // SetText pads with blanks, so the NUL bytes have to be put in directly.
  std::memset(rec.bytes.data() + um::password.offset, 0, um::password.width);
  Put(rec);
  // An unchanged accept keeps the NUL bytes.
  Edit("6", {"\r"});
  EXPECT_EQ(GetText(User(), um::password), std::string(8, '\0'));
  Edit("6", {"pw", "\r"});  // insert mode pushes NULs out to the right
  EXPECT_EQ(GetText(User(), um::password), "PW      ");
}

TEST_F(EditFieldTest, YesNoAndCodeWords) {
  struct Case {
    int field;
    int64_t stored;
    std::string typed;
    int64_t expected;
  } cases[] = {
      {21, 0, "y", 1},  {21, 0, "Y", 1},      {21, 0, "yes", 1}, {21, 0, "Yes", 1},
      {21, 1, "n", 0},  {21, 1, "x", 0},      {21, 1, "", 0},    {28, 0, "YES", 1},
      {27, 1, "y", 0},  {27, 0, "n", 1},      {23, 0, "rip", 3}, {23, 0, "ansi", 1},
      {23, 0, "en", 2}, {23, 3, "as", 0},     {23, 1, "xyz", 1}, {23, 2, "A", 2},
      {39, 0, "s", 1},  {39, 1, "Double", 0}, {39, 0, "ext", 2}, {39, 1, "q", 1},
  };
  // Yes/no fields look for a leading y in either case and take anything else, even nothing, as no.
  // Field 27 stores the opposite: y gives 0 and n gives 1. Code words match by their beginning, so
  // "en" is enough for 2, while a bare "A" fits both "ansi" and "as" and leaves the stored 2
  // alone, as the unknown "xyz" leaves its 1.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.field) + " " + c.typed);
    UserRecord rec = User();
    SetInt(rec.bytes, Field(c.field).member, c.stored);
    Put(rec);
    Enter(c.field, c.typed);
    // Starts from the record as stored before the edit, so the comparison covers the other members
    // as well.
    UserRecord expected = rec;
    SetInt(expected.bytes, Field(c.field).member, c.expected);
    EXPECT_EQ(User(), expected);
  }
}

TEST_F(EditFieldTest, WordsStartFromTheShownTextAndAnUnchangedYesBecomesOne) {
  struct Case {
    int field;
    int64_t stored;
    std::string start;  // the buffer as first drawn
    int64_t after_enter;
  } cases[] = {
      {21, -1, "Yes", 1},   {27, 0, "Yes", 0},    {27, 5, "No ", 1},
      {23, 1, "ANSI ", 1},  {23, 7, "     ", 7},  {23, -1, "     ", -1},
      {39, 1, "Single", 1}, {39, 2, "Extend", 2}, {39, 5, "      ", 5},
  };
  // Enter alone turns a yes/no value into 0 or 1: a stored -1 shows as Yes and becomes 1, and a 5
  // in field 27 shows as No and becomes 1. A code that has no word shows as blanks and is kept, as
  // 7 in field 23.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.field) + " " + std::to_string(c.stored));
    UserRecord rec = User();
    SetInt(rec.bytes, Field(c.field).member, c.stored);
    Put(rec);
    Edit(std::to_string(c.field), {"\r"});
    const FieldInfo& f = Field(c.field);
    // Enter does not draw the line again, so the screen still has the text the edit started with.
    EXPECT_EQ(Screen().Text(f.row, f.value_col, f.edit_width), c.start);
    EXPECT_EQ(GetInt(User(), f.member), c.after_enter);
  }
}

TEST_F(EditFieldTest, NumbersRoundHalfToEvenAndAreLimitedToTheirMember) {
  struct Case {
    int field;
    std::string typed;
    int64_t expected;
  } cases[] = {
      {31, "12abc", 12}, {31, "", 0},          {31, "2.5", 2},           {31, "3.5", 4},
      {31, "1E3", 1000}, {31, "1E99", 32767},  {31, "-1E9", -32768},     {36, "40000", 32767},
      {20, "-7", -7},    {24, "99999", 99999}, {43, "1e12", 2147483647}, {48, "15", 15},
      {48, "", 0},       {48, "-5", 0},
  };
  // Reading stops at the first character that is no part of a number, so "12abc" is 12 and an
  // empty text 0. The limit is that of the member: 1E99 gives 32767 in field 31, 1e12 gives
  // 2147483647 in field 43, and -5 gives 0 in field 48, which takes no negative value.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.field) + " " + c.typed);
    const UserRecord before = User();
    Enter(c.field, c.typed);
    UserRecord expected = before;
    SetInt(expected.bytes, Field(c.field).member, c.expected);
    EXPECT_EQ(User(), expected);
  }
}

TEST_F(EditFieldTest, RealsReadToTheNearestSingle) {
  Enter(32, "0.1");
  EXPECT_EQ(GetReal(User(), um::ldcost), 0.1f);
  Enter(33, "1E99");
  // Too large a number becomes the largest finite single, not infinity.
  EXPECT_EQ(GetReal(User(), um::ldtotal), std::numeric_limits<float>::max());
  Enter(33, "-12.5");
  EXPECT_EQ(GetReal(User(), um::ldtotal), -12.5f);
}

TEST_F(EditFieldTest, NumberAcceptedUnchangedWritesNothing) {
  UserRecord rec = User();
  // A NaN does not survive a trip through text and 0.3f might not either, so an unchanged number
  // must not be read back from the line. The test compares file bytes because a NaN is not equal
  // to itself.
  SetReal(rec.bytes, um::ldcost, std::numeric_limits<float>::quiet_NaN());
  SetReal(rec.bytes, um::ldtotal, 0.3f);
  SetInt(rec.bytes, um::calls, 1234567);  // wider than the 5-wide field
  SetInt(rec.bytes, um::menutxt, 200);    // wider than the 2-wide field
  Put(rec);
  const auto dat = Dat();
  for (int field : {32, 33, 24, 48}) {
    Edit(std::to_string(field), {"\r"});
    EXPECT_EQ(Dat(), dat) << field;
  }
  // The wide values were edited in full, further right than the field.
  EXPECT_EQ(Screen().Text(12, 13, 7), "1234567");
  // Column 19 holds the seventh digit (13 + 6), so the edit colour reaches past the five cells of
  // the field.
  EXPECT_EQ(Screen().at(12, 19).attr, 0x17);
  EXPECT_EQ(Screen().Text(19, 31, 3), "200");
  EXPECT_EQ(Screen().Text(14, 34, 8), (ShortestRealText(0.3f) + "       ").substr(0, 8));

  // Changing a wide value works on all its digits.
  Edit("24",
       {std::string(1, '\0') + char(scan::kEnd), std::string(1, '\0') + char(scan::kDel), "\r"});
  // End stops on the seventh digit and Del takes it: 1234567 becomes 123456. A line cut to the
  // field's five cells would have lost more digits.
  EXPECT_EQ(GetInt(User(), um::calls), 123456);
  // Three digits fit because the stored 200 made the line three cells wide; 999 is then limited to
  // 255, the top of the member.
  Edit("48", {kCtrlY, "999", "\r"});
  EXPECT_EQ(GetInt(User(), um::menutxt), 255);
}

TEST_F(EditFieldTest, ForwardingOffClearsTheGroupOnlyWhenOn) {
  UserRecord rec = User();
  SetInt(rec.bytes, um::fwd, 0);
  SetText(rec.bytes, um::fwdtoname, "SOMEBODY");
  Put(rec);
  const auto dat = Dat();
  // No keys follow the number, since this field acts at once. The name set above has to stay: a
  // user whose forwarding is off already is not written.
  Edit("10");
  EXPECT_EQ(Dat(), dat);

  SetInt(rec.bytes, um::fwd, 1);
  SetInt(rec.bytes, um::fwdtonumber, 12);
  SetInt(rec.bytes, um::fwdtonet, 3);
  Put(rec);
  Edit("10");
  UserRecord expected = rec;
  SwitchForwardingOff(expected);
  EXPECT_EQ(User(), expected);
  // Checked literally as well, because expected was made with SwitchForwardingOff and would follow
  // a mistake in it.
  EXPECT_EQ(GetText(User(), um::fwdtoaddress), std::string(80, ' '));
}

TEST_F(EditFieldTest, MacroClearOnlyWhenDefined) {
  UserRecord rec = User();
  // Two forms of an undefined macro: blanks in the first, NUL bytes in the second. Neither may
  // cause a write.
  SetText(rec.bytes, um::macroa, "");
  std::memset(rec.bytes.data() + um::macrob.offset, 0, um::macrob.width);
  Put(rec);
  const auto dat = Dat();
  Edit("55");
  Edit("56");
  EXPECT_EQ(Dat(), dat);

  SetText(rec.bytes, um::macroa, "/go files");
  Put(rec);
  Edit("55");
  UserRecord expected = rec;
  // A cleared macro is filled with NUL bytes, not with blanks.
  std::memset(expected.bytes.data() + um::macroa.offset, 0, um::macroa.width);
  EXPECT_EQ(User(), expected);
}

TEST_F(EditFieldTest, TogglesShowTheHintAndWriteOnlyWhenAccepted) {
  UserRecord rec = User();
  SetText(rec.bytes, um::flags, "A");
  // Bits 31 and 30 belong to no letter and have to come through each toggle. The cast is needed
  // because the member is signed.
  SetInt(rec.bytes, um::accflags, static_cast<int32_t>(0xC0000001u));
  Put(rec);
  const auto dat = Dat();
  Edit("40", {"a", "b", kEsc});
  EXPECT_EQ(Screen().Text(25, 1, 52), " A-Z Toggles, Space or [Enter] = Exit, [ESC] = Abort");
  EXPECT_EQ(Screen().at(25, 2).fg(), 14);
  Edit("41", {"z", kEsc});
  EXPECT_EQ(Dat(), dat);

  Edit("40", {"a", "b", " "});
  Edit("41", {"a", "c", "z", "z", "\r"});
  // Each letter has its own cell, so A going off leaves a blank before B. In the bit set a clears
  // bit 0, c sets bit 2 and z twice changes nothing: 0xC0000001 becomes 0xC0000004.
  EXPECT_EQ(GetText(User(), um::flags), " B" + std::string(24, ' '));
  EXPECT_EQ(static_cast<uint32_t>(GetInt(User(), um::accflags)), 0xC0000004u);
}

TEST_F(EditFieldTest, MembersChangedMeanwhileByTheBbsSurvive) {
  UserRecord rec = User();
  SetInt(rec.bytes, um::accflags, 0);
  SetText(rec.bytes, um::flags, "");
  Put(rec);
  // The screen was drawn; then the BBS logs the user in and changes the record.
  UserRecord theirs = rec;
  SetInt(theirs.bytes, um::calls, 4242);
  SetText(theirs.bytes, um::laston, "010199");
  SetInt(theirs.bytes, um::accflags, static_cast<int32_t>(0x80000000u));
  SetText(theirs.bytes, um::flags, "XY");
  // Not Put, which would load this record into shown_ and hide the case under test.
  PutUser(2, theirs);

  EditOnScreen("9", {kCtrlY, "12345", "\r"});
  EditOnScreen("41", {"b", "\r"});
  EditOnScreen("40", {"c", "\r"});
  // The edits are applied to the record now in the file. Toggles count as differences from the
  // screen: b adds bit 1 to 0x80000000, and c fills the third cell after XY, although the screen
  // showed neither of these values.
  UserRecord expected = theirs;
  SetText(expected.bytes, um::zip, "12345");
  SetInt(expected.bytes, um::accflags, static_cast<int32_t>(0x80000002u));
  SetText(expected.bytes, um::flags, "XYC");
  EXPECT_EQ(User(), expected);
}

TEST_F(EditFieldTest, FailedRecordWritePutsTheEntryBackAndSaysSo) {
  const auto dat = Dat(), idx = Idx();
  fault::Arm(FileOp::kWrite, "USERFILE.DAT");
  Edit("1", {kCtrlY, "Nobody", "\r", "x"});  // x: the key that the message waits for
  // The entry had been written before the record failed. If it were not put back, the index would
  // name a user whose record still has the old name.
  EXPECT_EQ(Idx(), idx);
  EXPECT_EQ(Dat(), dat);
  const std::string message = "Write to USERFILE.DAT failed at record 2. Press any key to resume.";
  EXPECT_EQ(Screen().Text(25, 1, message.size()), message);
  EXPECT_EQ(Screen().at(25, 1).fg(), 12);
}

TEST_F(EditFieldTest, TheIndexEntryIsWrittenFirst) {
  const auto dat = Dat(), idx = Idx();
  fault::Arm(FileOp::kSync, "USERFILE.IDX");
  Edit("3", {kCtrlY, "Nobody", "\r", "x"});
  // The fault hits the sync of the index, so an untouched record shows that the entry must be on
  // disk before the record is written.
  EXPECT_EQ(Dat(), dat);  // the record waits for its entry
  const std::string message = "Write to USERFILE.IDX failed at record 2. Press any key to resume.";
  EXPECT_EQ(Screen().Text(25, 1, message.size()), message);
}

// Random records, every field, Enter only: nothing outside the field changes, and
// number and colour fields not even the field.
TEST_F(EditFieldTest, EnterAloneChangesNothingOutsideTheField) {
  // A fixed seed gives the same records in each run, so a failure can be repeated.
  std::mt19937 rng(7);
  const float specials[] = {std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(), -3.4e38f, 1e30f, 0.1f};
  for (int round = 0; round < 6; ++round) {
    UserRecord rec;
    for (uint8_t& b : rec.bytes) b = static_cast<uint8_t>(rng() % 4 == 0 ? ' ' : rng());
    SetReal(rec.bytes, um::ldcost, specials[round % 5]);
    SetReal(rec.bytes, um::ldtotal, specials[(round + 2) % 5]);
    // Small values outside the usual codes, which random bytes would hardly ever produce.
    SetInt(rec.bytes, um::sortfiles, -1);
    SetInt(rec.bytes, um::video, 4 + round);
    SetInt(rec.bytes, um::listings, -2 - round);
    for (int number = 1; number <= kFieldCount; ++number) {
      SCOPED_TRACE("round " + std::to_string(round) + " field " + std::to_string(number));
      const FieldInfo& f = Field(number);
      // Puts the record back for each field, so an allowed change in one field does not show up as
      // damage in the next.
      Put(rec);
      // Read anew for each field, because fields 1 and 3 copy the random name and handle into the
      // entry, and they stay there.
      const IndexRecord entry = Entry(2);
      // These two kinds take no key after the number; an Enter sent to them would be left in the
      // queue and fail the edit.
      const bool acts_at_once = f.kind == FieldKind::kForwarding || f.kind == FieldKind::kMacro;
      Edit(std::to_string(number),
           acts_at_once ? std::vector<std::string>{} : std::vector<std::string>{"\r"});
      int first = f.member.offset, end = first + f.member.width;
      // Switching forwarding off clears a run of members, from the switch itself to the end of
      // fwdtonet.
      if (f.kind == FieldKind::kForwarding) end = um::fwdtonet.offset + um::fwdtonet.width;
      const bool number_kind =
          f.kind == FieldKind::kInt || f.kind == FieldKind::kReal || f.kind == FieldKind::kColor;
      const UserRecord after = User();
      for (int i = 0; i < kUserRecordSize; ++i)
        if (number_kind || i < first || i >= end) {
          ASSERT_EQ(after.bytes[i], rec.bytes[i]) << i;
        }
      const IndexRecord entry_after = Entry(2);
      const Member* copied = number == 1 ? &im::name : number == 3 ? &im::handle : nullptr;
      for (int i = 0; i < kIndexRecordSize; ++i) {
        // Accepting a name or handle copies it to the entry even when unchanged, so those bytes
        // may differ here.
        if (copied && i >= copied->offset && i < copied->offset + copied->width) continue;
        ASSERT_EQ(entry_after.bytes[i], entry.bytes[i]) << "entry byte " << i;
      }
    }
  }
}

}  // namespace

// The E command through the whole program: the loop reads the record again after
// the edit and redraws it, so the screen shows what the files now hold.
class EditCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int n = 1; n <= 3; ++n) users_.push_back(MakeUser(n, 1));
    // The vector counts from 0, so this is user 2, the one Run steps to.
    UserRecord& rec = users_[1];
    SetInt(rec.bytes, um::exempt, 1);
    SetInt(rec.bytes, um::fwd, 1);
    SetText(rec.bytes, um::fwdtoname, "SYSOP");
    SetText(rec.bytes, um::flags, "AB");
    h_.WriteBase(users_);
  }
  // An armed fault is not part of the fixture object and would otherwise reach into the next test.
  void TearDown() override { fault::Clear(); }
  // From the record screen of user 2: the keys, then Q.
  void Run(std::string_view keys, int status = 0) {
    // The program starts at the first record and + moves on to user 2. All keys are queued before
    // it runs, and the final Q ends it.
    h_.keys().Type("+");
    h_.keys().Type(keys);
    h_.keys().Type("Q");
    EXPECT_EQ(h_.Run(""), status);
    EXPECT_TRUE(h_.keys().Empty());
  }
  std::string At(int field, int width) {
    return h_.Screen().Text(Field(field).row, Field(field).value_col, width);
  }

  std::vector<UserRecord> users_;
  ProgramHarness h_;
};

TEST_F(EditCommand, TheRedrawnScreenShowsTheStoredResult) {
  // Field 27 is stored inverted, so y turns the 1 into 0. Field 10 needs no key after its number.
  // A hex escape takes in any hex digits that follow, so text starting with A to F after \x19
  // needs a split literal.
  Run("E27\ry\r"
      "E10\r"
      "E1\r\x19Jane Doe\r");
  EXPECT_EQ(GetInt(h_.User(2), um::exempt), 0);
  EXPECT_EQ(At(27, 3), "Yes");
  EXPECT_EQ(GetInt(h_.User(2), um::fwd), 0);
  EXPECT_EQ(h_.Screen().Text(7, kFwdToValueCol, 5), "<N/A>");
  EXPECT_EQ(At(1, 10), "Jane Doe  ");
  EXPECT_EQ(Trim(GetText(h_.Entry(2), im::name)), "Jane Doe");
  // Only the three edited members changed.
  UserRecord expected = users_[1];
  SetInt(expected.bytes, um::exempt, 0);
  SwitchForwardingOff(expected);
  SetText(expected.bytes, um::name, "Jane Doe");
  EXPECT_EQ(h_.User(2), expected);
}

TEST_F(EditCommand, AbandonedEditsShowTheStoredValueAgain) {
  const auto dat = h_.Dat(), idx = h_.Idx();
  Run("E40\rabcd\x1b"
      "E5\r\x19Nowhere\x1b");
  EXPECT_EQ(h_.Dat(), dat);
  EXPECT_EQ(h_.Idx(), idx);
  // The toggles would have left C and D on the screen; AB shows that the redraw took the stored
  // flags.
  EXPECT_EQ(h_.Screen().Text(16, 13, 4), "AB  ");
  EXPECT_EQ(At(5, 40), GetText(users_[1], um::address));
}

TEST_F(EditCommand, AFailedWriteIsReportedAndTheLoopGoesOn) {
  const auto dat = h_.Dat(), idx = h_.Idx();
  fault::Arm(FileOp::kWrite, "USERFILE.DAT");
  // The message waits for a key (the blank) before the loop redraws; the Q that
  // ends the run then gives status 1, as after any failed change.
  Run("E3\r\x19Someone\r ", 1);
  EXPECT_EQ(h_.Dat(), dat);
  EXPECT_EQ(h_.Idx(), idx);
  // The old handle is on the screen again, not the rejected text, because the loop reads the
  // record after the failed edit.
  EXPECT_EQ(At(3, 40), GetText(users_[1], um::handle));
}
