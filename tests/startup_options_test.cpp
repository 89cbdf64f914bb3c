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
      // A negative number begins a request; any other leading "-" is an option.
      {{"-5", "20", "PLUS", "1"}, false, false, {"-5", "20", "PLUS", "1"}, ""},
      {{"-.5", "20"}, false, false, {"-.5", "20"}, ""},
      {{"-v"}, false, false, {}, "drav2: unknown option -v"},
      {{"-l", "5", "20"}, false, false, {}, "drav2: unknown option -l"},
      {{"-hV"}, false, false, {}, "drav2: unknown option -hV"},  // never bundled
      {{"-h=1"}, false, false, {}, "drav2: unknown option -h=1"},
      {{"-"}, false, false, {}, "drav2: unknown option -"},
      {{"--help", "-x"}, true, false, {}, "drav2: unknown option -x"},
      // A lone -- ends the options and is dropped.
      {{"--", "--help"}, false, false, {"--help"}, ""},
      {{"-V", "--", "5", "20"}, false, true, {"5", "20"}, ""},
      {{"--", "--"}, false, false, {"--"}, ""},
      // Faults: reading stops at the first.
      {{"--foo"}, false, false, {}, "drav2: unknown option --foo"},
      {{"--foo=bar", "--help"}, false, false, {}, "drav2: unknown option --foo"},
      {{"--help=yes"}, false, false, {}, "drav2: option --help takes no value"},
      {{"---"}, false, false, {}, "drav2: unknown option ---"},
      // An empty file or directory is refused, never read as none.
      {{"--dosbox=", "--list"},
       false,
       false,
       {},
       "drav2: option --dosbox needs a value after =: --dosbox=FILE"},
      {{"--apply=", "--base=b.tsv"},
       false,
       false,
       {},
       "drav2: option --apply needs a value after =: --apply=FILE"},
      {{"--board="}, false, false, {}, "drav2: option --board needs a value after =: --board=DIR"},
      {{"-C", "", "--list"}, false, false, {}, "drav2: option -C needs a value: -C DIR"},
      {{"--HELP"}, false, false, {}, "drav2: unknown option --HELP"},
      // Echoed made safe: no escape sequence reaches the terminal; UTF-8 stays.
      {{"--\x1b]0;pwned\x07"}, false, false, {}, "drav2: unknown option --.]0;pwned."},
      {{"-\xC3\xA9\x9B"}, false, false, {}, "drav2: unknown option -\xC3\xA9?"},
      {{"--\xC2\x9B"
        "2J"},
       false,
       false,
       {},
       "drav2: unknown option --.2J"},
      // An option given twice, in either form, is refused rather than replaced.
      {{"--where=20<10", "--where=20>=10"}, false, false, {}, "drav2: --where is given twice."},
      {{"--list", "--format=csv", "--format=xml"},
       false,
       false,
       {},
       "drav2: --format is given twice."},
      {{"-h", "--help"}, true, false, {}, "drav2: --help is given twice."},
      {{"--dry-run", "--dry-run", "ALL"}, false, false, {}, "drav2: --dry-run is given twice."},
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

// Options written after the request stay part of it; a refusal then shows them in front.
TEST(Options, TrailingKnownOptionsAreShownInFrontOfTheRequest) {
  const struct {
    Args args;
    std::string misplaced;
  } cases[] = {
      {{"ALL", "20", "EQU", "1", "--dry-run"},
       "Options go before the request: drav2 --dry-run ALL 20 EQU 1"},
      {{"ALL", "20", "EQU", "1", "--dry-run", "--where=20<10 and active"},
       "Options go before the request: drav2 --dry-run '--where=20<10 and active' ALL 20 EQU 1"},
      {{"5", "6", "EQU", "hunter2", "--dry-run"},
       "Options go before the request: drav2 --dry-run 5 6 EQU ********"},
      {{"5", "20", "EQU", "1", "-V"}, "Options go before the request: drav2 -V 5 20 EQU 1"},
      {{"5", "11", "EQU", "--X"}, ""},  // not an option: a value
      {{"5", "20", "EQU", "1", "--X", "--list"},
       "Options go before the request: drav2 --list 5 "
       "20 EQU 1 --X"},
      // The options before the request stay in the line shown.
      {{"--delete", "ALL", "--dry-run"},
       "Options go before the request: drav2 --delete --dry-run ALL"},
      {{"--where=Security<5", "--undelete", "3", "--fix-index"},
       "Options go before the request: drav2 '--where=Security<5' --undelete --fix-index 3"},
      {{"--", "5", "20", "EQU", "1", "--dry-run"},
       "Options go before the request: drav2 --dry-run 5 20 EQU 1"},
      {{"--", "--list"}, ""},  // nothing would be left of the request
      {{"5", "20", "EQU", "1"}, ""},
  };
  for (const auto& c : cases) {
    const OptionReading r = ReadOptions(c.args);
    EXPECT_EQ(r.options.misplaced, c.misplaced) << ::testing::PrintToString(c.args);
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
