// The listing agrees with the record screen: every field of every user of the
// generated board lists the value the screen shows, without its padding, its
// masks or its "<N/A>", each byte as the glyph the screen draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/ascii.h"
#include "base/glyphs.h"
#include "report/cells.h"
#include "tests/support/harness.h"
#include "userdb/fields.h"
#include "userdb/format.h"

namespace {

constexpr int kUsers = 40;

// The listing's lines as cells by header.
std::vector<std::map<std::string, std::string>> Cells(const std::string& tsv) {
  std::vector<std::vector<std::string>> lines;
  for (size_t at = 0; at < tsv.size();) {
    const size_t end = tsv.find('\n', at);
    std::vector<std::string> cells;
    for (size_t from = at;;) {
      const size_t tab = std::min(tsv.find('\t', from), end);
      cells.push_back(tsv.substr(from, tab - from));
      if (tab == end) break;
      from = tab + 1;
    }
    lines.push_back(cells);
    at = end + 1;
  }
  std::vector<std::map<std::string, std::string>> rows;
  for (size_t i = 1; i < lines.size(); ++i) {
    std::map<std::string, std::string> row;
    for (size_t c = 0; c < lines[0].size(); ++c) row[lines[0][c]] = lines[i].at(c);
    rows.push_back(row);
  }
  return rows;
}

// Where a field's value ends on the screen: at the next label of its row.
int ValueEnd(const FieldInfo& f) {
  int end = 81;
  for (const FieldInfo& other : kFields)
    if (other.row == f.row && other.label_col > f.value_col) end = std::min(end, other.label_col);
  for (const ExtraLabel& extra : {kFwdToLabel, kUserColorsLabel})
    if (extra.row == f.row && extra.col > f.value_col) end = std::min(end, extra.col);
  return end;
}

std::string Glyphs(std::string_view cp437) {
  std::string out;
  AppendGlyphText(out, cp437);
  return out;
}

// Runs of blanks as one, none at the ends.
std::string Collapsed(std::string_view text) {
  std::string out;
  for (char ch : text)
    if (ch != ' ' || (!out.empty() && out.back() != ' ')) out += ch;
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::string Without(std::string text, std::string_view part) {
  for (size_t at; (at = text.find(part)) != std::string::npos;) text.erase(at, part.size());
  return text;
}

// A number as the screen's mask shows it: "$", "%" and the padding dropped.
double Number(std::string text) {
  text = Without(Without(Without(text, "$"), "%"), " ");
  return text.empty() ? 0 : std::stod(text);
}

// UTF-8 text as its characters.
std::vector<std::string> Characters(std::string_view utf8) {
  std::vector<std::string> out;
  for (char ch : utf8) {
    if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80) out.emplace_back();
    out.back() += ch;
  }
  return out;
}

// The screen shows a macro's first 64 characters after trimming, and "." for the
// bytes it dots; the listing shows it whole, each byte as its glyph (a NUL as a blank).
void ExpectMacroAgrees(std::string_view screen, const std::string& listed, const std::string& at) {
  const std::string shown = Trim(screen);
  if (listed.empty()) {
    EXPECT_EQ(shown, "<Not Defined>") << at;
    return;
  }
  std::vector<std::string> chars = Characters(listed);
  while (!chars.empty() && chars.front() == " ") chars.erase(chars.begin());
  for (size_t i = 0; i < chars.size() && i < 64; ++i) {
    ASSERT_LT(i, shown.size()) << at;
    const auto byte = static_cast<uint8_t>(shown[i]);
    bool dotted = false;
    for (int b = 0; b < 256; ++b)
      if (MacroDot(static_cast<uint8_t>(b)) && Cp437Glyph(static_cast<uint8_t>(b)) == chars[i])
        dotted = true;
    if (byte == '.' && (dotted || chars[i] == " ")) continue;
    EXPECT_EQ(std::string(Cp437Glyph(byte)), chars[i]) << at << " character " << i;
  }
}

TEST(ListingAgreesWithTheScreen, EveryFieldOfEveryUserOfTheGeneratedBoard) {
  BbsOptions options;
  options.users = kUsers;
  ProgramHarness h(options);
  ASSERT_EQ(h.RunArgs({"--list"}), 0);
  const std::vector<std::map<std::string, std::string>> rows = Cells(h.Out());
  ASSERT_EQ(rows.size(), static_cast<size_t>(kUsers));
  int forwarded = 0, macros = 0;
  for (int n = 1; n <= kUsers; ++n) {
    h.keys().Type("G" + std::to_string(n) + "\rQ");
    ASSERT_EQ(h.Run(""), 0);
    ASSERT_TRUE(h.RowTrimmed(1).find("[Record " + std::to_string(n) + "]") != std::string::npos ||
                h.Row(2).find("[Record " + std::to_string(n) + "]") != std::string::npos)
        << h.Row(1) << "\n"
        << h.Row(2);
    const std::map<std::string, std::string>& cells = rows[n - 1];
    EXPECT_EQ(cells.at("Record"), std::to_string(n));
    for (const FieldInfo& f : kFields) {
      const std::string at = "record " + std::to_string(n) + " field " + std::to_string(f.number);
      const std::string screen = h.Screen().Text(f.row, f.value_col, ValueEnd(f) - f.value_col);
      const std::string& listed = cells.at(ColumnLabel(f));
      switch (f.kind) {
        case FieldKind::kInt:
        case FieldKind::kColor:
        case FieldKind::kReal:
          EXPECT_DOUBLE_EQ(Number(listed), Number(screen)) << at << ": " << screen;
          break;
        case FieldKind::kMacro:
          macros += !listed.empty();
          ExpectMacroAgrees(screen, listed, at);
          break;
        case FieldKind::kForwarding: {
          EXPECT_EQ(listed, Glyphs(screen)) << at;
          const std::string to =
              Glyphs(h.Screen().Text(f.row, kFwdToValueCol, 81 - kFwdToValueCol));
          const std::string& listed_to = cells.at("Fwd to");
          forwarded += !listed_to.empty();
          if (listed_to.empty()) {
            EXPECT_EQ(to, "<N/A>") << at;
          } else {
            EXPECT_EQ(Collapsed(listed_to), Collapsed(Without(Without(to, "<N/A>net"), "<N/A>")))
                << at;
          }
          break;
        }
        case FieldKind::kVideo:
        case FieldKind::kListings:
          if (Trim(screen).empty()) {
            EXPECT_EQ(listed.find_first_not_of("-0123456789"), std::string::npos) << at;
          } else {
            EXPECT_EQ(listed, Glyphs(screen)) << at;
          }
          break;
        case FieldKind::kText:
        case FieldKind::kYesNo:
        case FieldKind::kYesNoReversed:
        case FieldKind::kFlagLetters:
        case FieldKind::kAccFlags:
          if (f.number == kPasswordField) {
            EXPECT_EQ(listed, "********") << at;
          } else {
            EXPECT_EQ(listed, Glyphs(screen)) << at;
          }
      }
    }
  }
  // The board holds what the rules are about.
  EXPECT_GT(forwarded, 0);
  EXPECT_GT(macros, 0);
}

}  // namespace
