// --apply=FILE --base=FILE through the real program: an edited listing in each
// form, made as an editor or a spreadsheet saves it, changes exactly the cells
// that differ from the base's, is refused whole for any cell it cannot store, and
// leaves what the board changed since the listing was made.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/files.h"
#include "tests/support/harness.h"
#include "tests/support/program_files.h"
#include "userdb/records.h"

namespace {

struct Ran {
  int status = -1;
  std::string out, err;
};

// drav2 itself, in dir, standard input from /dev/null.
Ran RunDrav2(const std::string& dir, const std::vector<std::string>& args) {
  const std::string out = dir + "/.out", err = dir + "/.err";
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    const int in = open("/dev/null", O_RDONLY);
    const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(in, 0);
    dup2(o, 1);
    dup2(e, 2);
    ExecDrav2(args);
  }
  int status = 0;
  waitpid(child, &status, 0);
  Ran ran;
  ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  ran.out = Slurp(out);
  ran.err = Slurp(err);
  return ran;
}

UserRecord User(const std::string& name, const std::string& city) {
  UserRecord u;
  SetText(u.bytes, um::name, name);
  SetText(u.bytes, um::handle, name.substr(0, name.find(' ')));
  SetText(u.bytes, um::city, city);
  SetText(u.bytes, um::password, "OLDPW");
  SetText(u.bytes, um::laston, "010124");
  SetText(u.bytes, um::flags, "A");
  SetInt(u.bytes, um::security, 20);
  SetInt(u.bytes, um::calls, 5);
  SetReal(u.bytes, um::ldcost, 0.9f);
  SetInt(u.bytes, um::video, 1);
  return u;
}

// Cells of a tsv listing by line and column header; lines as written.
struct Tsv {
  std::vector<std::vector<std::string>> rows;
  explicit Tsv(const std::string& text) {
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);) {
      rows.emplace_back();
      std::stringstream cells(line);
      for (std::string cell; std::getline(cells, cell, '\t');) rows.back().push_back(cell);
      if (!line.empty() && line.back() == '\t') rows.back().emplace_back();
    }
  }
  std::string& At(int line, const std::string& column) {
    const auto& header = rows[0];
    const size_t i =
        static_cast<size_t>(std::find(header.begin(), header.end(), column) - header.begin());
    return rows[static_cast<size_t>(line - 1)].at(i);
  }
  std::string Text() const {
    std::string text;
    for (const auto& row : rows) {
      for (size_t i = 0; i < row.size(); ++i) text += (i ? "\t" : "") + row[i];
      text += "\n";
    }
    return text;
  }
};

const std::string kFields = "--fields=1,3,6,7,10,19,20,23,24,32,40,41";

class ApplyListing : public ::testing::Test {
 protected:
  void SetUp() override {
    h.WriteBase({User("Ann Lee", "Boston"), User("Mary Ann Smith", "Salem"),
                 User("Bob Ray", "Dover"), User("Gone Guy", "Nowhere")},
                {false, false, false, true});
    Ran listed = RunDrav2(h.dir(), {"--list", kFields});
    ASSERT_EQ(listed.status, 0) << listed.err;
    base = listed.out;
    Spit(h.dir() + "/base.tsv", base);
    dat = h.Dat();
    idx = h.Idx();
    log = h.LogLines();
  }
  Ran Apply(const std::string& edited, const std::string& name = "edit.tsv",
            std::vector<std::string> more = {}) {
    Spit(h.dir() + "/" + name, edited);
    std::vector<std::string> args = {"--apply=" + name, "--base=base.tsv"};
    args.insert(args.end(), more.begin(), more.end());
    return RunDrav2(h.dir(), args);
  }
  void ExpectUntouched(const std::string& what) {
    EXPECT_TRUE(h.Dat() == dat) << what << ": USERFILE.DAT changed";
    EXPECT_TRUE(h.Idx() == idx) << what << ": USERFILE.IDX changed";
    EXPECT_EQ(h.LogLines(), log) << what << ": the log changed";
  }

  ProgramHarness h;
  std::string base;
  std::vector<uint8_t> dat, idx;
  std::vector<std::string> log;
};

template <typename Rec>
std::string Text(const Rec& r, const Member& m) {
  std::string t = GetText(r, m);
  return t.substr(0, t.find_last_not_of(' ') + 1);
}

