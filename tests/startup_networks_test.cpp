/*
 * Checks how the lines of a network list become a NetworkTable, whose entries are numbered from 1
 * but stored from index 0. A table of cases gives the lines, the expected size and the entries
 * worth comparing; further tests ask for names outside the table and start the program with an
 * empty list.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/networks.h"
#include "tests/support/harness.h"

namespace {

struct Expected {
  int number;
  int value;
  std::string name;
};
struct NetworkCase {
  const char* what;
  std::vector<std::string> lines;
  int size;
  std::vector<Expected> entries;
};

TEST(NetworkList, LinesDefineTheTableAsTheFormatSays) {
  // A number can set the size even when its line defines nothing: 7,0,Idle gives seven entries,
  // the seventh empty.
  const NetworkCase cases[] = {
      {"empty file", {}, 1, {{1, 1, "VirtualNET"}}},
      {"gaps stay empty",
       {"2,1,NetTwo", "5,1,NetFive"},
       5,
       {{2, 1, "NetTwo"}, {3, 0, ""}, {4, 0, ""}, {5, 1, "NetFive"}}},
      {"value 0 sizes but defines nothing", {"7,0,Idle"}, 7, {{7, 0, ""}}},
      {"one comma sizes but defines nothing", {"7,1"}, 7, {{7, 0, ""}}},
      {"no comma counts for nothing", {"9"}, 1, {}},
      {"entry 1 is fixed", {"1,1,Mine", "0,3,Zero", "-4,1,Neg"}, 1, {{1, 1, "VirtualNET"}}},
      {"numbers above 999 cap the size", {"1500,1,Far"}, 999, {{999, 0, ""}}},
      {"name keeps commas", {"3,1,Net, with comma"}, 3, {{3, 1, "Net, with comma"}}},
      {"blanks around numbers, name untrimmed", {" 3 , 2 , Spaced "}, 3, {{3, 2, " Spaced "}}},
      {"a later line wins", {"2,1,Old", "2,4,New"}, 2, {{2, 4, "New"}}},
      {"halves round to even", {"2.5,1,Two", "3.5,1,Four"}, 4, {{2, 1, "Two"}, {4, 1, "Four"}}},
      {"beyond 16 bits is no number", {"40000,1,Big", "2,70000,Huge"}, 2, {{2, 0, ""}}},
      {"garbage number reads as 0", {"abc,1,X", "2,x,Y"}, 2, {{2, 0, ""}}},
      {"a name is cut to the screen's width",
       {"2,1," + std::string(100, 'N')},
       2,
       {{2, 1, std::string(80, 'N')}}},
  };
  for (const NetworkCase& c : cases) {
    NetworkTable table = BuildNetworkTable(c.lines);
    EXPECT_EQ(table.size(), c.size) << c.what;
    // Fatal on a mismatch, because the loop below indexes netvalue by entry number.
    ASSERT_EQ(table.netvalue.size(), table.netname.size()) << c.what;
    for (const Expected& e : c.entries) {
      // A wrong size is already reported above; going on would read netvalue past its end.
      if (e.number > table.size()) continue;
      EXPECT_EQ(table.netvalue[e.number - 1], e.value) << c.what << " #" << e.number;
      EXPECT_EQ(table.Name(e.number), e.name) << c.what << " #" << e.number;
    }
  }
}

TEST(NetworkList, NameOfAnyNumberStaysInsideTheTable) {
  NetworkTable table = BuildNetworkTable({"2,1,Two"});
  EXPECT_EQ(table.Name(1), "VirtualNET");
  EXPECT_EQ(table.Name(2), "Two");
  // 3 is the first number past this table of two; the last two values are the limits of a signed
  // 16-bit integer.
  for (int n : {0, -1, 3, 999, 32767, -32768}) EXPECT_EQ(table.Name(n), "") << n;
}

TEST(NetworkList, AnEmptyFileStartsTheProgram) {
  ProgramHarness h;
  WriteFileBytes(h.DataFile("NETWORKS.LST"), {});
  EXPECT_EQ(h.Run("5 20 EQU 30"), 0);
  EXPECT_EQ(h.state().networks.size(), 1);
  EXPECT_EQ(h.state().networks.Name(1), "VirtualNET");
}

}  // namespace
