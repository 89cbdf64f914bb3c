#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "userdb/dates.h"
#include "userdb/records.h"
#include "userdb/where.h"

namespace {

// One user with a value in every kind of field the terms read.
UserRecord Sample() {
  UserRecord u;
  SetText(u.bytes, um::name, "Rock and Roll");
  SetText(u.bytes, um::city, "Z\x81rich");  // CP437 0x81 is u-umlaut
  SetText(u.bytes, um::laston, "123199");
  SetText(u.bytes, um::expdate, "133199");
  SetInt(u.bytes, um::security, 15);
  SetInt(u.bytes, um::calls, 1000);
  SetReal(u.bytes, um::ldcost, 0.1f);
  SetInt(u.bytes, um::video, 1);     // ANSI
  SetInt(u.bytes, um::listings, 7);  // no word
  SetInt(u.bytes, um::exempt, 0);    // Yes
  SetInt(u.bytes, um::sortfiles, -1);
  SetInt(u.bytes, um::accflags, 5);  // A and C
  SetInt(u.bytes, um::base, 200);
  // ex1 is left all NUL, as a never-written member is.
  return u;
}

bool Matches(const std::string& expression, const UserRecord& u, bool deleted = false) {
  auto read = ReadWhere(expression);
  if (auto* error = std::get_if<WhereError>(&read)) {
    ADD_FAILURE() << expression << ": " << error->message;
    return false;
  }
  return std::get<Where>(read).Matches(u.bytes, deleted);
}

TEST(Where, TermsMatchByTheirFieldsKind) {
  const UserRecord u = Sample();
  const struct {
    std::string expression;
    bool match;
  } cases[] = {
      // numbers, each operator
      {"20=15", true},
      {"20!=15", false},
      {"20<16", true},
      {"20<15", false},
      {"20<=15", true},
      {"20>14", true},
      {"20>15", false},
      {"20>=15", true},
      {"20 >= 15", true},
      {"24=1e3", true},
      {"24>999.5", true},
      {"32=0.1", true},  // the value as a single, as the field stores it
      {"49=200", true},
      // texts: trimmed, upper-cased; ~ contains ignoring case
      {"1=\"rock and roll\"", true},
      {"1~\"K AND R\"", true},
      {"1~roll", true},
      {"1~jazz", false},
      {"1<S", true},
      {"1>S", false},
      {"7=z\xC3\xBCrich", true},  // UTF-8 from the shell, CP437 in the record
      {"11=\"\"", true},          // NULs read as blanks
      {"11=", true},
      {"41~c", true},
      {"41~b", false},
      // dates across the century window; a stored non-date matches only !=
      {"19<010100", true},
      {"19>123198", true},
      {"19=1999-12-31", true},
      {"19<2000-01-01", true},
      {"19>=010180", true},
      {"19<010179", true},  // 79 reads as 2079
      {"47=010101", false},
      {"47<010101", false},
      {"47>010101", false},
      {"47!=010101", true},
      // yes/no and coded fields by the record screen's words
      {"27=yes", true},
      {"21=Yes", true},
      {"28=No", true},
      {"10=No", true},
      {"23=ANSI", true},
      {"23!=ascii", true},
      {"39=Double", false},
      {"39!=Double", true},
      // state and joins
      {"active", true},
      {"DELETED", false},
      {"active and 20=15 AND 24>5", true},
      {"active and 20=16", false},
  };
  for (const auto& c : cases) EXPECT_EQ(Matches(c.expression, u), c.match) << c.expression;
  EXPECT_TRUE(Matches("deleted and 20=15", u, true));
  EXPECT_FALSE(Matches("active", u, true));
}

TEST(Where, RefusesWhatCannotBeRead) {
  const struct {
    std::string expression;
    std::string message;
  } cases[] = {
      {"6=SECRET", "drav2: --where cannot test field 6 (Password)."},
      {"6~A", "drav2: --where cannot test field 6 (Password)."},
      {"6 x secret", "drav2: --where cannot test field 6 (Password)."},
      {"06secret", "drav2: --where cannot test field 6 (Password)."},
      {"", "drav2: --where: cannot read the term: "},
      {"20", "drav2: --where: cannot read the term: 20"},
      {"0=1", "drav2: --where: cannot read the term: 0=1"},
      {"57=1", "drav2: --where: cannot read the term: 57=1"},
      {"100=1", "drav2: --where: cannot read the term: 100=1"},
      {"x=1", "drav2: --where: cannot read the term: x=1"},
      {"20=abc", "drav2: --where: cannot read the term: 20=abc"},
      {"20=", "drav2: --where: cannot read the term: 20="},
      {"20~1", "drav2: --where: cannot read the term: 20~1"},
      {"19~99", "drav2: --where: cannot read the term: 19~99"},
      {"19<133199", "drav2: --where: cannot read the term: 19<133199"},
      {"19<2001-02-29", "drav2: --where: cannot read the term: 19<2001-02-29"},
      {"23<ANSI", "drav2: --where: cannot read the term: 23<ANSI"},
      {"23=ANS", "drav2: --where: cannot read the term: 23=ANS"},
      {"27=maybe", "drav2: --where: cannot read the term: 27=maybe"},
      {"1=\"open", "drav2: --where: cannot read the term: 1=\"open"},
      {"1=\"a\"b", "drav2: --where: cannot read the term: 1=\"a\"b"},
      {"1=\x01", "drav2: --where: cannot read the term: 1=."},
      {"1=rock and roll", "drav2: --where: cannot read the term: roll"},  // and splits it
      {"active and ", "drav2: --where: cannot read the term: "},
      {"20=1 and bogus and 6=x", "drav2: --where: cannot read the term: bogus"},
  };
  for (const auto& c : cases) {
    auto read = ReadWhere(c.expression);
    ASSERT_TRUE(std::holds_alternative<WhereError>(read)) << c.expression;
    EXPECT_EQ(std::get<WhereError>(read).message, c.message) << c.expression;
  }
}

TEST(Dates, CenturyWindowAndRealDates) {
  EXPECT_EQ(StoredDate("010100"), 20000101);
  EXPECT_EQ(StoredDate("123179"), 20791231);
  EXPECT_EQ(StoredDate("010180"), 19800101);
  EXPECT_EQ(StoredDate("022900"), 20000229);  // 2000 is a leap year
  EXPECT_EQ(StoredDate("022999"), std::nullopt);
  EXPECT_EQ(StoredDate("133199"), std::nullopt);
  EXPECT_EQ(StoredDate("000199"), std::nullopt);
  EXPECT_EQ(StoredDate("      "), std::nullopt);
  EXPECT_EQ(StoredDate(std::string(6, '\0')), std::nullopt);
  EXPECT_EQ(StoredDate("1231 9"), std::nullopt);
  EXPECT_EQ(DateValue("2024-02-29"), 20240229);
  EXPECT_EQ(DateValue("2023-02-29"), std::nullopt);
  EXPECT_EQ(DateValue("2024-2-29"), std::nullopt);
  EXPECT_TRUE(IsUnsetDate(std::string("  \0\0  ", 6)));
  EXPECT_FALSE(IsUnsetDate("  1   "));
}

}  // namespace
