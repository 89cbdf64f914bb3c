/*
 * Draws user records on a headless console and compares rows 1 to 22, text and colours, with what
 * the record screen should show. CraftedUser fills a record's raw bytes field by field, and
 * kCraftedRows holds the picture those values must give. The fixture copies a record into a
 * browser session, draws header and body, and reads the visible page back. Since its draws share
 * one page, a test can draw twice to see whether the second record fully covers the first. The
 * last test reaches the same picture through the whole program, from files and typed keys.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "browser/record_screen.h"
#include "terminal/headless.h"
#include "tests/support/harness.h"
#include "tests/support/session.h"
#include "userdb/fields.h"

namespace {

// A record crafted to reach the masks, words and edge cases of the screen.
UserRecord CraftedUser() {
  // Several values are picked for the way they print, so a change here usually needs a matching
  // change in kCraftedRows.
  UserRecord rec;
  SetText(rec.bytes, um::name, "JOHN SMITH");
  SetText(rec.bytes, um::ph1, "555-123-4567");
  SetText(rec.bytes, um::handle, "SMITTY");
  SetText(rec.bytes, um::ph2, "555-765-4321");
  SetText(rec.bytes, um::address, "12 MAIN STREET");
  SetText(rec.bytes, um::password, "SECRET");
  SetText(rec.bytes, um::city, "SPRINGFIELD");
  SetText(rec.bytes, um::state, "IL");
  SetText(rec.bytes, um::zip, "62701");
  SetInt(rec.bytes, um::fwd, 1);
  SetText(rec.bytes, um::fwdtoname, "JOHN DOE");
  SetText(rec.bytes, um::fwdtoaddress, "HUB");
  SetInt(rec.bytes, um::fwdtonet, 1);
  const Member* extras[] = {&um::ex1, &um::ex2, &um::ex3, &um::ex4,
                            &um::ex5, &um::ex6, &um::ex7, &um::ex8};
  for (int i = 0; i < 8; ++i) SetText(rec.bytes, *extras[i], "EXTRA " + std::to_string(i + 1));
  SetText(rec.bytes, um::laston, "010295");
  // One digit too many for the three-column field: 50 prints as " 50", but 1000 overflows and
  // prints whole behind a percent sign, as "%1000".
  SetInt(rec.bytes, um::security, 1000);
  SetInt(rec.bytes, um::sortfiles, -1);
  SetInt(rec.bytes, um::timeperday, 60);
  SetInt(rec.bytes, um::video, 1);
  SetInt(rec.bytes, um::calls, 123);
  SetInt(rec.bytes, um::totaltime, 4567);
  SetInt(rec.bytes, um::pagelen, 7);
  // Zero reads as Yes for this field, while a zero verifybday on the next line reads as No, so the
  // pair catches a mix-up of the two senses.
  SetInt(rec.bytes, um::exempt, 0);
  SetInt(rec.bytes, um::verifybday, 0);
  SetInt(rec.bytes, um::birthmonth, 3);
  SetInt(rec.bytes, um::bday, 14);
  SetInt(rec.bytes, um::byear, 1970);
  SetReal(rec.bytes, um::ldcost, 0.5f);
  SetReal(rec.bytes, um::ldtotal, 12.5f);
  SetInt(rec.bytes, um::posts, 42);
  SetInt(rec.bytes, um::emails, 123456);
  SetInt(rec.bytes, um::timebank, 0);
  SetInt(rec.bytes, um::credits, -50);
  SetText(rec.bytes, um::protocol, "Z");
  SetInt(rec.bytes, um::listings, 1);
  SetText(rec.bytes, um::flags, "A C");
  // Bits 0 and 25 are the first and last letters: A shows in the first flag column and Z 25
  // columns further right, with blanks for the clear bits between.
  SetInt(rec.bytes, um::accflags, 1 | 1 << 25);
  SetInt(rec.bytes, um::uls, 5);
  SetInt(rec.bytes, um::ulk, 999999999);
  // Overflows a four-column field. "%10000" takes six columns, 49 to 54, and so covers the first
  // digit of the next label, which is why row 17 reads "%100005. DL K" instead of "45. DL K".
  SetInt(rec.bytes, um::dls, 10000);
  SetInt(rec.bytes, um::dlk, 2048);
  SetText(rec.bytes, um::comments, "NICE GUY");
  SetText(rec.bytes, um::expdate, "123199");
  const Member* colors[] = {&um::menutxt, &um::base,      &um::prompt, &um::input,
                            &um::box,     &um::selectbar, &um::header};
  // 200 is too wide for the two-column field and prints as "%200"; 99 still fits and is shown as
  // the plain number.
  const int codes[] = {7, 15, 200, 0, 1, 99, 14};
  for (int i = 0; i < 7; ++i) SetInt(rec.bytes, *colors[i], codes[i]);
  SetText(rec.bytes, um::macroa, "HELLO");
  // NUL bytes inside a defined macro show as dots, unlike blanks. Row 21 has 64 columns for the
  // value, so HELLO is followed by 59 dots.
  for (int i = 5; i < 160; ++i) rec.bytes[um::macroa.offset + i] = 0;
  return rec;
}

// The crafted record as the screen shows it, rows 1 to 22.
const char* const kCraftedRows[] = {
    // clang-format off
    "[Record 12]                                                            [Active ]",
    "",
    "  1. Name: JOHN SMITH                                  2. Ph1: 555-123-4567",
    "  3. Handle: SMITTY                                    4. Ph2: 555-765-4321",
    "  5. Address: 12 MAIN STREET                           6. Password: ******",
    "  7. City: SPRINGFIELD                       8. State: IL   9. Zip: 62701",
    " 10. Fwd: Yes Fwd to: JOHN DOE @ HUB VirtualNET",
    " 11. Ex1: EXTRA 1        12. Ex2: EXTRA 2        13. Ex3: EXTRA 3",
    " 14. Ex4: EXTRA 4        15. Ex5: EXTRA 5        16. Ex6: EXTRA 6",
    " 17. Ex7: EXTRA 7        18. Ex8: EXTRA 8        19. Last On: 010295",
    " 20. Security: %1000 21. Sort files: Yes 22. Time/day:   60  23. Video: ANSI",
    " 24. Calls:   123    25. Total time:   4567 26. Page Len:   7 27. Exempt: Yes",
    " 28. Verify b'day: No  29. Birth month:  3 30. B. day: 14 31. B. year: 1970",
    " 32. LD cost: 0.50 33. LD total: $  12.50 34. Posts:     42 35. Emails: 123456",
    " 36. Timebank:     0 37. Credits:     -50 38. Protocol: Z  39. Listings: Single",
    " 40. Flags: A C                        41. Acc flags: A                        Z",
    " 42. # ULs:    5 43. UL K: 999999999 44. # DLs: %100005. DL K:      2048",
    " 46. Comments: NICE GUY          47. Exp. Date: 123199",
    " User's Colors: 48. Menu txt:  7  49. Base: 15  50. Prompt: %20051. Input:  0",
    " 52. Box:  1  53. Select bar: 99  54. Header: 14",
    " 55. Macro A: HELLO...........................................................",
    " 56. Macro B: <Not Defined>",
    // clang-format on
};

// The header takes [Active ] or [Deleted] from the index entry's handle, not from the user record,
// so tests that care about it set state.index before drawing.
IndexRecord EntryWithHandle(std::string_view handle) {
  IndexRecord entry;
  SetText(entry.bytes, im::handle, handle);
  return entry;
}

// Member order matters here: the session is built on the console and state refers into the
// session, so hc must be declared before owned, and owned before state.
class RecordScreen : public ::testing::Test {
 protected:
  // Replaces the record and the position but leaves state.index as the test set it. The page is
  // not cleared first, so whatever an earlier Draw left is still there to be overwritten.
  void Draw(const UserRecord& rec, int current = 12, int count = 40) {
    state.user = rec;
    state.browse.current = current;
    state.browse.count = count;
    DrawRecordHeader(state);
    DrawRecord(state);
  }
  std::string Row(int row) const { return page().Text(row); }
  std::string Text(int row, int col, int n) const { return page().Text(row, col, n); }
  Cell At(int row, int col) const { return page().at(row, col); }
  const Page& page() const { return hc.console.Shown(); }

  HeadlessConsole hc;
  TestSession owned{hc.console};
  BrowserSession& state = owned.session;
};

TEST_F(RecordScreen, EveryRowOfACraftedRecord) {
  state.index = EntryWithHandle("SMITTY");
  Draw(CraftedUser());
  for (int r = 1; r <= 22; ++r) {
    std::string want = kCraftedRows[r - 1];
    // Padding to the full width makes the comparison cover the trailing blanks too, so stray
    // characters at the right edge fail the test.
    want.resize(kCols, ' ');
    EXPECT_EQ(Row(r), want) << "row " << r;
  }
}

TEST_F(RecordScreen, Colours) {
  state.index = EntryWithHandle("SMITTY");
  Draw(CraftedUser());
  struct Case {
    int row, col, fg;
  } cases[] = {
      {1, 1, 2},   {1, 2, 3},    {1, 10, 3},  {1, 11, 2},   {1, 13, 2},  // [Record 12] and blanks
      {1, 72, 2},  {1, 73, 3},   {1, 79, 3},  {1, 80, 2},                // [Active ]
      {3, 3, 14},  {3, 5, 14},   {3, 6, 2},   {3, 12, 6},   {11, 16, 6},
      {16, 80, 6}, {7, 15, 2},   {7, 21, 2},  {7, 23, 6},   {19, 2, 4},
      {19, 15, 4}, {19, 17, 14}, {21, 15, 6}, {21, 20, 14}, {21, 78, 14},
  };
  // An attribute holds the background above the foreground, so equality with the bare foreground
  // number also proves a black background.
  for (const Case& c : cases)
    EXPECT_EQ(At(c.row, c.col).attr, c.fg) << "row " << c.row << " col " << c.col;
  // The colour left in effect matters to whatever is drawn next: the status line's blanks are
  // cleared in it.
  EXPECT_EQ(hc.console.Fg(), 6);
  EXPECT_EQ(hc.console.Bg(), 0);
}

TEST_F(RecordScreen, DeletedHeader) {
  // The blanks around the marker are deliberate: the entry must still count as deleted with them.
  state.index = EntryWithHandle("  !-*<DELETED>*-!  ");
  Draw(CraftedUser(), 1);
  EXPECT_EQ(Text(1, 1, 15), "[Record 1]     ");
  EXPECT_EQ(Text(1, 72, 9), "[Deleted]");
}

// Drawn over any earlier record, a record reads exactly as on a clean screen:
// nothing of the earlier values stays behind.
TEST_F(RecordScreen, LeavesNothingOfThePreviousRecord) {
  UserRecord other;  // all NUL bytes, then a few short or odd values
  SetInt(other.bytes, um::security, 50);
  SetInt(other.bytes, um::dls, 5);
  SetInt(other.bytes, um::video, 9);
  SetInt(other.bytes, um::listings, -1);
  SetReal(other.bytes, um::ldcost, std::nanf(""));
  SetReal(other.bytes, um::ldtotal, 1e38f);
  SetInt(other.bytes, um::fwd, 1);
  SetInt(other.bytes, um::fwdtonumber, 12);
  SetText(other.bytes, um::macrob, std::string(160, ' '));
  UserRecord no_forwarding = CraftedUser();
  SetInt(no_forwarding.bytes, um::fwd, 0);
  SetInt(no_forwarding.bytes, um::fwdtonet, 77);  // outside the network table

  for (const UserRecord* second : {&other, &no_forwarding}) {
    HeadlessConsole clean;
    TestSession owned_fresh(clean.console);
    BrowserSession& fresh = owned_fresh.session;
    fresh.user = *second;
    // Must match the defaults of Draw, or the "[Record 12]" headers of the two consoles would
    // differ.
    fresh.browse = {12, 40, ""};
    DrawRecordHeader(fresh);
    DrawRecord(fresh);

    Draw(CraftedUser());
    Draw(*second);
    // Whole cells are compared, so a blank left in the wrong colour fails as well as a leftover
    // character.
    for (int r = 1; r <= 22; ++r)
      for (int c = 1; c <= kCols; ++c)
        ASSERT_EQ(At(r, c), clean.console.Shown().at(r, c)) << "row " << r << " col " << c;
  }
  // Reads the page as the loop left it, with no_forwarding drawn last; reversing the loop's order
  // would break this check.
  EXPECT_EQ(Text(7, 11, 13), "No  Fwd to: <");
  Draw(other);
  EXPECT_EQ(Text(11, 16, 5), " 50  ");
  // Video 9 has no word of its own, so the slot is blanked and the ANSI of the crafted record must
  // be gone.
  EXPECT_EQ(Text(11, 73, 8), "        ");
  EXPECT_EQ(Text(14, 15, 20), "%NaN 33. LD total: %");
  EXPECT_EQ(Text(14, 34, 7), "%1E+38 ");
  EXPECT_EQ(Text(7, 23, 24), "   12 @  <N/A> <N/A>net ");
}

TEST_F(RecordScreen, LongValuesAreCutAtColumn80) {
  // Line mode would wrap onto row 8; the screen must cut instead.
  ASSERT_EQ(hc.console.Mode(), ConsoleMode::kLine);
  UserRecord rec = CraftedUser();
  SetText(rec.bytes, um::fwdtoname, std::string(40, 'N'));
  SetText(rec.bytes, um::fwdtoaddress, std::string(79, 'A') + "Z");
  SetInt(rec.bytes, um::dlk, -2147483647);
  Draw(rec);
  // The prefix takes 22 columns, the name 40 and the separator 3, which leaves 15 of the 80 for
  // the address.
  EXPECT_EQ(Row(7), " 10. Fwd: Yes Fwd to: " + std::string(40, 'N') + " @ " + std::string(15, 'A'));
  // Twelve characters starting at column 64 run three past the nine-column field, and the rest of
  // the row must stay blank.
  EXPECT_EQ(Text(17, 64, 17), "%-2147483647     ");
  EXPECT_EQ(Row(8).substr(0, 17), " 11. Ex1: EXTRA 1");
  EXPECT_EQ(Row(18).substr(0, 16), " 46. Comments: N");
}

TEST_F(RecordScreen, Macros) {
  // Expected text follows these rules: leading blanks are dropped, control bytes and 0xFF become
  // dots, the result is cut to 64 characters, and a macro of nothing but NULs or blanks counts as
  // undefined.
  struct Case {
    std::string stored;
    std::string shown;  // columns 15 to 80
  } cases[] = {
      {std::string(160, '\0'), "<Not Defined>"},
      {std::string(160, ' '), "<Not Defined>"},
      {"   A\rB\x03C\xFF" + std::string(148, ' ') + "\t", "A.B\x03C." + std::string(148, ' ')},
      {std::string(70, 'M'), std::string(64, 'M')},
      {"  X" + std::string(157, '\0'), "X" + std::string(63, '.')},
  };
  for (const Case& c : cases) {
    UserRecord rec = CraftedUser();
    SetText(rec.bytes, um::macrob, c.stored);
    Draw(rec);
    // The slot is compared over 66 columns although a macro fills at most 64, so columns 79 and 80
    // must be blank.
    std::string want = c.shown.substr(0, 66);
    want.resize(66, ' ');
    EXPECT_EQ(Text(22, 15, 66), want) << c.shown;
    for (int i = 0; i < 64; ++i) {
      // Dots standing in for unprintable bytes are yellow, 14, and everything else brown, 6; no
      // case stores a real full stop, so every dot here is a substitute.
      bool dot = want[i] == '.';
      ASSERT_EQ(At(22, 15 + i).fg(), dot ? 14 : 6) << c.shown << " col " << 15 + i;
    }
  }
}

TEST_F(RecordScreen, NoRecordLeavesEverySlotBlank) {
  state.index = EntryWithHandle("SMITTY");
  Draw(CraftedUser());
  state.index = IndexRecord{};
  // Position 0 of 0 means there is no record: labels stay, but values and the status bracket are
  // blank. The crafted record is drawn first so that there is something to erase.
  Draw(UserRecord{}, 0, 0);
  EXPECT_EQ(Row(1), "[Record 0]" + std::string(70, ' '));
  EXPECT_EQ(Row(7), " 10. Fwd:     Fwd to:" + std::string(59, ' '));
  EXPECT_EQ(Row(11),
            " 20. Security:       21. Sort files:     22. Time/day:       23. Video:         ");
  EXPECT_EQ(Row(16),
            " 40. Flags:" + std::string(28, ' ') + "41. Acc flags:" + std::string(27, ' '));
  EXPECT_EQ(Row(21), " 55. Macro A:" + std::string(67, ' '));
}

TEST(RecordScreenProgram, ShowsTheCraftedRecordFromTheFiles) {
  ProgramHarness h;
  std::vector<UserRecord> users(12, CraftedUser());
  // Index 11 is record 12, the one shown. Its empty password must give no asterisks, hence the
  // separate text for row 5 below.
  SetText(users[11].bytes, um::password, "");
  h.WriteBase(users);
  // B moves to the last of the twelve records and Q ends the run, whose final page is then read.
  h.keys().Type("BQ");
  ASSERT_EQ(h.Run(""), 0);
  for (int r = 3; r <= 22; ++r) {
    std::string want = kCraftedRows[r - 1];
    if (r == 5) want = "  5. Address: 12 MAIN STREET                           6. Password:";
    want.resize(kCols, ' ');
    EXPECT_EQ(h.Row(r), want) << "row " << r;
  }
  EXPECT_EQ(h.Row(1).substr(0, 11), "[Record 12]");
  // Offset 71 counts from zero, so this is column 72 to the end of the row.
  EXPECT_EQ(h.Row(1).substr(71), "[Active ]");
}

}  // namespace
