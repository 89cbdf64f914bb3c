// --stats through the whole program: the page and the JSON object for a small
// base byte for byte, a selection, an empty base, and the files left as they were.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/harness.h"
#include "userdb/records.h"

namespace {

using Args = std::vector<std::string>;

// Sets an environment variable for the test's life, and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // The old value is copied before setenv runs, because getenv's pointer may go stale once the
    // variable changes. A variable that was not set leaves old_ without a value, so the destructor
    // can remove it again and not leave it defined as an empty text.
    if (const char* old = getenv(name)) old_ = old;
    setenv(name, value, 1);
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Puts the same text in name and handle and leaves the other fields as a new UserRecord has them.
// laston is month, day and two-digit year: "121599" counts under 1999 and "030523" under 2023,
// while "133199" has month 13 and counts as broken.
UserRecord User(const std::string& name, int security, int video, const std::string& laston,
                int calls) {
  UserRecord u;
  SetText(u.bytes, um::name, name);
  SetText(u.bytes, um::handle, name);
  SetInt(u.bytes, um::security, security);
  SetInt(u.bytes, um::video, video);
  SetText(u.bytes, um::laston, laston);
  SetInt(u.bytes, um::calls, calls);
  return u;
}

// Two users on level 10, a video code without a word, a tie on calls, a blank and
// a broken Last On, a CP437 name, and a deleted user with the most calls of all.
class Stats : public ::testing::Test {
 protected:
  void SetUp() override {
    // The flags run parallel to the users, so the third one deletes Cy, whose level 255 and 9999
    // calls must then show up in no table.
    h.WriteBase({User("Ann", 10, 1, "030523", 50), User("Bob", 10, 1, "121599", 500),
                 User("Cy", 255, 3, "010124", 9999), User("Dee", 20, 7, "", 500),
                 User("Z\x81ri", -5, 0, "133199", 0)},
                {false, false, true, false, false});
    // Taken after the base is written and before the program runs, so ExpectUntouched compares
    // with what the program found.
    dat = h.Dat();
    idx = h.Idx();
    log = h.LogLines();
  }
  void ExpectUntouched() {
    EXPECT_TRUE(h.Dat() == dat) << "USERFILE.DAT changed";
    EXPECT_TRUE(h.Idx() == idx) << "USERFILE.IDX changed";
    EXPECT_EQ(h.LogLines(), log) << "the log changed";
    EXPECT_EQ(h.RowTrimmed(1), "") << "the page is not empty";
  }

