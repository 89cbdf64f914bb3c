#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "report/findings.h"
#include "tests/userdb_files_fixture.h"
#include "userdb/audit.h"
#include "userdb/fields.h"

namespace {

using testdb::EntryFor;
// A user as the board makes one, with a password: only what a test sets is a finding.
UserRecord User(const std::string& name, const std::string& handle) {
  UserRecord u = testdb::User(name, handle);
  SetText(u.bytes, um::password, "PW");
  return u;
}

class Audit : public testdb::FilesFixture {
 protected:
  AuditResult Run() {
    lines.clear();
    return AuditDatabase(db, [&](const Finding& f) { lines.push_back(FindingText(f)); });
  }
  std::vector<std::string> lines;
};

TEST_F(Audit, ReportsEveryKindOfFindingInRecordOrder) {
  std::vector<UserRecord> users;
  for (int i = 1; i <= 13; ++i) {
    UserRecord u = User("User " + std::to_string(i), "Handle " + std::to_string(i));
    SetText(u.bytes, um::laston, "010125");
    users.push_back(u);
  }
  std::vector<IndexRecord> entries;
  for (size_t i = 0; i < users.size(); ++i) entries.push_back(EntryFor(users[i], int(i) + 1));

  SetText(entries[0].bytes, im::name, "Someone Else");  // 1: index name
  SetText(entries[1].bytes, im::handle, "Other");       // 2: index handle
  SetInt(entries[2].bytes, im::recno, 7);               // 3: record number
  SetText(users[3].bytes, um::name, "  user 1 ");       // 4: same name as 1
  SetText(users[3].bytes, um::handle, "HANDLE 2");      // 4: same handle as 2
  users[4].bytes[um::city.offset + 2] = '\t';           // 5: control byte in City
  users[4].bytes[um::comments.offset] = 0x1B;           // 5: and in Comments
  users[4].bytes[um::macroa.offset] = '\r';             // macros may hold them
  SetInt(users[5].bytes, um::video, 4);                 // 6: video code
  SetInt(users[5].bytes, um::listings, -1);             // 6: listings code
  SetText(users[6].bytes, um::laston, "133199");        // 7: not a date
  SetText(users[6].bytes, um::expdate, "12 31 ");       // 7: nor this
  SetText(users[7].bytes, um::name, "");                // 8: active without a name
  SetText(users[7].bytes, um::handle, "");              // a blank handle is not compared
  SetText(users[8].bytes, um::name, "User 1");          // 9: past the index, active
  SetInt(users[9].bytes, um::calls, -3);                // 10: negative counts
  SetInt(users[9].bytes, um::timebank, -1);
  SetInt(users[9].bytes, um::credits, 0);               // 0 is fine
  SetReal(users[10].bytes, um::ldcost, std::nanf(""));  // 11: reals not finite
  SetReal(users[10].bytes, um::ldtotal, -INFINITY);
  SetInt(users[11].bytes, um::birthmonth, 13);  // 12: a birth date that cannot be
  SetInt(users[11].bytes, um::byear, 12345);
  SetText(users[12].bytes, um::password, "");  // 13: active without a password
  entries[7] = EntryFor(users[7], 8);
  entries[3] = EntryFor(users[3], 4);
  entries.resize(8);  // the index is short, and a partial record ends the file
  WriteRaw(testdb::Join(users) + std::string(100, 'x'), testdb::Join(entries));

  const AuditResult result = Run();
  ASSERT_TRUE(result.status.ok()) << result.status.failure();
  // The values as the record holds them; the report gives them as glyphs.
  const std::vector<std::string> expected = {
      "USERFILE.IDX holds 8 entries for 13 records.",
      "USERFILE.DAT ends in a partial record of 100 bytes after 13 whole records.",
      "Record 1: the index name \"Someone Else\" differs from the record's \"User 1\".",
      "Record 2: the index handle \"Other\" differs from the record's \"Handle 2\".",
      "Record 3: the index entry's record number is 7, not 3.",
      "Record 4: same name as record 1 (\"user 1\").",
      "Record 4: same handle as record 2 (\"HANDLE 2\").",
      "Record 5: control byte in City (\"\t\").",
      "Record 5: control byte in Comments (\"\x1B\").",
      "Record 6: Video code 4 is out of range.",
      "Record 6: Listings code -1 is out of range.",
      "Record 7: Last On \"133199\" is not a date.",
      "Record 7: Exp. Date \"12 31\" is not a date.",
      "Record 8: active user without a name.",
      "Record 9: same name as record 1 (\"User 1\").",
      "Record 10: Calls is negative (-3).",
      "Record 10: Timebank is negative (-1).",
      "Record 11: LD cost is not a finite number (NaN).",
      "Record 11: LD total is not a finite number (-Inf).",
      "Record 12: Birth month 13 is not 1 to 12.",
      "Record 12: B. day 0 is not 1 to 31.",
      "Record 12: B. year 12345 is not 0 to 9999.",
      "Record 13: active, and has no password.",
  };
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(result.findings, static_cast<int>(expected.size()));
  EXPECT_EQ(result.records, 13);
  EXPECT_EQ(AuditKindLines(result),
            "    1 index with more or fewer entries than records\n"
            "    1 partial record at the end of the user file\n"
            "    1 index name differs from the record\n"
            "    1 index handle differs from the record\n"
            "    1 index record number differs\n"
            "    2 same name\n"
            "    1 same handle\n"
            "    1 active user without a name\n"
            "    1 active user without a password\n"
            "    2 control byte in a text\n"
            "    2 video or listings code out of range\n"
            "    2 date that is not a date\n"
            "    2 negative count\n"
            "    2 real that is not finite\n"
            "    3 birth date that cannot be\n");
  EXPECT_EQ(AuditSummaryLine(result), "23 findings in 13 records.");
}

// A deleted user is compared with no one and may lack a password; a birth date
// never given (all three 0) is no finding, nor is a birth date that can be.
TEST_F(Audit, DeletedUsersAreNotComparedAndUnsetDatesAreFine) {
  UserRecord a = User("Same", "Same");
  SetInt(a.bytes, um::birthmonth, 12);
  SetInt(a.bytes, um::bday, 31);
  SetInt(a.bytes, um::byear, 1970);
  UserRecord b = User("same", "SAME");
  SetText(b.bytes, um::password, "");
  std::string unset(6, '\0');
  unset[2] = ' ';
  SetText(b.bytes, um::laston, unset);
  IndexRecord deleted = EntryFor(b, 2);
  SetText(deleted.bytes, im::handle, std::string(kDeletedMarker));
  Write({a, b}, {EntryFor(a, 1), deleted});
  const AuditResult result = Run();
  EXPECT_TRUE(lines.empty()) << lines.front();
  EXPECT_EQ(AuditSummaryLine(result), "No findings in 2 records.");
}

// A blank side of a disagreement is shown as an empty text, in a line of its own as
// in the findings written out.
TEST_F(Audit, ABlankNameOrHandleOnEitherSideIsShownEmpty) {
  UserRecord u = User("", "H");
  IndexRecord entry = EntryFor(u, 1);
  SetText(entry.bytes, im::name, "Someone");
  SetText(entry.bytes, im::handle, "");
  Write({u}, {entry});
  ASSERT_TRUE(Run().status.ok());
  const std::vector<std::string> expected = {
      "Record 1: the index name \"Someone\" differs from the record's \"\".",
      "Record 1: the index handle \"\" differs from the record's \"H\".",
      "Record 1: active user without a name."};
  EXPECT_EQ(lines, expected);
  ListText page;
  const FindingsWriter writer(std::nullopt);
  AuditResult written = AuditDatabase(db, [&](const Finding& f) { writer.AppendFinding(f, page); });
  ASSERT_TRUE(written.status.ok());
  EXPECT_EQ(page.view(), expected[0] + "\n" + expected[1] + "\n" + expected[2] + "\n");
}

// Keys are hashed with bit 5 cleared, so "@" and "`" meet in the table: only a
// letter's case may make two names the same.
TEST_F(Audit, OnlyCaseMakesTwoNamesTheSame) {
  const std::vector<std::pair<std::string, std::string>> users_named = {
      {"A@B", "X[1"}, {"A`B", "X{1"}, {"A^B", "X]1"}, {"A~B", "X}1"}, {"a@b", "x[1"},
  };
  std::vector<UserRecord> users;
  users.reserve(users_named.size());
  for (const auto& [name, handle] : users_named) users.push_back(User(name, handle));
  Write(users);
  ASSERT_TRUE(Run().status.ok());
  const std::vector<std::string> expected = {"Record 5: same name as record 1 (\"a@b\").",
                                             "Record 5: same handle as record 1 (\"x[1\")."};
  EXPECT_EQ(lines, expected);
}

// The code page's accented letters that have both cases are one name in either
// case; those without a capital, and other bytes with bit 5 apart, stay apart.
TEST_F(Audit, AccentedLetterPairsMakeTwoNamesTheSame) {
  const std::vector<std::pair<std::string, std::string>> users_named = {
      {"Ren\x82"
       "e",
       "Z\x81rich"},  // Renée, Zürich
      {"REN\x90"
       "E",
       "Z\x9ARICH"},  // RENÉE, ZÜRICH: 1's name and handle
      {"Ren\x8A"
       "e",
       "\xE4x"},  // Renèe has no capital in the code page; Σx
      {"REN\xAA"
       "E",
       "\xE5X"},  // 0x8A and 0xAA differ in bit 5 only; σX is Σx
      {"ReNEE", "zurich"},
  };
  std::vector<UserRecord> users;
  users.reserve(users_named.size());
  for (const auto& [name, handle] : users_named) users.push_back(User(name, handle));
  Write(users);
  ASSERT_TRUE(Run().status.ok());
  const std::vector<std::string> expected = {
      "Record 2: same name as record 1 (\"REN\x90"
      "E\").",
      "Record 2: same handle as record 1 (\"Z\x9ARICH\").",
      "Record 4: same handle as record 3 (\"\xE5X\")."};
  EXPECT_EQ(lines, expected);
}

// The test reads eight bytes at a time: every byte value, at every place in a word.
TEST_F(Audit, EveryControlByteAndOnlyThoseIsFound) {
  std::vector<UserRecord> users;
  std::vector<std::string> expected;
  for (int b = 0; b < 256; ++b) {
    UserRecord u = User("User " + std::to_string(b), "Handle " + std::to_string(b));
    u.bytes[um::address.offset + b % 40] = static_cast<uint8_t>(b);
    users.push_back(u);
    if ((b >= 1 && b < 32) || b == 127)
      expected.push_back("Record " + std::to_string(b + 1) + ": control byte in Address (\"" +
                         std::string(1, static_cast<char>(b)) + "\").");
  }
  Write(users);
  ASSERT_TRUE(Run().status.ok());
  EXPECT_EQ(lines, expected);
}

// Most records' numbers are told fine at a glance; each value that is not, alone in
// its record, or beside a date that is no date, is still found, in field order.
TEST_F(Audit, EveryCountRealAndCodeThatIsWrongIsFound) {
  struct Case {
    int field;
    double value;
    std::string detail;
  };
  std::vector<Case> cases;
  for (const int field : kCountFields) {
    cases.push_back({field, -1, " is negative (-1)."});
    cases.push_back({field, Field(field).member.width == 2 ? -32768 : -2147483648.0,
                     Field(field).member.width == 2 ? " is negative (-32768)."
                                                    : " is negative (-2147483648)."});
  }
  for (const int field : {32, 33}) {
    cases.push_back({field, std::nan(""), " is not a finite number (NaN)."});
    cases.push_back({field, -INFINITY, " is not a finite number (-Inf)."});
  }
  cases.push_back({23, 4, " code 4 is out of range."});
  cases.push_back({23, -1, " code -1 is out of range."});
  cases.push_back({39, 3, " code 3 is out of range."});
  std::vector<UserRecord> users;
  std::vector<std::string> expected;
  for (size_t i = 0; i < 2 * cases.size(); ++i) {
    const Case& c = cases[i / 2];
    const std::string record = "Record " + std::to_string(i + 1) + ": ";
    UserRecord u = User("User " + std::to_string(i), "Handle " + std::to_string(i));
    const FieldInfo& f = Field(c.field);
    if (f.kind == FieldKind::kReal) {
      SetReal(u.bytes, f.member, static_cast<float>(c.value));
    } else {
      SetInt(u.bytes, f.member, static_cast<int64_t>(c.value));
    }
    // Last On (19) comes before each of these fields.
    if (i % 2 == 1) {
      SetText(u.bytes, um::laston, "991399");
      expected.push_back(record + "Last On \"991399\" is not a date.");
    }
    expected.push_back(record + std::string(BareLabel(f.label)) + c.detail);
    users.push_back(u);
  }
  Write(users);
  ASSERT_TRUE(Run().status.ok());
  EXPECT_EQ(lines, expected);
}

TEST_F(Audit, APartialIndexEntryAndALongIndexAreReported) {
  UserRecord a = User("A", "A");
  WriteRaw(testdb::Join(std::vector<UserRecord>{a}),
           testdb::Join(std::vector<IndexRecord>{EntryFor(a, 1), EntryFor(a, 2)}) + "xyz");
  ASSERT_TRUE(Run().status.ok());
  const std::vector<std::string> expected = {
      "USERFILE.IDX holds 2 entries for 1 records.",
      "USERFILE.IDX ends in a partial entry of 3 bytes after 2 whole entries.",
  };
  EXPECT_EQ(lines, expected);

  // As many whole entries as records: the partial entry alone, and no count.
  WriteRaw(testdb::Join(std::vector<UserRecord>{a}),
           testdb::Join(std::vector<IndexRecord>{EntryFor(a, 1)}) + std::string(40, 'x'));
  ASSERT_TRUE(Run().status.ok());
  EXPECT_EQ(lines, std::vector<std::string>{"USERFILE.IDX ends in a partial entry of 40 bytes "
                                            "after 1 whole entries."});
}

TEST_F(Audit, AFailedReadEndsThePassAndNamesTheRecord) {
  Write(testdb::NumberedUsers(3, "H"));
  fault::Arm(FileOp::kRead, "USERFILE.DAT");
  const AuditResult result = Run();
  EXPECT_FALSE(result.status.ok());
  EXPECT_EQ(result.status.failure(), "Read from USERFILE.DAT failed at record 1");
}

}  // namespace
