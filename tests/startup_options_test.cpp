// The option reader and what the options answer by themselves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "startup/option_answers.h"
#include "startup/options.h"

namespace {

using Args = std::vector<std::string>;

struct ReadCase {
  Args args;
  bool help;
  bool version;
  Args request;
  std::string error;
};

TEST(Options, LeadingOptionsAreSplitOffAndTheRestIsTheRequest) {
  const ReadCase cases[] = {
      {{}, false, false, {}, ""},
      {{"--help"}, true, false, {}, ""},
      {{"-h"}, true, false, {}, ""},
      {{"--version"}, false, true, {}, ""},
      {{"-V"}, false, true, {}, ""},
      {{"-V", "--help"}, true, true, {}, ""},
      // From the first argument that is not an option on, everything is the request.
      {{"5", "11", "EQU", "--X"}, false, false, {"5", "11", "EQU", "--X"}, ""},
      {{"?", "--help"}, false, false, {"?", "--help"}, ""},
      {{"-5", "20", "PLUS", "1"}, false, false, {"-5", "20", "PLUS", "1"}, ""},
      {{"-v"}, false, false, {"-v"}, ""},
      {{"-hV"}, false, false, {"-hV"}, ""},
      // A lone -- ends the options and is dropped.
      {{"--", "--help"}, false, false, {"--help"}, ""},
      {{"-V", "--", "5", "20"}, false, true, {"5", "20"}, ""},
      {{"--", "--"}, false, false, {"--"}, ""},
      // Faults: reading stops at the first.
      {{"--foo"}, false, false, {}, "drav2: unknown option --foo"},
      {{"--foo=bar", "--help"}, false, false, {}, "drav2: unknown option --foo"},
      {{"--help=yes"}, false, false, {}, "drav2: option --help takes no value"},
      {{"---"}, false, false, {}, "drav2: unknown option ---"},
      {{"--HELP"}, false, false, {}, "drav2: unknown option --HELP"},
  };
  for (const ReadCase& c : cases) {
    const OptionReading r = ReadOptions(c.args);
    const std::string name = ::testing::PrintToString(c.args);
    EXPECT_EQ(r.options.help, c.help) << name;
    EXPECT_EQ(r.options.version, c.version) << name;
    EXPECT_EQ(r.request, c.request) << name;
    EXPECT_EQ(r.error, c.error) << name;
  }
}

TEST(Options, TheRequestIsJoinedWithSingleBlanksAsBefore) {
  EXPECT_EQ(JoinRequest(Args{}), "");
  EXPECT_EQ(JoinRequest(Args{"5", "20", "EQU", "a b"}), "5 20 EQU a b");
  EXPECT_EQ(JoinRequest(Args{"", "5"}), " 5");
}

TEST(Options, HelpVersionAndFaultsAnswerBeforeTheRequestRuns) {
  const std::optional<OptionAnswer> help = AnswerOptions(ReadOptions(Args{"-h", "5"}));
  ASSERT_TRUE(help);
  EXPECT_EQ(help->status, 0);
  EXPECT_EQ(help->out, HelpText());
  EXPECT_EQ(help->err, "");

  const std::optional<OptionAnswer> version = AnswerOptions(ReadOptions(Args{"--version"}));
  ASSERT_TRUE(version);
  EXPECT_EQ(version->status, 0);
  EXPECT_EQ(version->out, "drav2 v2.00\xC3\x9F\xC2\xB2\n");  // ß² in UTF-8
  EXPECT_EQ(version->err, "");

  const std::optional<OptionAnswer> unknown = AnswerOptions(ReadOptions(Args{"--foo"}));
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->status, 1);
  EXPECT_EQ(unknown->out, "");
  EXPECT_EQ(unknown->err, "drav2: unknown option --foo\nTry 'drav2 --help'.\n");

  EXPECT_FALSE(AnswerOptions(ReadOptions(Args{"--", "--help"})));
  EXPECT_FALSE(AnswerOptions(ReadOptions(Args{})));
}

TEST(Options, HelpNamesEveryOptionAndFitsATerminal) {
  const std::string help = HelpText();
  for (const Option& option : OptionTable()) {
    EXPECT_NE(help.find(std::string(option.name)), std::string::npos) << option.name;
    EXPECT_NE(help.find(std::string(option.help)), std::string::npos) << option.name;
  }
  for (const char* part : {"DRAV200.DOC", "man drav2", "DRAV_DRIVE_X", "ESCDELAY", "Exit status"})
    EXPECT_NE(help.find(part), std::string::npos) << part;
  size_t start = 0;
  for (size_t end; (end = help.find('\n', start)) != std::string::npos; start = end + 1)
    EXPECT_LT(end - start, 80u) << help.substr(start, end - start);
  EXPECT_EQ(start, help.size());  // ends with a line end
}

}  // namespace