  // Members are built in declaration order, so the UTF-8 locale is set before the harness exists
  // and put back after it is gone.
  ScopedEnv locale{"LC_ALL", "C.UTF-8"};
  ProgramHarness h;
  std::vector<uint8_t> dat, idx;
  std::vector<std::string> log;
};

std::string Blocks(int n, const std::string& block = "\u2588") {
  std::string bar;
  for (int i = 0; i < n; ++i) bar += block;
  return bar;
}

TEST_F(Stats, ThePageForASmallBase) {
  EXPECT_EQ(h.RunArgs({"--stats"}), 0);
  EXPECT_EQ(h.Err(), "");
  // Each table scales its bars to its own largest count, which gets 56 blocks. Where 2 is the
  // largest, a count of 1 gets 56 / 2 = 28; among the years 1 is the largest and gets 56. The
  // never-called and broken-date rows have no bar but belong to the sum: 1 + 1 + 1 + 1 = 4 active
  // users. Bob and Dee tie on 500 and stand in record order.
  EXPECT_EQ(h.Out(),
            "Users: 5 (4 active, 1 deleted)\n"
            "\n"
            "Active users by security level\n"
            "  -5                1  " +
                Blocks(28) +
                "\n"
                "  10                2  " +
                Blocks(56) +
                "\n"
                "  20                1  " +
                Blocks(28) +
                "\n"
                "\n"
                "Active users by video mode\n"
                "  ASCII             1  " +
                Blocks(28) +
                "\n"
                "  ANSI              2  " +
                Blocks(56) +
                "\n"
                "  code 7            1  " +
                Blocks(28) +
                "\n"
                "\n"
                "Active users by year of Last On\n"
                "  1999              1  " +
                Blocks(56) +
                "\n"
                "  2023              1  " +
                Blocks(56) +
                "\n"
                "  never called      1\n"
                "  broken date       1\n"
                "\n"
                "Active users with the most calls\n"
                "   1.        500  Bob                                       record 2\n"
                "   2.        500  Dee                                       record 4\n"
                "   3.         50  Ann                                       record 1\n"
                "   4.          0  Z\u00fcri                                      record 5\n");
  ExpectUntouched();
}

TEST_F(Stats, TheJsonObjectForASmallBase) {
  EXPECT_EQ(h.RunArgs({"--stats", "--format=json"}), 0);
  // The deleted user is in the "users" total but in none of the lists. Video code 7 has a null
  // mode where the page says "code 7", and the CP437 byte 0x81 comes out as UTF-8.
  EXPECT_EQ(h.Out(),
            "{\"records\":5,\"users\":5,\"active\":4,\"deleted\":1,"
            "\"security\":[{\"level\":-5,\"users\":1},{\"level\":10,\"users\":2},"
            "{\"level\":20,\"users\":1}],"
            "\"video\":[{\"code\":0,\"mode\":\"ASCII\",\"users\":1},"
            "{\"code\":1,\"mode\":\"ANSI\",\"users\":2},{\"code\":7,\"mode\":null,\"users\":1}],"
            "\"last_on\":{\"years\":[{\"year\":1999,\"users\":1},{\"year\":2023,\"users\":1}],"
            "\"never_called\":1,\"broken_dates\":1},"
            "\"top_calls\":[{\"record\":2,\"name\":\"Bob\",\"calls\":500},"
            "{\"record\":4,\"name\":\"Dee\",\"calls\":500},"
            "{\"record\":1,\"name\":\"Ann\",\"calls\":50},"
            "{\"record\":5,\"name\":\"Z\u00fcri\",\"calls\":0}]}\n");
  ExpectUntouched();
}

TEST_F(Stats, ASelectionCountsItsUsersOfAllAndBarsInAsciiOutsideUtf8) {
  // Overrides the fixture's locale for this test. It is destroyed first, so C.UTF-8 is back before
  // the fixture restores the original value.
  ScopedEnv ascii("LC_ALL", "C");
  // Levels 10, 10, 255 and 20 pass and -5 does not: four users, one of them the deleted Cy.
  EXPECT_EQ(h.RunArgs({"--stats", "--where=20>=10"}), 0);
  const std::string out = h.Out();
  EXPECT_EQ(out.substr(0, out.find('\n')), "Users: 4 of 5 match (3 active, 1 deleted)");
  EXPECT_NE(out.find("\n  10                2  " + Blocks(56, "#") + "\n"), std::string::npos)
      << out;
  EXPECT_EQ(out.find("\u2588"), std::string::npos) << out;
  EXPECT_EQ(out.find('Z'), std::string::npos) << "a user the selection left out: " << out;
}

// The top ten keeps ten, by calls and then record number, whatever the base's size.
TEST(StatsTop, TenUsersAtMost) {
  std::vector<UserRecord> users;
  // n % 7 gives many ties. Six calls go to records 6, 13, 20 and 27, five to 5, 12, 19 and 26, and
  // the last two places to 4 and 11; 18 and 25 also have four calls but are cut off.
  for (int n = 1; n <= 30; ++n) users.push_back(User("U" + std::to_string(n), 10, 1, "", n % 7));
  ProgramHarness h;
  h.WriteBase(users);
  EXPECT_EQ(h.RunArgs({"--stats", "--format=json"}), 0);
  const std::string out = h.Out();
  std::string records;
  // The search text is 10 characters long, so the number starts at at + 10 and ends at the next
  // comma. The "records" total does not match, as it has an s where the quote is searched.
  for (size_t at = out.find("{\"record\":"); at != std::string::npos;
       at = out.find("{\"record\":", at + 1))
    records += out.substr(at + 10, out.find(',', at) - at - 10) + " ";
  EXPECT_EQ(records, "6 13 20 27 5 12 19 26 4 11 ");
}

TEST(StatsEmpty, ZeroCountsNoBarsAndEmptyLists) {
  // The counts are zero for two reasons: the base has no users, or its one user on level 10 is not
  // selected. The number of arguments tells the cases apart.
  for (const Args& args : {Args{"--stats"}, Args{"--stats", "--where=20>1000"}}) {
    ProgramHarness h;
    h.WriteBase(args.size() == 1 ? std::vector<UserRecord>{}
                                 : std::vector<UserRecord>{User("Ann", 10, 1, "", 5)});
    EXPECT_EQ(h.RunArgs(args), 0);
    const std::string head = args.size() == 1 ? "Users: 0 (" : "Users: 0 of 1 match (";
    EXPECT_EQ(h.Out(), head +
                           "0 active, 0 deleted)\n"
                           "\n"
                           "Active users by security level\n"
                           "\n"
                           "Active users by video mode\n"
                           "\n"
                           "Active users by year of Last On\n"
                           "  never called      0\n"
                           "  broken date       0\n"
                           "\n"
                           "Active users with the most calls\n");
    Args json = args;
    json.push_back("--format=json");
    EXPECT_EQ(h.RunArgs(json), 0);
    // args.size() - 1 equals the number of records, 0 without the selection and 1 with it. It has
    // to come from args, since json has one argument more.
    EXPECT_EQ(h.Out(), "{\"records\":" + std::to_string(args.size() - 1) +
                           ",\"users\":0,\"active\":0,\"deleted\":0,\"security\":[],\"video\":[],"
                           "\"last_on\":{\"years\":[],\"never_called\":0,\"broken_dates\":0},"
                           "\"top_calls\":[]}\n");
  }
}

}  // namespace
