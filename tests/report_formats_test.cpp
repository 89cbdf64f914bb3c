#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "board/networks.h"
#include "report/cells.h"
#include "report/columns.h"
#include "report/formats.h"
#include "userdb/fields.h"

namespace {

std::string OurJson(std::string_view utf8) {
  std::string out;
  AppendJsonText(utf8, out);
  return out;
}

std::string LibraryJson(const std::string& utf8) {
  return nlohmann::json(utf8).dump();
}

TEST(JsonText, EveryByteValueAsTheLibraryWritesIt) {
  for (int b = 0; b < 256; ++b) {
    const std::string cp437(1, static_cast<char>(b));
    std::string glyph;
    AppendGlyphs(glyph, cp437);
    EXPECT_EQ(OurJson(glyph), LibraryJson(glyph)) << "cp437 byte " << b;
    // The bytes below 0x80 are UTF-8 of their own, the controls among them too.
    if (b < 0x80) {
      EXPECT_EQ(OurJson(cp437), LibraryJson(cp437)) << "byte " << b;
    }
  }
}

TEST(JsonText, RandomTextsAsTheLibraryWritesThem) {
  std::mt19937 random(23);
  std::uniform_int_distribution<int> length(0, 48);
  std::uniform_int_distribution<int> any_byte(0, 255);
  std::uniform_int_distribution<int> ascii(0, 127);
  for (int i = 0; i < 2000; ++i) {
    std::string cp437;
    std::string plain;
    for (int n = length(random); n > 0; --n) {
      cp437 += static_cast<char>(any_byte(random));
      plain += static_cast<char>(ascii(random));
    }
    std::string glyphs;
    AppendGlyphs(glyphs, cp437);
    ASSERT_EQ(OurJson(glyphs), LibraryJson(glyphs)) << "text " << i;
    ASSERT_EQ(OurJson(plain), LibraryJson(plain)) << "text " << i;
  }
}

// Texts of any bytes, weighted towards those some format writes its own way.
std::vector<std::string> RandomCp437Texts(int count, int longest) {
  const std::string chosen = std::string(" ,\"\\'=+-@\t\r\n\0\x7F\xFF", 15) + "aZ09";
  std::mt19937 random(437);
  std::uniform_int_distribution<int> length(0, longest), any_byte(0, 255), pick(0, 2);
  std::uniform_int_distribution<size_t> from_chosen(0, chosen.size() - 1);
  std::vector<std::string> texts;
  for (int i = 0; i < count; ++i) {
    std::string text;
    for (int n = length(random); n > 0; --n) {
      const int how = pick(random);
      text += how == 0   ? static_cast<char>(any_byte(random))
              : how == 1 ? chosen[from_chosen(random)]
                         : static_cast<char>('a' + n % 26);
    }
    texts.push_back(std::move(text));
  }
  return texts;
}

TEST(JsonGlyphs, EveryByteValueAndRandomTextsAsTheLibraryWritesTheirGlyphs) {
  std::vector<std::string> texts = RandomCp437Texts(3000, 48);
  for (int b = 0; b < 256; ++b) texts.emplace_back(1, static_cast<char>(b));
  for (const std::string& cp437 : texts) {
    std::string glyphs, ours;
    AppendGlyphs(glyphs, cp437);
    AppendJsonGlyphs(cp437, ours);
    ASSERT_EQ(ours, LibraryJson(glyphs)) << glyphs;
  }
}

// The number dump() writes for the two decimals read back as a double, null for
// what is not finite: cents of every size, and singles of any bits.
TEST(JsonReal, AsTheLibraryWritesTheTwoDecimals) {
  std::vector<float> values = {0.0f,
                               -0.0f,
                               -0.004f,
                               1e20f,
                               -1e20f,
                               3.4028235e38f,
                               1e13f,
                               9999999999999.0f,
                               12345678901234.0f,
                               std::nanf(""),
                               std::numeric_limits<float>::infinity()};
  for (int cents = -200000; cents <= 200000; ++cents)
    values.push_back(static_cast<float>(cents) / 100.0f);
  std::mt19937 random(33);
  for (int i = 0; i < 100000; ++i) {
    const uint32_t bits = random();
    float value;
    std::memcpy(&value, &bits, sizeof value);
    values.push_back(value);
  }
  for (const float value : values) {
    std::string library = "null";
    if (std::isfinite(value)) {
      const std::string text = TwoDecimals(value);
      double read = 0;
      std::from_chars(text.data(), text.data() + text.size(), read);
      library = nlohmann::json(read).dump();
    }
    std::string ours;
    AppendJsonReal(value, ours);
    ASSERT_EQ(ours, library) << value;
  }
}

// RFC 4180 as the header and the findings' details take it: quoted where a comma, a
// quote or a line end is anywhere in the value, short or long, its quotes doubled.
TEST(CsvValue, QuotedWhereRfc4180SaysAndItsQuotesDoubled) {
  const struct {
    std::string value, csv;
  } cases[] = {
      {"", ""},
      {"plain", "plain"},
      {"a longer plain value", "a longer plain value"},
      {"a,b", "\"a,b\""},
      {"\"", "\"\"\"\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"\"at both ends of a long value\"", "\"\"\"at both ends of a long value\"\"\""},
      {"a line\rend", "\"a line\rend\""},
      {"a line end at the end\n", "\"a line end at the end\n\""},
      {"comma at the far end of it,", "\"comma at the far end of it,\""},
  };
  for (const auto& c : cases) {
    std::string out = "x";
    AppendCsvValue(c.value, out);
    EXPECT_EQ(out, "x" + c.csv) << c.value;
  }
}

// A text cell of each format as the format's rule builds it from the glyphs: tsv
// as they are, csv guarded against formulas and then quoted, json as dump() writes them.
TEST(ReportFormats, TextCellsOfAnyBytesAsTheFormatsRulesBuildThem) {
  const std::vector<Column> columns = {
      {ColumnKind::kMember, nullptr, "Rsvd", &kReadOnlyMembers[7]}};
  const Member& member = kReadOnlyMembers[7].member;
  ListWriter tsv(ListFormat::kTsv, columns), csv(ListFormat::kCsv, columns),
      json(ListFormat::kJson, columns);
  const NetworkTable networks;
  std::vector<std::string> texts = RandomCp437Texts(3000, member.width);
  // Plain texts, which go over a word at a time, with and without a formula's guard.
  for (const char* plain : {"=1+1", "'quoted", "-5", "+x", "@home", "plain text", "a,b",
                            "say \"hi\"", "back\\slash", "", "12345678", "=2345678"})
    texts.emplace_back(plain);
  for (std::string cp437 : texts) {
    cp437.resize(static_cast<size_t>(member.width), ' ');  // as the member stores it
    UserRecord user;
    std::copy(cp437.begin(), cp437.end(), user.bytes.begin() + member.offset);
    std::string glyphs;
    AppendGlyphs(glyphs, cp437);
    std::string guarded =
        (std::string("=+-@'").find(glyphs.front()) != std::string::npos) ? "'" : "";
    guarded += glyphs;
    std::string csv_cell;
    AppendCsvValue(guarded, csv_cell);

    std::string out;
    tsv.AppendRow(1, user, false, networks, out);
    ASSERT_EQ(out, glyphs + "\n");
    out.clear();
    csv.AppendRow(1, user, false, networks, out);
    ASSERT_EQ(out, csv_cell + "\r\n");
    out.clear();
    json.AppendRow(1, user, false, networks, out);
    ASSERT_EQ(out, "{\"Rsvd\":" + LibraryJson(glyphs) + "}\n");
  }
}

// Integers as to_chars writes them: every length and sign, and the ends of a member.
TEST(ReportFormats, IntegerCellsAsDecimalDigits) {
  std::vector<int64_t> values = {0,         9,          10,        99999999, 100000000,
                                 -99999999, -100000000, INT32_MAX, INT32_MIN};
  for (int64_t v = -1000; v <= 100000; ++v) values.push_back(v);
  for (int64_t p = 1; p <= 1000000000; p *= 10)
    for (const int64_t v : {p - 1, p, p + 1}) values.insert(values.end(), {v, -v});
  std::mt19937 random(8);
  for (int i = 0; i < 100000; ++i) values.push_back(static_cast<int32_t>(random()));
  const FieldInfo& calls = Field(24);
  const std::vector<Column> columns = {{ColumnKind::kField, &calls, "Calls"}};
  ListWriter writer(ListFormat::kTsv, columns);
  const NetworkTable networks;
  UserRecord user;
  for (const int64_t value : values) {
    SetInt(user.bytes, calls.member, value);
    std::string out;
    writer.AppendRow(1, user, false, networks, out);
    ASSERT_EQ(out, std::to_string(GetInt(user.bytes, calls.member)) + "\n") << value;
  }
}

}  // namespace
