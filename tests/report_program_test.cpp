// --list and --check through the whole program: options to exit status, the
// bytes on standard output and standard error, and the files left as they were.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/harness.h"
#include "userdb/records.h"

namespace {

using Args = std::vector<std::string>;

// Gives a record a name, a handle, a real date and a password, so that --check has nothing to say
// about it unless a test spoils a field afterwards. Fields left alone list as 0 or empty.
UserRecord Named(const std::string& name, const std::string& handle) {
  UserRecord u;
  SetText(u.bytes, um::name, name);
  SetText(u.bytes, um::handle, handle);
  SetText(u.bytes, um::laston, "010124");
  SetText(u.bytes, um::password, "PW");
  return u;
}

// One of each value rule: a name with a comma and quotes, a CP437 glyph, a
// password (and none), a macro with leading blanks, a NUL inside and control
// bytes, a non-finite real, a deleted user, a real that rounds up, codes
// without a word, forwarding off, by name and by number, dates blank, real and
// not real, read-only members, and texts a spreadsheet would run.
std::vector<UserRecord> SmallBase() {
  UserRecord a = Named("Smith, \"Bud\"", "Bud");
  // Byte 0x81 is the CP437 u with diaeresis. The listings must give it back as UTF-8, so the
  // stored byte never reaches standard output.
  SetText(a.bytes, um::city, "Z\x81rich");
  // Longer than the "PW" of the other users, yet both list as the same eight asterisks, so the
  // mask does not tell the length.
  SetText(a.bytes, um::password, "SECRET");
  // The length 12 has to be given: a string built from the literal alone would stop at the NUL
  // after "Hi". The listing shows 0x03 as a heart, the NUL as a blank and the carriage return as a
  // note.
  const std::string macro("  \x03Hi\0there\r", 12);
  std::copy(macro.begin(), macro.end(), a.bytes.begin() + um::macroa.offset);
  // A NaN has no decimal form to print: the column is empty in tsv and csv, and null in json.
  SetReal(a.bytes, um::ldcost, std::nanf(""));
  // A number that starts with a minus stays -5 in csv. The apostrophe guard is for texts, so a
  // negative number can still be read as one.
  SetInt(a.bytes, um::security, -5);
  // Video 1 lists as ANSI and 0 as ASCII, while user b's 7 has no word and lists as the number.
  // Listings works alike: 5 stays 5 and 0 is Double.
  SetInt(a.bytes, um::video, 1);
  SetInt(a.bytes, um::listings, 5);
  SetInt(a.bytes, um::menutxt, 12);
  SetInt(a.bytes, um::timect, -3);
  SetText(a.bytes, um::expdate, "123199");
  // Two of the three bytes that the listing shows are set, so the value comes out as "AB " with
  // its last blank kept; this column is not trimmed.
  a.bytes[um::testid1.offset] = 'A';
  a.bytes[um::testid1.offset + 1] = 'B';
  UserRecord b = Named("Gone User", "Gone");
  SetText(b.bytes, um::city, "+44 20");
  SetText(b.bytes, um::laston, "      ");
  // Shown with two decimals as 12.50 in tsv and csv, but as the number 12.5 in json.
  SetReal(b.bytes, um::ldcost, 12.5f);
  SetInt(b.bytes, um::video, 7);
  UserRecord c = Named("Plain", "Plain");
  SetText(c.bytes, um::city, "=1+2");
  SetText(c.bytes, um::laston, "133199");
  // The float nearest to 2.675 is about 2.67499995, so rounding the binary value to two decimals
  // would give 2.67. The expected 2.68 fails if the rounding stops going through the shortest
  // form.
  SetReal(c.bytes, um::ldcost, 2.675f);  // shortest form 2.675: up, as the screen rounds
  SetInt(c.bytes, um::fwd, 1);
  // With fwdtonet 1 this lists as "Bob @  VirtualNET". User d forwards to a number with no net set
  // and lists as "12 @", while forwarding that is off leaves the column empty, or null in json.
  SetText(c.bytes, um::fwdtoname, "Bob");
  SetInt(c.bytes, um::fwdtonet, 1);
  // A text that already begins with an apostrophe gets a second one in csv, so taking one off
  // gives back the stored text.
  UserRecord d = Named("'Quoted", "Quoted");
  SetText(d.bytes, um::city, "@home");
  SetInt(d.bytes, um::fwd, 1);
  SetInt(d.bytes, um::fwdtonumber, 12);
  return {a, b, c, d};
}

// Writes a base, keeps copies of its files and log, and lets each test run the program and compare
// against those copies. GoogleTest builds a new fixture for each test, so a base spoiled by one
// test does not reach the next.
class ReadOnlyModes : public ::testing::Test {
 protected:
  void SetUp() override {
    // The flags go by position: the second user, Gone User, is the deleted one. Listings still
    // show it, with the status deleted.
    h.WriteBase(SmallBase(), {false, true, false, false});
    dat = h.Dat();
    idx = h.Idx();
    log = h.LogLines();
  }
  // Users that --check finds nothing in.
  void UseCleanBase() {
    // Names and handles differ, since equal ones are findings; Bob is deleted, which is not. The
    // log copy is left as SetUp took it, because only the two user files are written anew here.
    h.WriteBase({Named("Ann", "Ann"), Named("Bob", "Bob")}, {false, true});
    dat = h.Dat();
    idx = h.Idx();
  }
  // Compares with the copies in dat, idx and log, so a test that rewrites a file must refresh its
  // copy before calling this. The blank first screen row shows that the run drew no page.
  void ExpectUntouched(const std::string& what) {
    EXPECT_TRUE(h.Dat() == dat) << what << ": USERFILE.DAT changed";
    EXPECT_TRUE(h.Idx() == idx) << what << ": USERFILE.IDX changed";
    EXPECT_EQ(h.LogLines(), log) << what << ": the log changed";
    EXPECT_EQ(h.RowTrimmed(1), "") << what << ": the page is not empty";
  }

