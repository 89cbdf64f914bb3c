/*
 * Runs the functions that edit a user record, and in one test its index entry, on records held in
 * memory. Several tests fill a record with one byte value, keep a copy, make the change, then
 * check both the member's new value and, through ExpectOnlyChanged, that no byte around it moved.
 * SetInt and SetText prepare the starting state, while GetInt, GetText and GetReal read the result
 * back.
 */
#include "userdb/record_changes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "base/ascii.h"

namespace {

// A write that strays outside its member shows up only if it differs from the fill, so the tests
// that compare surrounding bytes use a value such as 0x41 or 0x99 that the change itself would
// hardly write.
UserRecord Filled(uint8_t byte) {
  UserRecord rec;
  rec.bytes.fill(byte);
  return rec;
}

// Every byte outside [offset, offset + width) is as in `before`.
void ExpectOnlyChanged(const UserRecord& before, const UserRecord& after, int offset, int width) {
  for (int i = 0; i < kUserRecordSize; ++i) {
    if (i >= offset && i < offset + width) continue;
    // ASSERT_EQ leaves only this helper, so a mismatch reports its first byte and the calling test
    // still goes on.
    ASSERT_EQ(before.bytes[i], after.bytes[i]) << "byte " << i;
  }
}

TEST(SwitchForwardingOff, ClearsTheWholeGroupOnlyWhenOn) {
  UserRecord rec = Filled(0x41);
  // Only the switch is zero here. The rest of the group still holds 0x41 bytes, so the comparison
  // of whole records shows that a switch already off leaves old forwarding data in place.
  SetInt(rec.bytes, um::fwd, 0);
  UserRecord off = rec;
  EXPECT_FALSE(SwitchForwardingOff(off));
  EXPECT_EQ(off, rec);

  SetInt(rec.bytes, um::fwd, -1);
  UserRecord on = rec;
  EXPECT_TRUE(SwitchForwardingOff(on));
  EXPECT_EQ(GetInt(on, um::fwd), 0);
  EXPECT_EQ(GetText(on, um::fwdtoname), std::string(40, ' '));
  EXPECT_EQ(GetInt(on, um::fwdtonumber), 0);
  EXPECT_EQ(GetText(on, um::fwdtoaddress), std::string(80, ' '));
  EXPECT_EQ(GetInt(on, um::fwdtonet), 0);
  // The allowed span runs from the start of fwd to the end of fwdtonet, so it relies on the
  // forwarding members lying next to each other in the record.
  ExpectOnlyChanged(rec, on, um::fwd.offset,
                    um::fwdtonet.offset + um::fwdtonet.width - um::fwd.offset);
}

TEST(ClearMacro, EmptyMacrosStayAndOthersBecomeNul) {
  struct Case {
    std::string stored;
    bool defined;
  } cases[] = {
      {std::string(160, ' '), false},
      {std::string(160, '\0'), false},
      {"  /go main" + std::string(150, ' '), true},
      // Only all 160 bytes NUL counts as empty; a NUL among blanks is text.
      {std::string(159, ' ') + '\0', true},
  };
  for (const Case& c : cases) {
    UserRecord rec = Filled(0x55);
    SetText(rec.bytes, um::macrob, c.stored);
    // Copied after SetText, so the later comparisons measure ClearMacro alone and not the
    // preparation.
    const UserRecord before = rec;
    EXPECT_EQ(MacroDefined(rec, um::macrob), c.defined) << c.stored;
    EXPECT_EQ(ClearMacro(rec, um::macrob), c.defined) << c.stored;
    if (c.defined)
      EXPECT_EQ(GetText(rec, um::macrob), std::string(160, '\0'));
    else
      EXPECT_EQ(rec, before);
    ExpectOnlyChanged(before, rec, um::macrob.offset, um::macrob.width);
  }
}

TEST(FlagLetters, BlankAndNulAreOffAnythingElseIsOn) {
  UserRecord rec = Filled(0x77);
  // Each letter has its own byte, A first and Z last of 26. The NUL is appended as a char because
  // inside a literal it would end the string; SetText pads the remaining 22 bytes with blanks.
  SetText(rec.bytes, um::flags, std::string("A") + ' ' + '#' + '\0');
  const UserRecord before = rec;
  ToggleFlagLetter(rec, 'A');  // on -> blank
  ToggleFlagLetter(rec, 'B');  // blank -> B
  ToggleFlagLetter(rec, 'C');  // '#' counts as on -> blank
  ToggleFlagLetter(rec, 'D');  // NUL counts as off -> D
  ToggleFlagLetter(rec, 'Z');  // blank pad -> Z
  // A and C went blank, B and D came on, and the 21 blanks are E to Y, which puts Z in the last of
  // the 26 bytes.
  EXPECT_EQ(GetText(rec, um::flags), " B D" + std::string(21, ' ') + "Z");
  ToggleFlagLetter(rec, 'C');
  EXPECT_EQ(GetText(rec, um::flags).substr(0, 4), " BCD");
  // B is already on, so setting it must leave it on, where a toggle would blank it.
  SetFlagLetter(rec, 'B', true);
  SetFlagLetter(rec, 'Z', false);
  EXPECT_EQ(GetText(rec, um::flags), " BCD" + std::string(22, ' '));
  ExpectOnlyChanged(before, rec, um::flags.offset, um::flags.width);
}

TEST(AccFlags, LettersAreBitsAndTheTopSixNeverChange) {
  UserRecord rec = Filled(0x00);
  // A is bit 0 and C is bit 2, so the two together give 1 + 4 = 5, and dropping A leaves 4.
  ToggleAccFlag(rec, 'A');
  ToggleAccFlag(rec, 'C');
  EXPECT_EQ(GetInt(rec, um::accflags), 5);
  ToggleAccFlag(rec, 'A');
  EXPECT_EQ(GetInt(rec, um::accflags), 4);

  // Bits 26-31 set, the sign bit included.
  SetInt(rec.bytes, um::accflags, static_cast<int32_t>(0xFC000000u));
  // Z is bit 25, the highest letter: 0xFC000000 + 0x02000000 = 0xFE000000, with the six bits above
  // it kept.
  ToggleAccFlag(rec, 'Z');
  EXPECT_EQ(static_cast<uint32_t>(GetInt(rec, um::accflags)), 0xFE000000u);
  ToggleAccFlag(rec, 'Z');
  SetAccFlag(rec, 'B', true);
  // Set twice on purpose: the second call must change nothing, where a toggle would clear the bit
  // again.
  SetAccFlag(rec, 'B', true);
  EXPECT_EQ(static_cast<uint32_t>(GetInt(rec, um::accflags)), 0xFC000002u);
  SetAccFlag(rec, 'B', false);
  EXPECT_EQ(static_cast<uint32_t>(GetInt(rec, um::accflags)), 0xFC000000u);
}

// Ties go to the even neighbour, so 2.5 gives 2 but 3.5 gives 4. A value beyond the member's range
// stops at its nearest end: 40000 in the 16-bit timebank becomes 32767, where merely keeping the
// low 16 bits would give -25536. The one-byte menutxt is unsigned, so its range is 0 to 255.
TEST(StoreNumber, RoundsHalfToEvenAndLimitsToTheMember) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    Member member;
    double value;
    int64_t stored;
  } cases[] = {
      {um::security, 2.5, 2},         {um::security, 3.5, 4},
      {um::security, -2.5, -2},       {um::timebank, 40000, 32767},
      {um::timebank, -40000, -32768}, {um::byear, 1e99, 32767},
      {um::byear, -inf, -32768},      {um::calls, 3e9, 2147483647},
      {um::calls, -3e9, -2147483648}, {um::calls, 123456789, 123456789},
      {um::menutxt, 15, 15},          {um::menutxt, -1, 0},
      {um::menutxt, 300, 255},        {um::menutxt, 254.5, 254},
  };
  for (const Case& c : cases) {
    UserRecord rec = Filled(0x99);
    const UserRecord before = rec;
    StoreNumber(rec, c.member, c.value);
    EXPECT_EQ(GetInt(rec, c.member), c.stored) << c.member.name << " " << c.value;
    ExpectOnlyChanged(before, rec, c.member.offset, c.member.width);
  }
}