TEST_F(ApplyListing, ChangesOnlyTheCellsThatDifferAndLogsOneLine) {
  Tsv edit(base);
  edit.At(2, "City") = "NEW YORK, NY";
  edit.At(3, "Name") = "Mary Ann Jones";  // a name with blanks reaches the index too
  edit.At(2, "Calls") = "77";
  edit.At(2, "Video") = "rip";
  edit.At(2, "Flags") = "A  D";
  edit.At(2, "Acc flags") = "C";
  edit.At(2, "Last On") = "2025-03-04";
  edit.At(2, "Password") = "newpw";
  edit.At(3, "LD cost") = "0.9";  // the same as 0.90: no change
  edit.At(4, "Status") = "deleted";
  edit.rows.erase(edit.rows.begin() + 4);  // record 4 left out: no change

  const Ran dry = Apply(edit.Text(), "edit.tsv", {"--dry-run"});
  EXPECT_EQ(dry.status, 0) << dry.err;
  EXPECT_EQ(dry.out,
            "Record 1, Password: changed\n"
            "Record 1, City: Boston -> NEW YORK, NY\n"
            "Record 1, Last On: 010124 -> 2025-03-04\n"
            "Record 1, Video: ANSI -> rip\n"
            "Record 1, Calls: 5 -> 77\n"
            "Record 1, Flags: A -> A  D\n"
            "Record 1, Acc flags:  -> C\n"
            "Record 2, Name: Mary Ann Smith -> Mary Ann Jones\n"
            "Record 3, Status: active -> deleted\n"
            "9 changes to 3 users would be applied.\n");
  ExpectUntouched("--dry-run");

  const Ran ran = Apply(edit.Text());
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(ran.out, "3 records changed, 0 cells left as they are (changed meanwhile).\n");
  EXPECT_EQ(ran.err, "");
  const UserRecord one = h.User(1);
  EXPECT_EQ(Text(one, um::city), "NEW YORK, NY");
  EXPECT_EQ(GetInt(one, um::calls), 77);
  EXPECT_EQ(GetInt(one, um::video), 3);
  EXPECT_EQ(GetText(one, um::flags).substr(0, 4), "A  D");
  EXPECT_EQ(GetInt(one, um::accflags), 1 << 2);
  EXPECT_EQ(GetText(one, um::laston), "030425");
  EXPECT_EQ(GetText(one, um::password), "NEWPW   ");
  EXPECT_EQ(Text(h.User(2), um::name), "Mary Ann Jones");
  EXPECT_EQ(Text(h.Entry(2), im::name), "Mary Ann Jones");
  EXPECT_TRUE(IsDeleted(h.Entry(3)));
  EXPECT_EQ(GetInt(h.User(3), um::security), 0);
  // Every other byte as it was: LD cost 0.9 kept every bit.
  std::vector<uint8_t> now = h.Dat();
  for (const Member& m :
       {um::city, um::calls, um::video, um::flags, um::accflags, um::laston, um::password})
    std::copy(now.begin() + m.offset, now.begin() + m.offset + m.width, dat.begin() + m.offset);
  const int second = kUserRecordSize;
  std::copy(now.begin() + second + um::name.offset,
            now.begin() + second + um::name.offset + um::name.width,
            dat.begin() + second + um::name.offset);
  const int third = 2 * kUserRecordSize;
  std::copy(now.begin() + third, now.begin() + third + kUserRecordSize, dat.begin() + third);
  EXPECT_TRUE(now == dat) << "a byte the edit did not ask for changed";

  const std::vector<std::string> lines = h.LogLines();
  ASSERT_EQ(lines.size(), log.size() + 2);
  EXPECT_TRUE(lines[log.size()].find("(Batch) started") != std::string::npos) << lines[log.size()];
  EXPECT_EQ(lines.back(), "Command Line: --apply=edit.tsv --base=base.tsv  3 records changed");
  for (const std::string& line : lines) EXPECT_EQ(line.find("NEWPW"), std::string::npos);

  // Again, as after a crash that cut it short: what holds its new value is passed over.
  const Ran again = Apply(edit.Text());
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.out, "0 records changed, 0 cells left as they are (changed meanwhile).\n");
  EXPECT_TRUE(h.Dat() == now);
}

