#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "batch/plan.h"
#include "batch/request.h"
#include "batch/syntax.h"
#include "terminal/headless.h"

namespace {

// A row's text without its trailing blanks.
std::string RowText(const Console& console, int row) {
  std::string text = console.GetPage(0).Text(row);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// The colour runs of a row as (colour, text), trailing blanks dropped.
std::vector<std::pair<int, std::string>> Runs(const Console& console, int row) {
  const std::string text = RowText(console, row);
  std::vector<std::pair<int, std::string>> runs;
  for (size_t i = 0; i < text.size(); ++i) {
    const int fg = console.GetPage(0).at(row, static_cast<int>(i) + 1).fg();
    if (runs.empty() || runs.back().first != fg) runs.push_back({fg, ""});
    runs.back().second += text[i];
  }
  return runs;
}

using RunList = std::vector<std::pair<int, std::string>>;

TEST(BatchSyntax, PrintsTheSummaryFromTheCursorInItsColours) {
  HeadlessConsole h;
  h.console.Locate(11, 1);
  ShowBatchSyntax(h.console);
  EXPECT_EQ(RowText(h.console, 11), "");
  EXPECT_EQ(Runs(h.console, 12), (RunList{{7, "Syntax for DRAV2 Batch Mode:"}}));
  EXPECT_EQ(RowText(h.console, 13), "");
  EXPECT_EQ(Runs(h.console, 14),
            (RunList{{14, "DRAV2 "}, {5, "/User# /Field# /ActionCmd /Value1 /Value2"}}));
  EXPECT_EQ(Runs(h.console, 15), (RunList{{2, "  /User#     "},
                                          {7, "- from 1 to the whoever's last or "},
                                          {4, "ALL"},
                                          {7, " to get 'em all."}}));
  EXPECT_EQ(Runs(h.console, 16),
            (RunList{{2, "  /Field#    "},
                     {7, "- the field number used in Interactive Mode, see the docs."}}));
  EXPECT_EQ(Runs(h.console, 17),
            (RunList{{2, "  /ActionCmd "},
                     {7, "- one of PLUS/MINUS/EQUAL/CLEAR/TRUE/FALSE/COLOR/FLAG,"}}));
  EXPECT_EQ(
      Runs(h.console, 18),
      (RunList{{7, "               first three characters mininum, the action being taken."}}));
  // The trailing blank of the Value1 line is part of the text.
  EXPECT_EQ(h.console.GetPage(0).Text(19, 1, 58),
            "  /Value1    - if needed, the value used for the action.  ");
  EXPECT_EQ(h.console.GetPage(0).at(19, 57).fg(), 7);
  EXPECT_EQ(Runs(h.console, 20), (RunList{{2, "  /Value2    "}, {7, "- if needed."}}));
  EXPECT_EQ(RowText(h.console, 21), "");
  EXPECT_EQ(Runs(h.console, 22),
            (RunList{{7, "The following characters are all valid delimiters: "},
                     {11, "!@#$%^&*./"},
                     {9, " and SPACE."}}));
  EXPECT_EQ(RowText(h.console, 23), "");
  EXPECT_EQ(h.console.Row(), 24);
  EXPECT_EQ(h.console.Col(), 1);
  EXPECT_EQ(h.console.Fg(), 7);
  EXPECT_EQ(h.console.Bg(), 0);
}

// What a command line gets before any record is touched: the refusal, as one text with
// the offending parts in [brackets] (colour 14, the rest 12), or "" when it may run.
std::string RefusalOf(const std::string& commandline, int count, ActionValues* values = nullptr) {
  const std::variant<BatchPlan, Message> plan =
      PlanBatchRequest(ReadBatchRequest(commandline), count);
  const Message* message = std::get_if<Message>(&plan);
  if (!message) {
    if (values) *values = std::get<BatchPlan>(plan).change.values;
    return "";
  }
  std::string text;
  for (const MessagePart& part : *message) {
    EXPECT_TRUE(part.color == 12 || part.color == 14) << commandline;
    text += part.color == 14 ? "[" + part.text + "]" : part.text;
  }
  return text;
}

TEST(BatchValidate, TheFiveCodesInTheirOrder) {
  const struct {
    std::string commandline;
    int errorcode;
    std::string message;
  } cases[] = {
      {"0 20 PLUS 5", 1, "Invalid User number: [ 0 ]"},
      {"ABC 20 PLUS 5", 1, "Invalid User number: [ 0 ]"},
      {"11 20 PLUS 5", 1, "Invalid User number: [ 11 ]"},
      {"-3 20 PLUS 5", 1, "Invalid User number: [-3 ]"},

      {"70000 20 PLUS 5", 1, "Invalid User number: [ 70000 ]"},
      {"1E30 20 PLUS 5", 1, "Invalid User number: [1E30]"},
      {"1E30\x1b[2J 20 PLUS 5", 1, "Invalid User number: [1E30.[2J]"},
      {"?", 1, "Invalid User number: [ 0 ]"},
      {"0 99 XYZ", 1, "Invalid User number: [ 0 ]"},
      {"ALL", 2, "Invalid Field number: [ 0 ]"},
      {"5 57 EQU 1", 2, "Invalid Field number: [ 57 ]"},
      {"5 99999 EQU 1", 2, "Invalid Field number: [ 99999 ]"},
      {"5 1E99\x07 EQU 1", 2, "Invalid Field number: [1E99.]"},
      {"5 20", 3, "No Action specified."},
      {"5 20 XYZ", 4, "Unknown action: [XYZ]"},
      {"5 20 PL 1", 4, "Unknown action: [PL]"},
      {"5 1 PLUS 3", 5, "Invalid action, can't [PLU] with field #[ 1 ]"},
      {"5 48 EQU 3", 5, "Invalid action, can't [EQU] with field #[ 48 ]"},
      {"5 20 EQUAL 30", 0, ""},
      {"5 24 EQU 7", 0, ""},
      {"5 32 MINUS 1", 0, ""},
      {"5 20 PLUS 1.5", 0, ""},
      // A CR or LF in a token refuses the request by that token, shown made safe.
      {"5\n00 24 EQU 3", 1, "Invalid User number: [5.00]"},
      {"ALL\r 24 EQU 3", 1, "Invalid User number: [ALL.]"},
      {"5 2\n4 EQU 3", 2, "Invalid Field number: [2.4]"},
      {"5 24 EQU\n 3", 4, "Unknown action: [EQU.]"},
      {"ALL 20 PLUS 5", 0, ""},
  };
  for (const auto& c : cases) {
    const BatchRequest req = ReadBatchRequest(c.commandline);
    EXPECT_EQ(static_cast<int>(ValidateRequest(req, 10)), c.errorcode) << c.commandline;
    EXPECT_EQ(RefusalOf(c.commandline, 10), c.message) << c.commandline;
  }
}

TEST(BatchValidate, AllSkipsTheUserTestEvenOnAnEmptyFile) {
  const BatchRequest req = ReadBatchRequest("ALL 20 PLUS 5");
  EXPECT_EQ(ValidateRequest(req, 0), RequestError::kNone);
  EXPECT_TRUE(req.allusers);
  EXPECT_EQ(req.user, 0);
}

TEST(BatchValidate, ActionFitsFieldSetsTheNeedsOnlyWhenItFits) {
  // The needs are kept from the last fit, so a failed one is seen to change nothing.
  ActionNeeds needs;
  const auto fits = [&](int field, BatchAction action) {
    const std::optional<ActionNeeds> fit = ActionFitsField(field, action);
    if (fit) needs = *fit;
    return fit.has_value();
  };
  EXPECT_TRUE(fits(40, BatchAction::kFlag));
  EXPECT_TRUE(needs.value1 && needs.value2);
  EXPECT_FALSE(fits(40, BatchAction::kEqual));
  EXPECT_TRUE(needs.value1 && needs.value2);
  EXPECT_FALSE(fits(0, BatchAction::kEqual));
  EXPECT_TRUE(fits(20, BatchAction::kClear));
  EXPECT_FALSE(needs.value1 || needs.value2);
  // The whole table: the fields that take each action.
  const struct {
    std::string_view action;
    std::vector<int> fields;
  } table[] = {
      {"EQU", {1,  2,  3,  4,  5,  6,  7,  8,  9,  11, 12, 13, 14, 15, 16, 17, 18, 20, 22, 23, 24,
               25, 26, 27, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 42, 43, 44, 45, 46, 55, 56}},
      {"CLE", {1,  2,  3,  4,  5,  6,  7,  8,  9,  11, 12, 13, 14, 15, 16, 17, 18, 20, 22, 24,
               25, 26, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 42, 43, 44, 45, 46, 55, 56}},
      {"PLU", {20, 22, 24, 25, 26, 29, 30, 31, 32, 33, 34, 35, 36, 37, 42, 43, 44, 45}},
      {"TRU", {10, 21, 28}},
      {"DAT", {19, 47}},
      {"COL", {48, 49, 50, 51, 52, 53, 54}},
      {"FLA", {40, 41}},
  };
  for (const auto& row : table) {
    for (int field = 1; field <= 56; ++field) {
      const bool want = std::find(row.fields.begin(), row.fields.end(), field) != row.fields.end();
      EXPECT_EQ(ActionFitsField(field, ReadAction(row.action)).has_value(), want)
          << row.action << " field " << field;
    }
  }
}

TEST(BatchValidate, RefusesValuesTheActionCannotUse) {
  const struct {
    std::string commandline;
    std::string message;
  } cases[] = {
      {"5 1 EQU", "Missing Value1 for [EQU]"},
      {"5 20 PLUS", "Missing Value1 for [PLU]"},
      {"5 40 FLAG A", "Missing Value2 for [FLA]"},
      {"5 20 EQU 12ABC", "Invalid Value1: [12ABC]"},
      {"5 20 EQU 1E999", "Invalid Value1: [1E999]"},
      {"5 20 EQU 2.5X", "Invalid Value1: [2.5X]"},
      {"5 20 EQU .5", "Invalid Value1: [.5]"},
      {"5 20 EQU 2 .5", "Invalid Value2: [5]"},
      {"5 20 EQU 2..5", "Invalid Value2: [5]"},
      {"5 48 COL 256", "Invalid Value1: [256]"},
      {"5 48 COL -1", "Invalid Value1: [-1]"},
      {"5 23 EQU XX", "Invalid Value1: [XX]"},
      {"5 23 EQU A", "Invalid Value1: [A]"},
      {"5 23 EQU 4", "Invalid Value1: [4]"},
      {"5 27 EQU X", "Invalid Value1: [X]"},
      {"5 39 EQU Q", "Invalid Value1: [Q]"},
      {"5 40 FLA A1 ON", "Invalid Value1: [A1]"},
      {"5 41 FLA AB MAYBE", "Invalid Value2: [MAYBE]"},
      {"5 19 DAT 12345", "Invalid Value1: [12345]"},
      {"5 47 DAT 1234567", "Invalid Value1: [1234567]"},
      {"5 2 EQU A\001B", "Invalid Value1: [A.B]"},
      // Shown in the board's character set: a character without a CP437 byte as "?".
      {"5 2 EQU A\xC3", "Invalid Value1: [A?]"},
      {"5 2 EQU \xE2\x82\xAC", "Invalid Value1: [?]"},
      {"5 20 EQU 5\xC3\xBC", "Invalid Value1: [5\x81]"},
      {"5 20 CLE 5", "Value not used: [5]"},
      {"5 21 TRU X", "Value not used: [X]"},
      {"5 10 FAL 0", "Value not used: [0]"},
      {"5 2 EQU JOHN SMITH", "Value not used: [SMITH]"},
      {"5 2 EQU NEW.VALUE", "Value not used: [VALUE]"},
      {"5 20 EQU 2.5 X", "Value not used: [X]"},
      {"5 40 FLA A ON X", "Value not used: [X]"},
      {"5 10 TRU", "Invalid action, can't [TRU] with field #[ 10 ]"},
      {"ALL 1 EQU X", "Can't use ALL with field #[ 1 ]"},
      {"ALL 3 CLE", "Can't use ALL with field #[ 3 ]"},
      {"ALL 06 EQU X", "Can't use ALL with field #[ 6 ]"},
      {"5 6 EQU AB CD", "Value not used: [********]"},
      {"5 6 EQU A\x01", "Invalid Value1: [********]"},
      // A CR or LF refuses a value as a tab does, never cutting it short.
      {"5 24 EQU 5\n00", "Invalid Value1: [5.00]"},
      {"5 24 EQU 5\r\n00", "Invalid Value1: [5..00]"},
      {"5 1 EQU JOHN\nSMITH", "Invalid Value1: [JOHN.SMITH]"},
      {"ALL 24 PLU 1\n000", "Invalid Value1: [1.000]"},
      {"5 24 EQU 5.0\n", "Invalid Value1: [5.0.]"},
      {"5 19 DAT 0101\n25", "Invalid Value1: [0101.25]"},
      {"5 40 FLA A ON\n", "Invalid Value2: [ON.]"},
      {"5 20 EQU 5 \n", "Value not used: [.]"},
      {"5 6 EQU AB\nCD", "Invalid Value1: [********]"},
  };
  for (const auto& c : cases) EXPECT_EQ(RefusalOf(c.commandline, 10), c.message) << c.commandline;
}

TEST(BatchValidate, ReadsTheValuesItAccepts) {
  ActionValues v;
  EXPECT_EQ(RefusalOf("5 33 EQU 2.50", 10, &v), "");
  EXPECT_DOUBLE_EQ(v.number, 2.5);
  EXPECT_EQ(RefusalOf("5 20 MIN -1E2", 10, &v), "");
  EXPECT_DOUBLE_EQ(v.number, -100);
  EXPECT_EQ(RefusalOf("5 48 COL 15.4", 10, &v), "");
  EXPECT_DOUBLE_EQ(v.number, 15.4);
  const struct {
    std::string commandline;
    int code;
  } codes[] = {{"5 23 EQU ANSI", 1}, {"5 23 EQU RIP", 3}, {"5 23 EQU 0", 0},  {"5 27 EQU YES", 0},
               {"5 27 EQU N", 1},    {"5 39 EQU S", 1},   {"5 39 EQU EXT", 2}};
  for (const auto& c : codes) {
    EXPECT_EQ(RefusalOf(c.commandline, 10, &v), "") << c.commandline;
    EXPECT_EQ(v.code, c.code) << c.commandline;
  }
  EXPECT_EQ(RefusalOf("5 41 FLA ZAQ OFF", 10, &v), "");
  EXPECT_EQ(v.letters, "ZAQ");
  EXPECT_FALSE(v.on);
  EXPECT_EQ(RefusalOf("5 5 EQU CAF\xC3\x89", 10, &v), "");
  EXPECT_EQ(v.text, "CAF\x90");
  EXPECT_EQ(RefusalOf("5 19 DAT 010203", 10, &v), "");
  EXPECT_EQ(v.text, "010203");
}

}  // namespace