TEST(StoreNumber, RealsGoToTheNearestSingleWithinTheFiniteRange) {
  UserRecord rec;
  StoreNumber(rec, um::ldcost, 0.1);
  EXPECT_EQ(GetReal(rec, um::ldcost), 0.1f);
  // 1e99 does not fit a single, so the largest finite value is stored in place of infinity.
  StoreNumber(rec, um::ldtotal, 1e99);
  EXPECT_EQ(GetReal(rec, um::ldtotal), std::numeric_limits<float>::max());
  StoreNumber(rec, um::ldtotal, -1e99);
  EXPECT_EQ(GetReal(rec, um::ldtotal), -std::numeric_limits<float>::max());
}

TEST(StoreText, PadsWithBlanksAndCuts) {
  UserRecord rec = Filled(0);
  StoreText(rec, um::state, "N");
  EXPECT_EQ(GetText(rec, um::state), "N  ");
  StoreText(rec, um::state, "ABCD");
  EXPECT_EQ(GetText(rec, um::state), "ABC");
  // The byte just past the three of state must still be zero; the cut-off D would land there if
  // the text ran over.
  EXPECT_EQ(rec.bytes[um::state.offset + 3], 0);
}

TEST(StoreNameOrHandle, CopiesIntoTheEntryAndKeepsTheMarkerOnlyWhenAsked) {
  UserRecord rec;
  IndexRecord entry;
  // The entry starts out marked deleted, and its record number is set so that the last check can
  // show it survives the edits.
  SetText(entry.bytes, im::handle, kDeletedMarker);
  SetInt(entry.bytes, im::recno, 7);

  StoreNameOrHandle(rec, entry, 1, "JOHN DOE", true);
  EXPECT_EQ(GetText(rec, um::name), GetText(entry, im::name));
  EXPECT_EQ(Trim(GetText(entry, im::name)), "JOHN DOE");

  // Field 3 is the handle, the place where the entry keeps its deleted marker. With true the
  // record takes the new handle but the entry keeps the marker; with false, below, the handle
  // overwrites it and the entry is no longer deleted.
  StoreNameOrHandle(rec, entry, 3, "JD", true);
  EXPECT_EQ(Trim(GetText(rec, um::handle)), "JD");
  EXPECT_TRUE(IsDeleted(entry));

  StoreNameOrHandle(rec, entry, 3, "JD", false);
  EXPECT_EQ(GetText(entry, im::handle), GetText(rec, um::handle));
  EXPECT_FALSE(IsDeleted(entry));
  EXPECT_EQ(GetInt(entry, im::recno), 7);
}

}  // namespace