// Each cell or row that cannot be stored is refused with its line and column, and
// then nothing at all is written, not even the cells that could be.
TEST_F(ApplyListing, RefusesEveryCellItCannotStoreAndWritesNothing) {
  const struct {
    int line;
    std::string column, value, refusal;
  } cells[] = {
      {2, "City", std::string(33, 'X'), "line 2, City: 33 characters; the field holds 32."},
      {2, "City", "tab\x01", "line 2, City: holds a control character."},
      {2, "City", "\xe2\x82\xac",
       "line 2, City: holds a character that code page 437 does not have."},
      {2, "Password", "123456789", "line 2, Password: longer than the field's 8 characters."},
      {2, "Security", "40000", "line 2, Security: out of the field's range (-32768 to 32767)."},
      {2, "Calls", "2.5", "line 2, Calls: not a whole number."},
      {2, "Calls", "many", "line 2, Calls: not a number."},
      {2, "Video", "VGA", "line 2, Video: not one of its words (ASCII, ANSI, Enhan, RIP)."},
      {2, "Last On", "133199", "line 2, Last On: not a date (MMDDYY or YYYY-MM-DD, 1980 to 2079)."},
      {2, "Flags", "a", "line 2, Flags: letters A to Z only."},
      {2, "Acc flags", "A1", "line 2, Acc flags: letters A to Z only."},
      {2, "Fwd", "Yes", "line 2, Fwd: forwarding can only be switched off (No)."},
      {2, "Fwd to", "Bob", "line 2, Fwd to: cannot be changed; Fwd No switches forwarding off."},
      {2, "Status", "gone", "line 2, Status: not active or deleted."},
      {5, "City", "Paris", "line 5, City: the user is deleted; undelete first."},
  };
  for (const auto& c : cells) {
    Tsv edit(base);
    edit.At(c.line, c.column) = c.value;
    edit.At(3, "City") = "Fine";  // a cell that could be stored is not
    const Ran ran = Apply(edit.Text());
    EXPECT_EQ(ran.status, 1) << c.refusal;
    EXPECT_EQ(ran.err, c.refusal + "\ndrav2: 1 cell or row refused; nothing was changed.\n");
    EXPECT_EQ(ran.out, "");
    ExpectUntouched(c.refusal);
  }

  Tsv edit(base);
  edit.At(2, "Status") = "deleted";
  edit.At(2, "City") = "Paris";
  edit.At(3, "Record") = "9";
  edit.rows[3].pop_back();
  edit.rows.push_back(edit.rows[1]);
  const struct {
    std::string text, refusal;
  } rows[] = {
      {edit.Text(),
       "line 2, City: the row's Status changes, which goes alone.\n"
       "line 3, Record: 9 is not a record of the base; rows cannot be added.\n"
       "line 4: 14 cells; the header has 15.\n"
       "line 6, Record: record 1 is on line 2 already.\n"
       "drav2: 4 cells or rows refused; nothing was changed.\n"},
      {"Record\tStatus\tName\n1\tactive\tAnn\n",
       "line 1: 3 columns; the base has 15.\n"
       "drav2: 1 cell or row refused; nothing was changed.\n"},
      {std::string(base).replace(base.find("City"), 4, "Town"),
       "line 1: column 6 is \"Town\" where the base has \"City\".\n"
       "drav2: 1 cell or row refused; nothing was changed.\n"},
  };
  for (const auto& r : rows) {
    const Ran ran = Apply(r.text);
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.err, r.refusal);
    ExpectUntouched(r.refusal);
  }

  const Ran no_base = RunDrav2(h.dir(), {"--apply=edit.tsv"});
  EXPECT_EQ(no_base.status, 1);
  EXPECT_EQ(no_base.err, "drav2: --apply needs --base, the listing the edit started from.\n");
  const Ran no_terminal = RunDrav2(h.dir(), {"--edit"});
  EXPECT_EQ(no_terminal.status, 1);
  EXPECT_EQ(no_terminal.err, "drav2: --edit needs a terminal; use --apply.\n");
  ExpectUntouched("no base, no terminal");
}

