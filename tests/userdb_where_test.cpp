#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <optional>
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

// The record is record 5 of its file.
bool Matches(const std::string& expression, const UserRecord& u, bool deleted = false) {
  auto read = ReadWhere(expression);
  if (auto* error = std::get_if<WhereError>(&read)) {
    ADD_FAILURE() << expression << ": " << error->message;
    return false;
  }
  return std::get<Where>(read).Matches(5, u.bytes, deleted);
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
      {"32=0.1", true},  // at the two decimals shown
      {"32=0.10", true},
      // a field by its label, as the listing's header writes it, in any case
      {"Security=15", true},
      {"security >= 15", true},
      {"Last On<010100", true},
      {"\"last on\"<010100", true},
      {"ACC FLAGS~c", true},
      {"# ULs=0", true},
      {"Color Base=200", true},  // a colour as its header names it
      {"\"color base\"=200", true},
      {"Base=200", true},  // and by the record screen's label, as before
      {"020=15", true},    // a number as batch reads it
      {"+20=15", true},
      {"49=200", true},
      // texts: trimmed, upper-cased; ~ contains ignoring case
      {"1=\"rock and roll\"", true},
      {"1~\"K AND R\"", true},
      {"1~roll", true},
      {"1~jazz", false},
      {"1<S", true},
      {"1>S", false},
      {"7=z\xC3\xBCrich", true},  // UTF-8 from the shell, CP437 in the record
      {"7~Z\xC3\x9CRICH", true},  // the code page's own letter pairs fold too
      {"7=ZURICH", false},
      {"11=\"\"", true},  // NULs read as blanks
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
      // coded values as batch reads them: the full word, its first letters, a digit
      {"23=an", true},
      {"23=ANS", true},
      {"23=1", true},
      {"23=ENHANCED", false},
      {"23!=en", true},
      {"39=D", false},
      {"27=Y", true},
      {"27=n", false},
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

TEST(Where, RefusalsSayWhatIsWrong) {
  const struct {
    std::string expression;
    std::string message;
  } cases[] = {
      {"", "drav2: --where: no term given; a term is such as 20<10."},
      {"20", "drav2: --where: term 1 has no operator (=, !=, <, <=, >, >= or ~)."},
      {"0=1", "drav2: --where: 0 is not a field (1 to 56)."},
      {"57=1", "drav2: --where: 57 is not a field (1 to 56)."},
      {"100=1", "drav2: --where: 100 is not a field (1 to 56)."},
      {"x=1", "drav2: --where: x is not a field number or label."},
      {"Color Calls=1", "drav2: --where: Color Calls is not a field number or label."},
      {"Fwd to=x", "drav2: --where: Fwd to is not a field number or label."},
      {"Caf\xC3\xA9\xE2\x82\xAC"
       "=1",
       "drav2: --where: Caf\xC3\xA9\xE2\x82\xAC is not a field number or label."},
      {"a\x1b]0;x\x07"
       "b=1",
       "drav2: --where: a.]0;x.b is not a field number or label."},
      {"=1", "drav2: --where: no field before =."},
      {"20!1", "drav2: --where: ! is not an operator (=, !=, <, <=, >, >= or ~)."},
      {"20=abc", "drav2: --where: the value of field 20 (Security) is not a number."},
      {"20=", "drav2: --where: the value of field 20 (Security) is not a number."},
      {"32=x", "drav2: --where: the value of field 32 (LD cost) is not a number."},
      {"20~1", "drav2: --where: ~ tests text fields only; field 20 (Security) is not one."},
      {"19~99", "drav2: --where: ~ tests text fields only; field 19 (Last On) is not one."},
      {"10~y", "drav2: --where: ~ tests text fields only; field 10 (Fwd) is not one."},
      {"19<133199",
       "drav2: --where: the value of field 19 (Last On) is not a date (MMDDYY, YYYY-MM-DD, blank "
       "or invalid)."},
      {"19<2001-02-29",
       "drav2: --where: the value of field 19 (Last On) is not a date (MMDDYY, YYYY-MM-DD, blank "
       "or invalid)."},
      {"23<ANSI", "drav2: --where: field 23 (Video) takes = and != only."},
      {"21>=Yes", "drav2: --where: field 21 (Sort files) takes = and != only."},
      {"23=X",
       "drav2: --where: the value of field 23 (Video) is not one of its words (ASCII, "
       "ANSI, Enhan, RIP)."},
      {"39=Q",
       "drav2: --where: the value of field 39 (Listings) is not one of its words "
       "(Double, Single, Extend)."},
      {"27=maybe", "drav2: --where: the value of field 27 (Exempt) is not Yes or No."},
      {"21=Y", "drav2: --where: the value of field 21 (Sort files) is not Yes or No."},
      {"1=\"open",
       "drav2: --where: the double quote in the value of field 1 (Name) is not closed."},
      {"1=\"a\"b",
       "drav2: --where: the value of field 1 (Name) goes on after its closing double quote."},
      {"1=a\"b",
       "drav2: --where: the value of field 1 (Name) holds a double quote; put the whole "
       "value in double quotes."},
      {"1=\x01",
       "drav2: --where: the value of field 1 (Name) holds a control character or one "
       "that code page 437 lacks."},
      {"1=rock and roll", "drav2: --where: term 2 has no operator (=, !=, <, <=, >, >= or ~)."},
      {"active and ", "drav2: --where: a dangling and."},
      {"and active", "drav2: --where: a dangling and."},
      {"active and  and 20=1", "drav2: --where: a dangling and."},
      {"20=1 and bogus and 6=x",
       "drav2: --where: term 2 has no operator (=, !=, <, <=, >, >= "
       "or ~)."},
  };
  for (const auto& c : cases) {
    auto read = ReadWhere(c.expression);
    ASSERT_TRUE(std::holds_alternative<WhereError>(read)) << c.expression;
    EXPECT_EQ(std::get<WhereError>(read).message, c.message) << c.expression;
  }
}

// Every form batch would read as field 6, its label, and a term hidden in another's
// value: the password's value never reaches a message.
TEST(Where, NoRefusalEchoesThePassword) {
  const std::string password_refusal = "drav2: --where cannot test field 6 (Password).";
  const std::string field6[] = {"6=hunter2",
                                "6~hunter2",
                                "006=hunter2",
                                "+6=hunter2",
                                "\t6=hunter2",
                                " 6 = hunter2",
                                "6.0=hunter2",
                                "5.5<hunter2",
                                "6e0=hunter2",
                                "6 x hunter2",
                                "06hunter2",
                                "Password=hunter2",
                                "password~hunter2",
                                "\"PASSWORD\"=hunter2",
                                "20=1 and +06=hunter2",
                                "(6=hunter2)",
                                "not 6=hunter2",
                                "20=1 or 6=hunter2",
                                "(20=1 or 6=hunter2",
                                "6=hunt or er2~x",
                                "6=hun) or (ter2",
                                "6=hun)ter2"};
  for (const std::string& e : field6) {
    auto read = ReadWhere(e);
    ASSERT_TRUE(std::holds_alternative<WhereError>(read)) << e;
    EXPECT_EQ(std::get<WhereError>(read).message, password_refusal) << e;
  }
  const std::string hidden[] = {"1=\"A and 6=hunter2",   "1=A\" and 6=hunter2",
                                "\"A and 6=hunter2",     "1=\"A\"x and 6=hunter2",
                                "x and 6=hunter2",       "Name hunter2",
                                "19=\"1 and 6=hunter2\""};
  for (const std::string& e : hidden) {
    auto read = ReadWhere(e);
    ASSERT_TRUE(std::holds_alternative<WhereError>(read)) << e;
    EXPECT_EQ(std::get<WhereError>(read).message.find("hunter2"), std::string::npos)
        << e << ": " << std::get<WhereError>(read).message;
  }
}

// The value the user reads on the record screen is the value that matches.
TEST(Where, RealsCompareAtTheTwoDecimalsShown) {
  const struct {
    float stored;
    std::string expression;
    bool match;
  } cases[] = {
      {0.899f, "32=0.90", true},
      {0.899f, "32=0.9", true},
      {0.899f, "32<0.90", false},
      {0.899f, "32>=0.9", true},
      {0.899f, "32!=0.90", false},
      {0.125f, "32=0.13", true},
      {0.125f, "32>0.125", true},
      {0.124f, "32=0.12", true},
      {-0.005f, "32=-0.01", true},
      {1234.5f, "33=1234.50", true},
      {0.9f, "32=0.9", true},
      {0.9f, "32<=0.90", true},
      {std::numeric_limits<float>::quiet_NaN(), "32=0", false},
      {std::numeric_limits<float>::infinity(), "32>0", false},
      {std::numeric_limits<float>::infinity(), "32!=0", true},
  };
  for (const auto& c : cases) {
    UserRecord u;
    SetReal(u.bytes, um::ldcost, c.stored);
    SetReal(u.bytes, um::ldtotal, c.stored);
    EXPECT_EQ(Matches(c.expression, u), c.match) << c.stored << " " << c.expression;
  }
}

TEST(Where, CaseFoldsTheCodePagesLetterPairs) {
  UserRecord u;
  SetText(u.bytes, um::name,
          "Ren\x82"
          "e \xA4\xE5");                // Renée ñσ
  SetText(u.bytes, um::city, "\x8Bx");  // ï has no capital in the code page
  const struct {
    std::string expression;
    bool match;
  } cases[] = {
      {"1=REN\xC3\x89"
       "E \xC3\x91\xCE\xA3",
       true},  // RENÉE ÑΣ
      {"1=ren\xC3\xa9"
       "e \xC3\xB1\xCF\x83",
       true},  // renée ñσ
      {"1~\xC3\x89", true},
      {"1=RENEE \xC3\x91\xCE\xA3", false},
      {"7=\xC3\xAF"
       "X",
       true},
      {"7=IX", false},
  };
  for (const auto& c : cases) EXPECT_EQ(Matches(c.expression, u), c.match) << c.expression;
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
  EXPECT_EQ(StoredDate("043024"), 20240430);  // each month ends on its own day
  EXPECT_EQ(StoredDate("043124"), std::nullopt);
  EXPECT_EQ(StoredDate("123124"), 20241231);
  EXPECT_EQ(StoredDate("010024"), std::nullopt);
  EXPECT_EQ(DateValue("2024-02-29"), 20240229);
  EXPECT_EQ(DateValue("2023-02-29"), std::nullopt);
  EXPECT_EQ(DateValue("2000-02-29"), 20000229);  // a fourth century year is a leap year
  EXPECT_EQ(DateValue("2100-02-29"), std::nullopt);
  EXPECT_EQ(DateValue("2024-2-29"), std::nullopt);
  EXPECT_TRUE(IsUnsetDate(std::string("  \0\0  ", 6)));
  EXPECT_FALSE(IsUnsetDate("  1   "));
}

// Six MMDDYY digits as the standard library's calendar reads them, in the century
// window: what StoredDate is held to.
std::optional<DateKey> CalendarDate(int mmddyy) {
  const int month = mmddyy / 10000, day = mmddyy / 100 % 100, yy = mmddyy % 100;
  const int year = yy <= 79 ? 2000 + yy : 1900 + yy;
  const std::chrono::year_month_day date{std::chrono::year{year},
                                         std::chrono::month{static_cast<unsigned>(month)},
                                         std::chrono::day{static_cast<unsigned>(day)}};
  if (!date.ok()) return std::nullopt;
  return year * 10000 + month * 100 + day;
}

// The dates the audit and the listing read, which work out every part without a
// branch, are the calendar's: every six digits, and each with every byte that is not
// a digit in each place.
TEST(Dates, StoredDatesAreTheCalendarsDays) {
  char six[7] = {};
  for (int value = 0; value < 1000000; ++value) {
    for (int at = 5, rest = value; at >= 0; --at, rest /= 10)
      six[at] = static_cast<char>('0' + rest % 10);
    const std::optional<DateKey> date = CalendarDate(value);
    ASSERT_EQ(StoredDate(six), date) << six;
    ASSERT_EQ(IsStoredDate(six), date.has_value()) << six;
    if (value % 997 != 0) continue;
    for (int at = 0; at < 6; ++at) {
      for (int other = 0; other < 256; ++other) {
        if (other >= '0' && other <= '9') continue;
        std::string text(six, 6);
        text[static_cast<size_t>(at)] = static_cast<char>(other);
        ASSERT_FALSE(IsStoredDate(text)) << six << " at " << at << ": " << other;
        ASSERT_EQ(StoredDate(text), std::nullopt) << six << " at " << at << ": " << other;
      }
    }
  }
}

}  // namespace
