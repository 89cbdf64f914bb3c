#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/userdb_files_fixture.h"
#include "userdb/audit.h"

namespace {

using testdb::EntryFor;
using testdb::User;

class Audit : public testdb::FilesFixture {
 protected:
  AuditResult Run() {
    lines.clear();
    return AuditDatabase(db, [&](std::string_view line) { lines.emplace_back(line); });
  }
  std::vector<std::string> lines;
};

TEST_F(Audit, ReportsEveryKindOfFindingInRecordOrder) {
  std::vector<UserRecord> users;
  for (int i = 1; i <= 9; ++i) {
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
  entries[7] = EntryFor(users[7], 8);
  entries[3] = EntryFor(users[3], 4);
  entries.pop_back();  // the index is one entry short, and a partial record ends the file
  WriteRaw(testdb::Join(users) + std::string(100, 'x'), testdb::Join(entries));

  const AuditResult result = Run();
  ASSERT_TRUE(result.ok) << result.failure;
  const std::vector<std::string> expected = {
      "USERFILE.IDX holds 8 entries for 9 records.",
      "USERFILE.DAT ends in a partial record of 100 bytes.",
      "Record 1: index name differs from the record.",
      "Record 2: index handle differs from the record.",
      "Record 3: index record number is 7.",
      "Record 4: same name as record 1.",
      "Record 4: same handle as record 2.",
      "Record 5: control byte in City.",
      "Record 5: control byte in Comments.",
      "Record 6: Video code 4 is out of range.",
      "Record 6: Listings code -1 is out of range.",
      "Record 7: Last On is not a date.",
      "Record 7: Exp. Date is not a date.",
      "Record 8: active user without a name.",
      "Record 9: same name as record 1.",
  };
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(result.findings, static_cast<int>(expected.size()));
  EXPECT_EQ(result.records, 9);
  EXPECT_EQ(AuditSummaryLine(result), "15 findings in 9 records.");
}

TEST_F(Audit, DeletedUsersAreNotComparedAndUnsetDatesAreFine) {
  UserRecord a = User("Same", "Same");
  UserRecord b = User("same", "SAME");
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

// Keys are hashed with bit 5 cleared, so "@" and "`" meet in the table: only a
// letter's case may make two names the same.
TEST_F(Audit, OnlyCaseMakesTwoNamesTheSame) {
  const std::vector<std::pair<std::string, std::string>> users_named = {
      {"A@B", "X[1"}, {"A`B", "X{1"}, {"A^B", "X]1"}, {"A~B", "X}1"}, {"a@b", "x[1"},
  };
  std::vector<UserRecord> users;
  for (const auto& [name, handle] : users_named) users.push_back(User(name, handle));
  Write(users);
  Run();
  const std::vector<std::string> expected = {"Record 5: same name as record 1.",
                                             "Record 5: same handle as record 1."};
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
  for (const auto& [name, handle] : users_named) users.push_back(User(name, handle));
  Write(users);
  Run();
  const std::vector<std::string> expected = {"Record 2: same name as record 1.",
                                             "Record 2: same handle as record 1.",
                                             "Record 4: same handle as record 3."};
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
      expected.push_back("Record " + std::to_string(b + 1) + ": control byte in Address.");
  }
  Write(users);
  Run();
  EXPECT_EQ(lines, expected);
}

TEST_F(Audit, APartialIndexEntryAndALongIndexAreReported) {
  UserRecord a = User("A", "A");
  WriteRaw(testdb::Join(std::vector<UserRecord>{a}),
           testdb::Join(std::vector<IndexRecord>{EntryFor(a, 1), EntryFor(a, 2)}) + "xyz");
  Run();
  const std::vector<std::string> expected = {
      "USERFILE.IDX holds 2 entries for 1 records.",
      "USERFILE.IDX ends in a partial entry of 3 bytes.",
  };
  EXPECT_EQ(lines, expected);
}

TEST_F(Audit, AFailedReadEndsThePassAndNamesTheRecord) {
  Write(testdb::NumberedUsers(3, "H"));
  fault::Arm(FileOp::kRead, "USERFILE.DAT");
  const AuditResult result = Run();
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.failure, "Read from USERFILE.DAT failed at record 1");
}

}  // namespace