// What the board wrote since the listing was made stays: a cell the edit also
// changed is left and named, the edit's other cells of that record are made.
TEST_F(ApplyListing, LeavesWhatTheBoardChangedMeanwhile) {
  UserRecord two = h.User(2);
  SetInt(two.bytes, um::calls, 71);
  SetInt(two.bytes, um::security, 99);
  h.PutUser(2, two);
  IndexRecord gone = h.Entry(3);
  SetText(gone.bytes, im::handle, std::string(kDeletedMarker));
  h.PutEntry(3, gone);

  Tsv edit(base);
  edit.At(3, "Calls") = "6";
  edit.At(3, "City") = "Lowell";
  edit.At(4, "City") = "Paris";
  edit.At(2, "Calls") = "5";  // as it is: nothing to do
  const Ran ran = Apply(edit.Text());
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(ran.out,
            "Record 2, Calls: changed meanwhile to 71; left as it is.\n"
            "Record 3: deleted meanwhile; left as it is.\n"
            "1 records changed, 2 cells left as they are (changed meanwhile).\n");
  EXPECT_EQ(GetInt(h.User(2), um::calls), 71);
  EXPECT_EQ(GetInt(h.User(2), um::security), 99);
  EXPECT_EQ(Text(h.User(2), um::city), "Lowell");
  EXPECT_EQ(Text(h.User(3), um::city), "Dover");
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// A board that writes while the run goes on: its write to another field of a
// record between our re-read and our write stays, and its write to a cell the
// edit changes, before that record is read, leaves the cell as the board set it.
TEST_F(ApplyListing, TheBoardWritingDuringTheRunKeepsWhatItWrote) {
  // A first run makes the journal, so the next run's first journal write is the
  // commit of record 1, made after its re-read and before its write.
  ASSERT_EQ(h.RunArgs({"--apply=base.tsv", "--base=base.tsv"}), 0) << h.Err();
  Tsv edit(base);
  edit.At(2, "City") = "Lowell";
  edit.At(3, "Calls") = "6";
  Spit(h.dir() + "/edit.tsv", edit.Text());
  bool wrote = false;
  fault::ObserveWrites([&](const std::string& path, int64_t, int64_t) {
    if (wrote || path.find("DRAV2.JNL") == std::string::npos) return;
    wrote = true;
    for (const int n : {1, 2}) {
      UserRecord user = h.User(n);
      SetInt(user.bytes, um::calls, 70 + n);
      h.PutUser(n, user);
    }
  });
  const int status = h.RunArgs({"--apply=edit.tsv", "--base=base.tsv"});
  fault::Clear();
  EXPECT_TRUE(wrote);
  EXPECT_EQ(status, 0) << h.Err();
  EXPECT_EQ(h.Out(),
            "Record 2, Calls: changed meanwhile to 72; left as it is.\n"
            "1 records changed, 1 cells left as they are (changed meanwhile).\n");
  EXPECT_EQ(GetInt(h.User(1), um::calls), 71);
  EXPECT_EQ(Text(h.User(1), um::city), "Lowell");
  EXPECT_EQ(GetInt(h.User(2), um::calls), 72);
}

// A csv as a spreadsheet saves it: a byte order mark, every cell in quotes, CR LF,
// 0.9 for 0.90, and a text the listing guarded with ' saved without it, as the
// spreadsheet shows it.
TEST_F(ApplyListing, ReadsACsvAsASpreadsheetSavesIt) {
  UserRecord one = h.User(1);
  SetText(one.bytes, um::city, "=1+2");
  h.PutUser(1, one);
  Ran listed = RunDrav2(h.dir(), {"--list", "--format=csv", kFields});
  ASSERT_EQ(listed.status, 0);
  Spit(h.dir() + "/base.csv", listed.out);
  const std::vector<uint8_t> before = h.Dat();
  std::string saved;
  std::stringstream lines(listed.out);
  for (std::string line; std::getline(lines, line);) {
    line.pop_back();  // the CR
    std::string row = "\"";
    for (size_t i = 0; i < line.size(); ++i) {
      if (line[i] == ',') {
        row += "\",\"";
      } else if (line[i] != '"') {
        row += line[i];
      }
    }
    saved += row + "\"\r\n";
  }
  saved = "\xEF\xBB\xBF" + Replaced(saved, "\"0.90\"", "\"0.9\"");  // a byte order mark
  saved = Replaced(saved, "\"'=1+2\"", "\"=1+2\"");
  saved = Replaced(saved, "\"Salem\"", "\"NEW YORK, NY\"");
  Spit(h.dir() + "/fixed.csv", saved);
  const Ran ran = RunDrav2(h.dir(), {"--apply=fixed.csv", "--base=base.csv"});
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(ran.out, "1 records changed, 0 cells left as they are (changed meanwhile).\n");
  EXPECT_EQ(Text(h.User(2), um::city), "NEW YORK, NY");
  // Nothing else changed: not the guarded text, not the real that reads 0.9.
  const std::vector<uint8_t> now = h.Dat();
  std::vector<uint8_t> expected = before;
  const size_t city = kUserRecordSize + um::city.offset;
  std::copy(now.begin() + city, now.begin() + city + um::city.width, expected.begin() + city);
  EXPECT_TRUE(now == expected);
}

TEST_F(ApplyListing, ReadsJsonLinesAndTellsTheFormByTheName) {
  Ran listed = RunDrav2(h.dir(), {"--list", "--format=json", kFields});
  ASSERT_EQ(listed.status, 0);
  Spit(h.dir() + "/base.jsonl", listed.out);
  std::string edited =
      Replaced(listed.out, "\"City\":\"Dover\"", "\"City\":\"Dover, \\\"Old\\\"\"");
  edited = Replaced(edited, "\"LD cost\":0.9,", "\"LD cost\":0.90,");
  Spit(h.dir() + "/fixed.json", edited);
  const Ran ran = RunDrav2(h.dir(), {"--apply=fixed.json", "--base=base.jsonl"});
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(ran.out, "1 records changed, 0 cells left as they are (changed meanwhile).\n");
  EXPECT_EQ(Text(h.User(3), um::city), "Dover, \"Old\"");

  Spit(h.dir() + "/fixed.txt", edited);
  const Ran unnamed = RunDrav2(h.dir(), {"--apply=fixed.txt", "--base=base.jsonl"});
  EXPECT_EQ(unnamed.status, 1);
  EXPECT_EQ(unnamed.err,
            "drav2: the form of fixed.txt is not told by its name (.tsv, .csv, .json, .jsonl); "
            "give --format.\n");
  const Ran told = RunDrav2(h.dir(), {"--format=json", "--apply=fixed.txt", "--base=base.jsonl"});
  EXPECT_EQ(told.status, 0) << told.err;
  EXPECT_EQ(told.out, "0 records changed, 0 cells left as they are (changed meanwhile).\n");
}

// A write that fails ends the run: what came before it stays, the failed record is
// put back, and the message says how far it got.
TEST_F(ApplyListing, AFailedWriteEndsTheRunAndSaysHowFar) {
  Tsv edit(base);
  edit.At(2, "City") = "Lowell";
  edit.At(3, "City") = "Salem, MA";
  Spit(h.dir() + "/edit.tsv", edit.Text());
  // Record 1's two runs of changed bytes (B to L, then ston to well) are written;
  // record 2's first fails.
  fault::Arm(FileOp::kWrite, "USERFILE.DAT", 2);
  const int status = h.RunArgs({"--apply=edit.tsv", "--base=base.tsv"});
  fault::Clear();
  EXPECT_EQ(status, 1);
  EXPECT_EQ(h.Err(),
            "Write to USERFILE.DAT failed at record 2; 1 records were written before it.\n");
  EXPECT_EQ(h.Out(), "");
  EXPECT_EQ(Text(h.User(1), um::city), "Lowell");
  EXPECT_EQ(Text(h.User(2), um::city), "Salem");
  EXPECT_EQ(h.LogLines().back(),
            "Command Line: --apply=edit.tsv --base=base.tsv  1 records changed");
}

// With -C the listings are named from where drav2 was started, as the shell's
// redirection made them.
TEST_F(ApplyListing, WithBoardTheListingsAreTheCallers) {
  const std::string elsewhere = h.dir() + "/elsewhere";
  std::filesystem::create_directory(elsewhere);
  Tsv edit(base);
  edit.At(2, "City") = "Paris";
  Spit(elsewhere + "/base.tsv", base);
  Spit(elsewhere + "/fixed.tsv", edit.Text());
  const Ran ran = RunDrav2(elsewhere, {"-C", h.dir(), "--apply=fixed.tsv", "--base=base.tsv"});
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(Text(h.User(1), um::city), "Paris");
  EXPECT_EQ(h.LogLines().back(),
            "Command Line: --apply=fixed.tsv --base=base.tsv  1 records changed");
}

// The edit is one run of the journal: --undo takes all of it back, and what the
// board wrote since stays.
TEST_F(ApplyListing, UndoTakesTheWholeEditBack) {
  Tsv edit(base);
  edit.At(2, "City") = "NEW YORK, NY";
  edit.At(3, "Name") = "Mary Ann Jones";
  edit.At(3, "Calls") = "9";
  edit.At(4, "Status") = "deleted";
  const Ran applied = Apply(edit.Text());
  ASSERT_EQ(applied.status, 0) << applied.err;
  UserRecord one = h.User(1);
  SetInt(one.bytes, um::security, 99);
  h.PutUser(1, one);

  const Ran undo = RunDrav2(h.dir(), {"--undo"});
  EXPECT_EQ(undo.status, 0) << undo.err;
  std::vector<uint8_t> expected = dat;
  SetInt(std::span<uint8_t>(expected.data(), kUserRecordSize), um::security, 99);
  EXPECT_EQ(undo.out.substr(undo.out.rfind("\n", undo.out.size() - 2) + 1),
            "3 records put back, 0 records changed since and left as they are.\n");
  EXPECT_TRUE(h.Dat() == expected) << undo.out;
  EXPECT_TRUE(h.Idx() == idx) << undo.out;
}

}  // namespace