  ProgramHarness h;
  // The expected bytes, not the present ones: they change only when a test assigns them after
  // altering the files on purpose.
  std::vector<uint8_t> dat, idx;
  std::vector<std::string> log;
};

// Mixes numbers, ranges and labels in one list. Field 10 yields two columns, Fwd and Fwd to, and
// timect and testid1 have to be asked for by label, since the listing without --fields leaves them
// out.
const Args kFields = {"--list", "--fields=1,6-7,10,19-20,23,32,39,48,55,timect,testid1"};

// Takes the list by value, so the shared kFields stays as it is while the caller gets a longer
// copy.
Args With(Args args, const std::string& more) {
  args.push_back(more);
  return args;
}

TEST_F(ReadOnlyModes, TsvIsTheDefault) {
  EXPECT_EQ(h.RunArgs(kFields), 0);
  // Tsv adds no quoting: the name with its comma and quotes stands bare, and texts starting with
  // =, + or @ stay as stored. Compare the csv test, where both are changed.
  EXPECT_EQ(h.Out(),
            "Record\tStatus\tName\tPassword\tCity\tFwd\tFwd to\tLast On\tSecurity\tVideo\tLD "
            "cost\tListings\tColor Menu txt\tMacro A\ttimect\ttestid1\n"
            "1\tactive\tSmith, \"Bud\"\t********\tZ\u00fcrich\tNo\t\t010124\t-5\tANSI\t\t5\t12\t"
            "  \u2665Hi there\u266a\t-3\tAB \n"
            "2\tdeleted\tGone User\t********\t+44 20\tNo\t\t\t0\t7\t12.50\tDouble\t0\t\t0\t   \n"
            "3\tactive\tPlain\t********\t=1+2\tYes\tBob @  VirtualNET\t133199\t0\tASCII\t2.68\t"
            "Double\t0\t\t0\t   \n"
            "4\tactive\t'Quoted\t********\t@home\tYes\t12 @\t010124\t0\tASCII\t0.00\tDouble\t0\t"
            "\t0\t   \n");
  EXPECT_EQ(h.Err(), "");
  ExpectUntouched("tsv");
}

TEST_F(ReadOnlyModes, CsvQuotesAsRfc4180AndGuardsFormulas) {
  EXPECT_EQ(h.RunArgs(With(kFields, "--format=csv")), 0);
  // Lines end in CR LF here. Only a value that needs quotes gets them, with inner quotes doubled,
  // and a text starting with =, +, @ or an apostrophe gets an apostrophe in front: "=1+2" becomes
  // "'=1+2".
  EXPECT_EQ(h.Out(),
            "Record,Status,Name,Password,City,Fwd,Fwd to,Last On,Security,Video,LD "
            "cost,Listings,Color Menu txt,Macro A,timect,testid1\r\n"
            "1,active,\"Smith, \"\"Bud\"\"\",********,Z\u00fcrich,No,,010124,-5,ANSI,,5,12,"
            "  \u2665Hi there\u266a,-3,AB \r\n"
            "2,deleted,Gone User,********,'+44 20,No,,,0,7,12.50,Double,0,,0,   \r\n"
            "3,active,Plain,********,'=1+2,Yes,Bob @  VirtualNET,133199,0,ASCII,2.68,Double,0,,0,"
            "   \r\n"
            "4,active,''Quoted,********,'@home,Yes,12 @,010124,0,ASCII,0.00,Double,0,,0,   \r\n");
  ExpectUntouched("csv");
}

TEST_F(ReadOnlyModes, JsonIsOneObjectPerLineWithTheKeysInOrder) {
  EXPECT_EQ(h.RunArgs(With(kFields, "--format=json")), 0);
  // Types carry meaning here: numbers are bare, words and texts are strings, and null stands for a
  // missing forward target or a NaN. An empty text is "", not null. A code without a word becomes
  // a number, so Video is "ANSI" in one record and 7 in the next.
  EXPECT_EQ(h.Out(),
            "{\"Record\":1,\"Status\":\"active\",\"Name\":\"Smith, \\\"Bud\\\"\",\"Password\":"
            "\"********\",\"City\":\"Z\u00fcrich\",\"Fwd\":\"No\",\"Fwd to\":null,\"Last On\":"
            "\"010124\",\"Security\":-5,\"Video\":\"ANSI\",\"LD cost\":null,\"Listings\":5,"
            "\"Color Menu txt\":12,\"Macro A\":\"  \u2665Hi there\u266a\",\"timect\":-3,"
            "\"testid1\":\"AB \"}\n"
            "{\"Record\":2,\"Status\":\"deleted\",\"Name\":\"Gone User\",\"Password\":"
            "\"********\",\"City\":\"+44 20\",\"Fwd\":\"No\",\"Fwd to\":null,\"Last On\":\"\","
            "\"Security\":0,\"Video\":7,\"LD cost\":12.5,\"Listings\":\"Double\",\"Color Menu "
            "txt\":0,\"Macro A\":\"\",\"timect\":0,\"testid1\":\"   \"}\n"
            "{\"Record\":3,\"Status\":\"active\",\"Name\":\"Plain\",\"Password\":\"********\","
            "\"City\":\"=1+2\",\"Fwd\":\"Yes\",\"Fwd to\":\"Bob @  VirtualNET\",\"Last On\":"
            "\"133199\",\"Security\":0,\"Video\":\"ASCII\",\"LD cost\":2.68,\"Listings\":"
            "\"Double\",\"Color Menu txt\":0,\"Macro A\":\"\",\"timect\":0,\"testid1\":\"   \"}\n"
            "{\"Record\":4,\"Status\":\"active\",\"Name\":\"'Quoted\",\"Password\":\"********\","
            "\"City\":\"@home\",\"Fwd\":\"Yes\",\"Fwd to\":\"12 @\",\"Last On\":\"010124\","
            "\"Security\":0,\"Video\":\"ASCII\",\"LD cost\":0.0,\"Listings\":\"Double\",\"Color "
            "Menu txt\":0,\"Macro A\":\"\",\"timect\":0,\"testid1\":\"   \"}\n");
  ExpectUntouched("json");
}

// A blank date is empty, a real one YYYY-MM-DD by the century window, and one
// that is not a real date stays as stored; in every format.
TEST_F(ReadOnlyModes, IsoDatesOnRequest) {
  // Fields 19 and 47 are Last On and Exp. Date. Stored 010124 turns into 2024-01-01 and 123199
  // into 1999-12-31, while 133199 has month 13 and passes through unchanged.
  const struct {
    std::string format;
    std::string out;
  } cases[] = {
      {"tsv",
       "Record\tStatus\tLast On\tExp. Date\n1\tactive\t2024-01-01\t1999-12-31\n"
       "2\tdeleted\t\t\n3\tactive\t133199\t\n4\tactive\t2024-01-01\t\n"},
      {"csv",
       "Record,Status,Last On,Exp. Date\r\n1,active,2024-01-01,1999-12-31\r\n"
       "2,deleted,,\r\n3,active,133199,\r\n4,active,2024-01-01,\r\n"},
      {"json",
       "{\"Record\":1,\"Status\":\"active\",\"Last On\":\"2024-01-01\",\"Exp. Date\":"
       "\"1999-12-31\"}\n"
       "{\"Record\":2,\"Status\":\"deleted\",\"Last On\":\"\",\"Exp. Date\":\"\"}\n"
       "{\"Record\":3,\"Status\":\"active\",\"Last On\":\"133199\",\"Exp. Date\":\"\"}\n"
       "{\"Record\":4,\"Status\":\"active\",\"Last On\":\"2024-01-01\",\"Exp. Date\":\"\"}\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(h.RunArgs({"--list", "--fields=19,47", "--dates=iso", "--format=" + c.format}), 0);
    EXPECT_EQ(h.Out(), c.out) << c.format;
  }
  // Asking for stored gives the same six digits as a listing without --dates.
  EXPECT_EQ(h.RunArgs({"--list", "--fields=19", "--dates=stored"}), 0);
  EXPECT_EQ(h.Out(),
            "Record\tStatus\tLast On\n1\tactive\t010124\n2\tdeleted\t\n3\tactive\t133199\n"
            "4\tactive\t010124\n");
  ExpectUntouched("--dates");
}

TEST_F(ReadOnlyModes, AllFieldsByDefaultHeadedByTheirLabels) {
  EXPECT_EQ(h.RunArgs({"--list"}), 0);
  const std::string header = h.Out().substr(0, h.Out().find('\n'));
  // The whole header is spelled out, so adding, renaming or moving a column of the default listing
  // fails here first.
  EXPECT_EQ(
      header,
      "Record\tStatus\tName\tPh1\tHandle\tPh2\tAddress\tPassword\tCity\tState\tZip\tFwd\tFwd "
      "to\tEx1\tEx2\tEx3\tEx4\tEx5\tEx6\tEx7\tEx8\tLast On\tSecurity\tSort files\tTime/"
      "day\tVideo\tCalls\tTotal time\tPage Len\tExempt\tVerify b'day\tBirth month\tB. "
      "day\tB. year\tLD cost\tLD total\tPosts\tEmails\tTimebank\tCredits\tProtocol\tListings\t"
      "Flags\tAcc flags\t# ULs\tUL K\t# DLs\tDL K\tComments\tExp. Date\tColor Menu txt\t"
      "Color Base\tColor Prompt\tColor Input\tColor Box\tColor Select bar\tColor Header\t"
      "Macro A\tMacro B");
  size_t lines = 0;
  // Adds one for each newline, as the comparison yields 0 or 1. Five lines are the header and the
  // four records, the deleted one included.
  for (char ch : h.Out()) lines += ch == '\n';
  EXPECT_EQ(lines, 5u);
}

// The records that --list --where selects, as their numbers.
std::string Selected(ProgramHarness& h, const std::string& where) {
  // A refusal comes back as text in place of the numbers, so one table can hold both selections
  // and error messages. Field 20 only keeps the rows short; the record number is read from the
  // first column.
  if (h.RunArgs({"--list", "--fields=20", "--where=" + where}) != 0) return "refused: " + h.Err();
  std::string numbers;
  const std::string& out = h.Out();
  // Starts after the header and takes each line up to its first tab, so rows for records 2 and 3
  // give "2 3". The listing's last newline brings the position to the end of the text and stops
  // the loop; a listing with just the header gives an empty string.
  for (size_t at = out.find('\n') + 1; at < out.size(); at = out.find('\n', at) + 1)
    numbers += (numbers.empty() ? "" : " ") + out.substr(at, out.find('\t', at) - at);
  return numbers;
}

// Four users whose Last On is a date of each century, a date that is not real and a
// blank; security 10 to 40; listings 0 to 3 (3 has no word); the fourth deleted.
void WriteFourUsers(ProgramHarness& h) {
  // The first handle holds the word and, which lets the tables check that a quoted value is not
  // split at it.
  std::vector<UserRecord> users = {Named("Ann Lee", "Rock and Roll"), Named("Bob Ray", "Bo"),
                                   Named("Cy Young", "Cy"), Named("Di Dee", "Di")};
  // The dates are chosen so that comparing the stored digits would go wrong: 123199 is the larger
  // text but the earlier day, being 1999 against 2000 for 010100.
  const char* laston[] = {"123199", "010100", "133199", "      "};
  for (size_t i = 0; i < users.size(); ++i) {
    SetText(users[i].bytes, um::laston, laston[i]);
    // Security is ten times the record number, so 20<=20 must select exactly records 1 and 2. That
    // makes expected results easy to work out when adding a case.
    SetInt(users[i].bytes, um::security, static_cast<int>(10 * (i + 1)));
    SetInt(users[i].bytes, um::listings, static_cast<int>(i));  // 3 has no word
  }
  h.WriteBase(users, {false, false, false, true});
}

TEST(WhereProgram, TermsSelectTheirRecords) {
  ProgramHarness h;
  WriteFourUsers(h);
  // Text compares without regard to case, and an unquoted value may hold blanks: 1>BOB RAY selects
  // Cy Young and Di Dee. A listings code with no word, as in record 4, still counts as different
  // from Double. Refused terms are checked by their full message.
  const struct {
    std::string where;
    std::string records;
  } cases[] = {
      {"20=20", "2"},
      {"20!=20", "1 3 4"},
      {"20<20", "1"},
      {"20<=20", "1 2"},
      {"20>20", "3 4"},
      {"20>=20", "2 3 4"},
      {"19<010100", "1"},       // 1999 before 2000
      {"19>=2000-01-01", "2"},  // and the YYYY-MM-DD form
      {"19!=010100", "1 3 4"},  // the not-dates match only !=
      {"19=133199 ",
       "refused: drav2: --where: the value of field 19 (Last On) is not a date (MMDDYY, "
       "YYYY-MM-DD, blank or invalid).\n"},
      {"3~\"K AND R\"", "1"},  // a quoted value holds blanks and the word and
      {"3=\"bo\"", "2"},
      {"1>BOB RAY", "3 4"},
      {"39=single", "2"},
      {"39!=Double", "2 3 4"},
      {"active and 20>10", "2 3"},
      {"DELETED", "4"},
      {"6~A", "refused: drav2: --where cannot test field 6 (Password).\n"},
      {"39<Single", "refused: drav2: --where: field 39 (Listings) takes = and != only.\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(Selected(h, c.where), c.records) << c.where;
}

// The grammar: or, and, not (tightest first: not, and, or), parentheses, Record
// and Status as the listing's first two columns, blank and invalid dates, labels.
TEST(WhereProgram, TheGrammarJoinsTermsByPrecedence) {
  ProgramHarness h;
  WriteFourUsers(h);
  // Selected puts "refused: " before standard error, and the program adds its own name and the
  // option, so each case spells out just the rest.
  const std::string refused = "refused: drav2: --where: ";
  // Cases come in pairs that tell precedences apart. In "20=10 or 20=20 and 20=30" the and selects
  // nothing and the or leaves record 1; grouped the other way, as the next case does with
  // parentheses, nothing is left. Likewise "not 20=10 and 20<30" gives 2, but 2 3 4 once
  // parentheses put the not last.
  const struct {
    std::string where;
    std::string records;
  } cases[] = {
      {"20<20 or 20>30", "1 4"},
      {"20=10 or 20=20 and 20=30", "1"},  // and before or
      {"(20=10 or 20=20) and 20=30", ""},
      {"(20=10 or 20=20) and not 20=10", "2"},
      {"not 20=10 and 20<30", "2"},  // not before and
      {"not (20=10 and 20<30)", "2 3 4"},
      {"not not 20=10", "1"},
      {"NOT(20=10)OR(20=20)", "2 3 4"},
      {"((20=10))", "1"},
      {"(19<010125 or 19=blank) and not 20>=30", "1 2"},
      {"Record>=3", "3 4"},
      {"record<2 or \"RECORD\"=4", "1 4"},
      {"Status=deleted", "4"},
      {"status!=deleted", "1 2 3"},
      {"Status=Active and Record>1", "2 3"},
      {"19=blank", "4"},
      {"19=invalid", "3"},
      {"19!=blank", "1 2 3"},
      {"19=BLANK or 19=Invalid", "3 4"},
      {"19<010101", "1 2"},  // blank and invalid dates match no ordering
      {"Last On!=invalid and Security>=20", "2 4"},
      {"Security>20 or \"Listings\"=Double", "1 3 4"},
      {"3=\"rock and roll\" or 3=\"bo\"", "1 2"},
      {"3=\"a (b) or c\" or 3=Cy", "3"},  // parentheses and or inside quotes are the value's
      {"19<blank", refused + "field 19 (Last On) takes = and != only with blank.\n"},
      {"(20=10", refused + "a ( is not closed.\n"},
      {"20=10)", refused + "a ) has no ( before it.\n"},
      {"20=10 or", refused + "a dangling or.\n"},
      {"or 20=10", refused + "a dangling or.\n"},
      {"20=10 and not", refused + "a dangling not.\n"},
      {"not and 20=10", refused + "a dangling not.\n"},
      {"20=10 or (", refused + "a ( is not closed.\n"},
      {"( or 20=10)", refused + "a dangling or.\n"},
      {"20=10 and ()", refused + "the parentheses ( ) hold no term.\n"},
      {"(20=10) (20=20)", refused + "term 2 follows the one before it without and or or.\n"},
      {"Status<active", refused + "Status takes = and != only.\n"},
      {"Status=gone", refused + "the value of Status is not active or deleted.\n"},
      {"Record=x", refused + "the value of Record is not a number.\n"},
      {"Record~1", refused + "~ tests text fields only; Record is not one.\n"},
      {std::string(101, '(') + "20=10" + std::string(101, ')'),
       refused + "parentheses nest more than 100 deep.\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(Selected(h, c.where), c.records) << c.where;
}

TEST_F(ReadOnlyModes, OptionFaultsAreOneLineOnStandardErrorBeforeAnythingIsOpened) {
  // Each case expects the complete message, so one fault gives one report even where options
  // clash. An unknown value for --format or --dates also brings the line that points to --help.
  const struct {
    Args args;
    std::string err;
  } cases[] = {
      {{"--list", "--format=xml"},
       "drav2: --format must be tsv, csv or json.\nTry 'drav2 --help'.\n"},
      {{"--list", "--fields=1,x"}, "drav2: --fields: x is not a field number or label.\n"},
      {{"--list", "--fields=9-3"}, "drav2: --fields: the range 9-3 runs backwards.\n"},
      {{"--list", "--fields="}, "drav2: --fields: an empty item.\n"},
      {{"--list", "--where=6=A"}, "drav2: --where cannot test field 6 (Password).\n"},
      {{"--list", "--where=20<<3"},
       "drav2: --where: the value of field 20 (Security) is not a number.\n"},
      {{"--list", "--check"}, "drav2: --list and --check cannot be given together.\n"},
      {{"--list", "5", "20", "EQU", "1"}, "drav2: --list takes no batch request.\n"},
      {{"--format=csv"}, "drav2: --format needs --list, --check or --stats.\n"},
      {{"--stats", "--format=csv"},
       "drav2: --stats writes its page, or with --format=json one object.\n"},
      {{"--stats", "--fields=1"}, "drav2: --fields needs --list.\n"},
      {{"--stats", "--list"}, "drav2: --list and --stats cannot be given together.\n"},
      {{"--stats", "ALL", "20", "EQU", "1"}, "drav2: --stats takes no batch request.\n"},
      {{"--stats", "--where=6=A"}, "drav2: --where cannot test field 6 (Password).\n"},
      {{"--dates=iso"}, "drav2: --dates needs --list.\n"},
      {{"--list", "--dates=ISO"}, "drav2: --dates must be stored or iso.\nTry 'drav2 --help'.\n"},
      {{"--list", "--fields=1,rsvd"}, "drav2: --fields: rsvd is not a field number or label.\n"},
      {{"--check", "--where=active"}, "drav2: --check takes no --where.\n"},
      {{"--where=active", "5", "20", "EQU", "1"}, "drav2: --where needs ALL.\n"},
      {{"--where=active"}, "drav2: --where needs ALL.\n"},
      {{"--dry-run"}, "drav2: --dry-run needs a batch request.\n"},
      {{"--dry-run", "--list"}, "drav2: --dry-run needs a batch request.\n"},
  };
  // In an empty directory: a fault found after opening would name SYSPATHS.CFG.
  ProgramHarness empty({}, false);
  for (const auto& c : cases) {
    const std::string name = ::testing::PrintToString(c.args);
    // Status 1 means the run failed or was refused. It is kept apart from 3, which --check returns
    // when it has findings.
    EXPECT_EQ(empty.RunArgs(c.args), 1) << name;
    EXPECT_EQ(empty.Err(), c.err) << name;
    EXPECT_EQ(empty.Out(), "") << name;
    EXPECT_EQ(empty.RowTrimmed(1), "") << name << ": the banner was shown";
  }
  // After all the refused runs the directory holds nothing, so no log, index or other file was
  // created on the way to the error.
  EXPECT_TRUE(std::filesystem::is_empty(empty.dir()));
}

TEST_F(ReadOnlyModes, AMissingIndexIsAFailureNeverRebuilt) {
  // Removed after SetUp has taken the log copy, so the comparison below also shows that the failed
  // runs logged nothing.
  std::filesystem::remove(h.DataFile("USERFILE.IDX"));
  for (const Args& args : {Args{"--list"}, Args{"--check"}, Args{"--stats"}}) {
    EXPECT_EQ(h.RunArgs(args), 1) << args[0];
    // The message gives the path twice: as the board writes it, with a backslash, and as it was
    // looked for on this system, with a slash.
    EXPECT_EQ(h.Err(),
              "drav2: DATA\\USERFILE.IDX not found. (looked for DATA/USERFILE.IDX in the current "
              "directory)\n")
        << args[0];
    EXPECT_EQ(h.Out(), "") << args[0];
    // Checked after each mode, because an index rebuilt by one of them would let the next succeed
    // and hide the cause.
    EXPECT_FALSE(std::filesystem::exists(h.DataFile("USERFILE.IDX"))) << args[0];
    EXPECT_EQ(h.LogLines(), log) << args[0];
  }
}

TEST_F(ReadOnlyModes, AStartUpFailureIsOneLine) {
  std::filesystem::remove(h.dir() + "/SYSPATHS.CFG");
  EXPECT_EQ(h.RunArgs({"--check"}), 1);
  EXPECT_EQ(h.Err(), "drav2: SYSPATHS.CFG not found.\n");
  EXPECT_EQ(h.RowTrimmed(1), "");
}

// The paths come from SYSPATHS.CFG: a control byte in one reaches standard error
// as its glyph, as the start-up's failure row shows it, never as itself.
TEST(ReadOnlyFailures, APathsControlBytesAreShownAsGlyphs) {
  BbsOptions options;
  // The bytes form the terminal sequence that clears the screen. Printed raw they would act on the
  // terminal of whoever reads the error, so ESC has to come out as its CP437 glyph, a left arrow.
  options.datapath = "D\x1B[2J";
  ProgramHarness h(options);
  // Taking away the index makes each of the three modes fail with a message that names the path,
  // which is where the glyphs can be seen.
  std::filesystem::remove(h.dir() + "/D\x1B[2J/USERFILE.IDX");
  for (const Args& args :
       {Args{"--list"}, Args{"--check"}, Args{"--dry-run", "1", "20", "EQU", "5"}}) {
    EXPECT_EQ(h.RunArgs(args), 1) << args[0];
    EXPECT_EQ(h.Err(),
              "drav2: D\u2190[2J\\USERFILE.IDX not found. (looked for D\u2190[2J/USERFILE.IDX in "
              "the current directory)\n")
        << args[0];
  }
}

// The journal's modes and --apply start as a run that may write does; their start-up
// failure reaches standard error with the path's control bytes as glyphs too.
TEST(ReadOnlyFailures, TheJournalsModesShowAPathsControlBytesAsGlyphs) {
  BbsOptions options;
  options.datapath = "D\x1B[2J";
  ProgramHarness h(options);
  // These modes report NETWORKS.LST as missing with "Program aborted." and no note on where it was
  // looked for, unlike the read-only modes above.
  std::filesystem::remove(h.dir() + "/D\x1B[2J/NETWORKS.LST");
  for (const Args& args : {Args{"--recover"}, Args{"--undo"}}) {
    EXPECT_EQ(h.RunArgs(args), 1) << args[0];
    EXPECT_EQ(h.Err(), "drav2: D\u2190[2J\\NETWORKS.LST not found. Program aborted.\n") << args[0];
  }
}

// The modes that only read the journal name it with the path's control bytes as glyphs.
TEST(ReadOnlyFailures, TheJournalsReadersShowAPathsControlBytesAsGlyphs) {
  BbsOptions options;
  options.datapath = "D\x1B[2J";
  ProgramHarness h(options);
  // A directory in the journal's place exists but cannot be read as a file, not even by root, so
  // the failure does not depend on who runs the test.
  std::filesystem::create_directory(h.dir() + "/D\x1B[2J/DRAV2.JNL");
  for (const Args& args : {Args{"--history"}, Args{"--undo", "--dry-run"}}) {
    EXPECT_EQ(h.RunArgs(args), 1) << args[0];
    EXPECT_EQ(h.Err(), "drav2: D\u2190[2J\\DRAV2.JNL cannot be read.\n") << args[0];
  }
}

// As root every file opens for writing; a child that is not root shows that a
// read-only copy of a board lists, checks and previews.
TEST_F(ReadOnlyModes, ReadOnlyFilesListAndCheck) {
  namespace fs = std::filesystem;
  // The base has to be clean because --check must end with 0 in the child; any finding would make
  // it 3.
  UseCleanBase();
  for (const char* name : {"USERFILE.DAT", "USERFILE.IDX", "NETWORKS.LST", "BBS.LOG"})
    if (fs::exists(h.DataFile(name))) fs::permissions(h.DataFile(name), fs::perms(0444));
  // Without write permission on the directory no file can be created in it either, so a run that
  // needs a lock or scratch file beside the data would fail here.
  fs::permissions(h.dir() + "/DATA", fs::perms(0555));
  // The child runs under another user id and needs to pass through this directory to reach DATA.
  fs::permissions(h.dir(), fs::perms(0755));
  for (const Args& args :
       {Args{"--list"}, Args{"--check"}, Args{"--dry-run", "ALL", "20", "EQU", "5"}}) {
    // Giving up root cannot be taken back within a process, so each mode runs in a child of its
    // own and the parent keeps its rights for the next one.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The group goes first: once the user id is dropped the process may no longer change its
      // group. Status 99 tells a failed change of ids from a failed run.
      if (setgid(65534) != 0 || setuid(65534) != 0) _exit(99);
      const int status = h.RunArgs(args);
      // Expectations that fail in a child do not reach the parent's results, so what the child saw
      // is folded into its exit status: 98 for wrong output, otherwise the program's own status.
      const bool ok = h.Err().empty() && !h.Out().empty();
      // Leaves at once, without running destructors or exit handlers, so the child does not tear
      // down the harness that the parent still uses.
      _exit(ok ? status : 98);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit status to read, so that is ruled out before the
    // status is compared.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << args[0];
  }
  // Removing entries from a directory needs write permission on it, so the mode is put back before
  // the fixture goes away.
  fs::permissions(h.dir() + "/DATA", fs::perms(0755));
  ExpectUntouched("read-only files");
}

// One finding of each kind a whole run can show, values as glyphs.
TEST_F(ReadOnlyModes, CheckReportsEachFindingWithItsValuesAndASummary) {
  std::vector<UserRecord> users;
  // Numbered names and handles are all different, so the only duplicates are the ones made below.
  // Index i - 1 in the vector is record i in the report.
  for (int i = 1; i <= 10; ++i)
    users.push_back(Named("User " + std::to_string(i), "H" + std::to_string(i)));
  SetText(users[0].bytes, um::name, "Z\x81rich");
  // Differs from record 1 only in the case of its plain letters; the 0x81 byte is the same in
  // both. The later record carries the finding and names the earlier one.
  SetText(users[1].bytes, um::name, "z\x81RICH");
  SetText(users[2].bytes, um::handle, "h1");
  // The control byte 0x07 shows as a bullet in the report, so the finding can name the value
  // without sending the byte itself.
  users[3].bytes[um::zip.offset] = '\x07';
  SetInt(users[4].bytes, um::video, 9);
  // 29 February 2023 does not exist, so the day has to be checked against the year and not just
  // against 31.
  SetText(users[5].bytes, um::expdate, "022923");
  SetText(users[6].bytes, um::name, "");
  SetInt(users[8].bytes, um::calls, -2);
  SetReal(users[8].bytes, um::ldcost, std::nanf(""));
  SetText(users[9].bytes, um::password, "");
  // Day and year are set and the month stays 0, which cannot be a birth date. The other users have
  // all three at 0 and get no finding: a birth date left out altogether is allowed.
  SetInt(users[9].bytes, um::bday, 5);
  SetInt(users[9].bytes, um::byear, 1990);
  // Writes an index that agrees with the records, so the stale entry must be put in after this
  // call.
  h.WriteBase(users);
  IndexRecord entry = h.Entry(8);
  SetText(entry.bytes, im::name, "Stale Name");
  SetText(entry.bytes, im::handle, "Stale");
  SetInt(entry.bytes, im::recno, 80);
  h.PutEntry(8, entry);
  // The extra entry is counted once, as 11 entries for 10 records. Its stale name and handle bring
  // no findings of their own, since there is no record 11 to compare them with.
  h.PutEntry(11, entry);  // one entry too many
  std::vector<uint8_t> bytes = h.Dat();
  // Thirty bytes are less than a record, so the file still counts ten whole records and the rest
  // is reported as a partial one.
  bytes.insert(bytes.end(), 30, 'x');
  WriteFileBytes(h.DataFile("USERFILE.DAT"), bytes);
  // The damage is done by now, so the copies are taken again; otherwise ExpectUntouched would
  // blame --check for the changes made above.
  dat = h.Dat();
  idx = h.Idx();

  EXPECT_EQ(h.RunArgs({"--check"}), 3);
  // Findings about the files come first, then those of each record in order, then a count for each
  // kind, the total and the advice. The length in the advice is 10 entries of 82 bytes, 820.
  EXPECT_EQ(h.Out(),
            "USERFILE.IDX holds 11 entries for 10 records.\n"
            "USERFILE.DAT ends in a partial record of 30 bytes after 10 whole records.\n"
            "Record 2: same name as record 1 (\"z\u00fcRICH\").\n"
            "Record 3: same handle as record 1 (\"h1\").\n"
            "Record 4: control byte in Zip (\"\u2022\").\n"
            "Record 5: Video code 9 is out of range.\n"
            "Record 6: Exp. Date \"022923\" is not a date.\n"
            "Record 7: active user without a name.\n"
            "Record 8: the index name \"Stale Name\" differs from the record's \"User 8\".\n"
            "Record 8: the index handle \"Stale\" differs from the record's \"H8\".\n"
            "Record 8: the index entry's record number is 80, not 8.\n"
            "Record 9: Calls is negative (-2).\n"
            "Record 9: LD cost is not a finite number (NaN).\n"
            "Record 10: active, and has no password.\n"
            "Record 10: Birth month 0 is not 1 to 12.\n"
            "    1 index with more or fewer entries than records\n"
            "    1 partial record at the end of the user file\n"
            "    1 index name differs from the record\n"
            "    1 index handle differs from the record\n"
            "    1 index record number differs\n"
            "    1 same name\n"
            "    1 same handle\n"
            "    1 active user without a name\n"
            "    1 active user without a password\n"
            "    1 control byte in a text\n"
            "    1 video or listings code out of range\n"
            "    1 date that is not a date\n"
            "    1 negative count\n"
            "    1 real that is not finite\n"
            "    1 birth date that cannot be\n"
            "15 findings in 10 records.\n"
            "Run drav2 --fix-index to mend the index; deleted users stay deleted.\n"
            "--fix-index leaves the end of the index as it is: the board may be adding a user.\n"
            "If it stays so while the board is stopped, cut USERFILE.IDX to its first 10 "
            "entries, one for each record (truncate -s 820 USERFILE.IDX).\n");
  EXPECT_EQ(h.Err(), "");
  ExpectUntouched("--check");
}

// --check names --fix-index only where it mends what was found; for an index end it
// leaves (a partial entry, the entries after it, entries past the user file), it says
// what does, and doing that leaves no finding.
TEST_F(ReadOnlyModes, CheckSuggestsWhatMendsTheIndexItFound) {
  const std::string fix = "Run drav2 --fix-index to mend the index; deleted users stay deleted.\n";
  const std::string left =
      "--fix-index leaves the end of the index as it is: the board may be adding a user.\n"
      "If it stays so while the board is stopped, cut USERFILE.IDX to ";
  const struct {
    const char* what;
    // Lengths in bytes: 4 * 82 + 40 is four whole entries and a piece of a fifth, to be cut back
    // to 328. With 3 * 82 + 40 the last whole entry ends at 246, and the fourth has to be added
    // after the cut.
    int64_t idx_length;  // for 4 records of 82-byte entries
    bool wrong_name;
    std::string advice;
  } cases[] = {
      {"a short index", 3 * 82, false, fix},
      {"a partial entry after the last", 4 * 82 + 40, false,
       left + "its first 4 entries, one for each record (truncate -s 328 USERFILE.IDX).\n"},
      {"a partial entry in place of the last", 3 * 82 + 40, false,
       left + "its 3 whole entries (truncate -s 246 USERFILE.IDX), then run drav2 --fix-index "
              "to add the rest.\n"},
      {"an entry past the user file", 5 * 82, false,
       left + "its first 4 entries, one for each record (truncate -s 328 USERFILE.IDX).\n"},
      {"a partial entry and a wrong name", 2 * 82 + 10, true,
       fix + left +
           "its 2 whole entries (truncate -s 164 USERFILE.IDX), then run drav2 --fix-index to add "
           "the rest.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    h.WriteBase({Named("Ann", "Ann"), Named("Bob", "Bob"), Named("Cy", "Cy"), Named("Di", "Di")});
    std::vector<uint8_t> entries = h.Idx();
    // Cuts the index when the new length is shorter and pads it with x when it is longer, so one
    // line builds both the short and the overlong cases.
    entries.resize(static_cast<size_t>(c.idx_length), 'x');
    // Overwrites the start of the first entry's name, Ann, to give a fault that --fix-index mends.
    // Both pieces of advice are then due, the mending one first.
    if (c.wrong_name) std::fill_n(entries.begin(), 3, 'Q');
    WriteFileBytes(h.DataFile("USERFILE.IDX"), entries);
    EXPECT_EQ(h.RunArgs({"--check"}), 3);
    const std::string out = h.Out();
    // Finds the end of the line with the total; the advice is all that follows it. If that line is
    // not there, the search gives npos and the check below stops the test before substr uses it.
    const size_t summary = out.find('\n', out.find(" findings in "));
    ASSERT_NE(summary, std::string::npos) << out;
    EXPECT_EQ(out.substr(summary + 1), c.advice);

    // What the advice says, done: the index cut as it says, then --fix-index.
    const size_t cut_at = c.advice.find("truncate -s ");
    // The short index needs no cut, so its advice names no length and there is nothing to carry
    // out here.
    if (cut_at == std::string::npos) continue;
    // The number starts 12 characters on, just past "truncate -s ", and stoul stops at the blank
    // after it. Taking the length from the advice itself proves the printed figure right.
    entries.resize(std::stoul(c.advice.substr(cut_at + 12)));
    WriteFileBytes(h.DataFile("USERFILE.IDX"), entries);
    EXPECT_EQ(h.RunArgs({"--fix-index"}), 0);
    EXPECT_EQ(h.RunArgs({"--check"}), 0) << h.Out();
  }
}

// A row per finding and nothing else; Record and Field empty (JSON null) where
// there is none; the statuses as without --format.
TEST_F(ReadOnlyModes, CheckWritesRowsOfFindingsInEachFormat) {
  UserRecord a = Named("Ann, Lee", "Ann");
  // The same name in other case, with a comma in it. The detail text therefore holds both a comma
  // and quotes, which csv has to quote and json has to escape.
  UserRecord b = Named("ann, lee", "Bee");
  b.bytes[um::zip.offset] = '\x07';
  h.WriteBase({a, b});
  std::vector<uint8_t> bytes = h.Dat();
  bytes.insert(bytes.end(), 30, 'x');
  WriteFileBytes(h.DataFile("USERFILE.DAT"), bytes);
  dat = h.Dat();
  idx = h.Idx();
  // A finding about the file belongs to no record or field, so this one shows how those two
  // columns are left empty in each format.
  const std::string partial =
      "USERFILE.DAT ends in a partial record of 30 bytes after 2 whole records.";
  const struct {
    std::string format;
    std::string out;
  } cases[] = {
      {"tsv", "Record\tKind\tField\tDetail\n\tpartial-record\t\t" + partial +
                  "\n2\tsame-name\t1\tsame name as record 1 (\"ann, lee\").\n"
                  "2\tcontrol-byte\t9\tcontrol byte in Zip (\"\u2022\").\n"},
      {"csv", "Record,Kind,Field,Detail\r\n,partial-record,," + partial +
                  "\r\n2,same-name,1,\"same name as record 1 (\"\"ann, lee\"\").\"\r\n"
                  "2,control-byte,9,\"control byte in Zip (\"\"\u2022\"\").\"\r\n"},
      {"json", "{\"Record\":null,\"Kind\":\"partial-record\",\"Field\":null,\"Detail\":\"" +
                   partial +
                   "\"}\n{\"Record\":2,\"Kind\":\"same-name\",\"Field\":1,\"Detail\":\"same name "
                   "as record 1 (\\\"ann, lee\\\").\"}\n{\"Record\":2,\"Kind\":\"control-byte\","
                   "\"Field\":9,\"Detail\":\"control byte in Zip (\\\"\u2022\\\").\"}\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(h.RunArgs({"--check", "--format=" + c.format}), 3) << c.format;
    EXPECT_EQ(h.Out(), c.out) << c.format;
    EXPECT_EQ(h.Err(), "") << c.format;
  }
  ExpectUntouched("--check --format");

  // Without findings tsv still writes its header line, while json, which has no header, writes
  // nothing at all. The status is 0 in both.
  UseCleanBase();
  EXPECT_EQ(h.RunArgs({"--check", "--format=tsv"}), 0);
  EXPECT_EQ(h.Out(), "Record\tKind\tField\tDetail\n");
  EXPECT_EQ(h.RunArgs({"--check", "--format=json"}), 0);
  EXPECT_EQ(h.Out(), "");
}

TEST_F(ReadOnlyModes, AFreshlyAppendedRecordHasNoFinding) {
  UseCleanBase();
  // Keys for an interactive run that adds one user: the base goes from two records to the three
  // counted below.
  h.keys().Type("AYQ");
  ASSERT_EQ(h.Run(""), 0);
  // The interactive run is allowed to change the log and both files, so the copies are taken after
  // it and only what --check does is measured.
  log = h.LogLines();
  dat = h.Dat();
  idx = h.Idx();
  EXPECT_EQ(h.RunArgs({"--check"}), 0);
  EXPECT_EQ(h.Out(), "No findings in 3 records.\n");
  ExpectUntouched("--check after append");
}

}  // namespace
