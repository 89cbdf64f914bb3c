#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/networks.h"
#include "report/cells.h"
#include "report/formats.h"

namespace {

TEST(ReportCells, RealsHaveTwoDecimalsRoundedAsTheRecordScreenRounds) {
  const struct {
    float value;
    std::string text;
  } cases[] = {
      {0.0f, "0.00"},
      {-0.0f, "0.00"},
      {0.5f, "0.50"},
      {12.5f, "12.50"},
      {2.675f, "2.68"},  // its shortest form 2.675 rounds up
      {0.005f, "0.01"},
      {-0.004f, "0.00"},
      {-3.14159f, "-3.14"},
      {99.995f, "100.00"},
      {1e20f, "100000000000000000000.00"},
  };
  for (const auto& c : cases) EXPECT_EQ(TwoDecimals(c.value), c.text) << c.value;
}

TEST(ReportCells, TextsAreTrimmedGlyphsInUtf8) {
  const struct {
    std::string cp437;
    std::string utf8;
  } cases[] = {
      {"  Bob  ", "Bob"},
      {std::string("\0\0Bob\0 \0", 8), "Bob"},
      {std::string("a\0b", 3), "a b"},  // a NUL inside reads as a blank
      {"\x01\t\r\x7F\x81\xFF", "\u263A\u25CB\u266A\u2302\u00FC\u00A0"},
      {"", ""},
      // Padding goes eight bytes at a time, so runs of it at every length and mix.
      {"Bob" + std::string(37, ' '), "Bob"},
      {std::string(20, '\0') + "x" + std::string(19, ' '), "x"},
      {std::string(40, ' '), ""},
      {std::string(" \0 \0 \0 \0 \0 \0a", 13) + std::string(9, '\0') + "b" +
           std::string("\0 \0 \0 \0 \0", 9),
       "a" + std::string(9, ' ') + "b"},
  };
  for (const auto& c : cases) {
    std::string out;
    AppendGlyphText(out, c.cp437);
    EXPECT_EQ(out, c.utf8) << c.cp437;
  }
}

// Each value goes with the key at its column's place, also where two columns
// share a header: the writer never looks a key up.
TEST(ReportFormats, JsonTakesEachColumnsKeyByPosition) {
  const std::vector<Column> columns = {{ColumnKind::kRecord, nullptr, "Record"},
                                       {ColumnKind::kStatus, nullptr, "Record"},
                                       {ColumnKind::kRecord, nullptr, "Zip \"code\""}};
  ListWriter writer(ListFormat::kJson, columns);
  const UserRecord user;
  const NetworkTable networks;
  std::string out;
  writer.AppendRow(7, user, true, networks, out);
  writer.AppendRow(8, user, false, networks, out);
  EXPECT_EQ(out,
            "{\"Record\":7,\"Record\":\"deleted\",\"Zip \\\"code\\\"\":7}\n"
            "{\"Record\":8,\"Record\":\"active\",\"Zip \\\"code\\\"\":8}\n");
}

}  // namespace
