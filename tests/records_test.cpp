/*
 * Pins down the stored form of a user record: where its members lie, how numbers and texts are
 * coded in its bytes, and how many records a file length stands for. The layout test walks a
 * hand-written list of members, while the codec test checks bytes at fixed offsets, so moving a
 * member has to be matched in both.
 */
#include "userdb/records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "base/ascii.h"
#include "userdb/fields.h"

namespace {

// The order matters: members are listed as they lie in the record, and the tiling test expects
// each to start where the one before it ends.
std::vector<Member> AllUserMembers() {
  using namespace um;
  return {handle,       name,        address,      city,       state,
          zip,          ph1,         ph2,          password,   fwd,
          fwdtoname,    fwdtonumber, fwdtoaddress, fwdtonet,   ldcost,
          ldtotal,      sortfiles,   pagelen,      birthmonth, bday,
          byear,        flags,       accflags,     security,   laston,
          timeperday,   timect,      calls,        totaltime,  video,
          exempt,       verifybday,  menutxt,      base,       prompt,
          input,        box,         selectbar,    header,     ex1,
          ex2,          ex3,         ex4,          ex5,        ex6,
          ex7,          ex8,         macroa,       macrob,     uls,
          ulk,          dls,         dlk,          posts,      emails,
          postsread,    timebank,    credits,      comments,   protocol,
          testid1,      testtd2,     offsym,       expdate,    reservedauthor,
          lastcalltime, listings,    rsvd};
}

TEST(UserRecordLayout, MembersTileTheRecordExactly) {
  int next = 0;
  for (const Member& m : AllUserMembers()) {
    EXPECT_EQ(m.offset, next) << m.name;
    // Taken from the member's own offset, so one misplaced member does not make all the later ones
    // fail as well.
    next = m.offset + m.width;
  }
  EXPECT_EQ(next, kUserRecordSize);
}

TEST(UserRecordLayout, FieldTableIsNumberedInOrder) {
  // Field n therefore sits at kFields[n - 1].
  for (int i = 0; i < kFieldCount; ++i) EXPECT_EQ(kFields[i].number, i + 1);
  // Text fields are edited at their full width.
  for (const FieldInfo& f : kFields) {
    if (f.kind == FieldKind::kText) {
      EXPECT_EQ(f.edit_width, f.member.width) << f.number;
    }
  }
}

TEST(UserRecordLayout, CodecsAreLittleEndianAndKeepOtherBytes) {
  UserRecord rec;
  rec.bytes.fill(0xAA);
  // -2 in 16 bits is 0xFFFE, stored low byte first, and the 0xAA after it shows that only two
  // bytes were written.
  SetInt(rec.bytes, um::security, -2);
  EXPECT_EQ(rec.bytes[373], 0xFE);
  EXPECT_EQ(rec.bytes[374], 0xFF);
  EXPECT_EQ(rec.bytes[375], 0xAA);
  EXPECT_EQ(GetInt(rec, um::security), -2);
  SetInt(rec.bytes, um::calls, 0x01020304);
  EXPECT_EQ(rec.bytes[385], 0x04);
  EXPECT_EQ(rec.bytes[388], 0x01);
  SetReal(rec.bytes, um::ldtotal, 12.5f);
  EXPECT_EQ(GetReal(rec, um::ldtotal), 12.5f);
  SetText(rec.bytes, um::state, "ABCD");
  EXPECT_EQ(GetText(rec, um::state), "ABC");
  SetText(rec.bytes, um::zip, "12");
  EXPECT_EQ(GetText(rec, um::zip), std::string("12        "));
  // 200 has the top bit of its byte set, so reading the byte as signed would give -56.
  SetInt(rec.bytes, um::menutxt, 200);
  EXPECT_EQ(GetInt(rec, um::menutxt), 200);
}

TEST(UserRecordLayout, CountRoundsHalfToEven) {
  // A record takes 1048 bytes, so 524 is exactly half of one: 10.5 records round to 10 and 11.5 to
  // 12. A remainder of 500 is below half and drops, while 600 rounds up. The 40000 case is a count
  // too large for a signed 16-bit number.
  struct Case {
    int64_t length;
    int64_t count;
  } cases[] = {{0, 0},
               {10 * 1048, 10},
               {10 * 1048 + 600, 11},
               {10 * 1048 + 500, 10},
               {10 * 1048 + 524, 10},
               {11 * 1048 + 524, 12},
               {int64_t{40000} * 1048, 40000}};
  for (const Case& c : cases) EXPECT_EQ(RecordCountForLength(c.length), c.count) << c.length;
}

TEST(UserRecordLayout, TrimKeepsNulBytes) {
  EXPECT_EQ(Trim("  ab  "), "ab");
  // The length is given because a string built from the bare literal would end at its leading NUL.
  EXPECT_EQ(Trim(std::string("\0ab\0", 4)), std::string("\0ab\0", 4));
  EXPECT_EQ(Trim("    "), "");
}

}  // namespace
