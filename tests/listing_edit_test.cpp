// --edit through the real program in a pseudo-terminal: the listing in a private
// file, EDITOR a small sed script, the changes shown and the question answered;
// an editor that fails, and an answer other than y, change nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/harness.h"
#include "tests/support/program_files.h"
#include "userdb/records.h"

namespace {

// status is the program's exit code, or -1 when a signal ended it.
struct Session {
  int status = -1;
  std::string screen;               // all the terminal got
  bool asked_in_line_mode = false;  // the question came with the modes put back
};

// drav2 --edit ARGS in a pseudo-terminal, EDITOR=editor, TMPDIR=dir/tmp; answer is
// typed after the question, when it comes.
Session RunEdit(const std::string& dir, const std::string& editor,
                const std::vector<std::string>& args, const std::string& answer) {
  int master = -1;
  // forkpty makes the new terminal the child's standard input, output and error as well as its
  // controlling terminal, so the program runs as if at a real screen while the parent types and
  // reads through master.
  const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
  if (child == 0) {
    // _exit leaves the child at once; returning would run the rest of the test program a second
    // time in the child.
    if (chdir(dir.c_str()) != 0) _exit(126);
    setenv("EDITOR", editor.c_str(), 1);
    // By convention VISUAL may take precedence over EDITOR, so one inherited from the caller's
    // environment could replace the script.
    unsetenv("VISUAL");
    setenv("TMPDIR", (dir + "/tmp").c_str(), 1);
    std::vector<std::string> argv = {"--edit"};
    argv.insert(argv.end(), args.begin(), args.end());
    ExecDrav2(std::move(argv));
  }
  Session session;
  bool answered = false;
  for (;;) {
    pollfd p{master, POLLIN, 0};
    // The ten seconds limit each silence, not the whole session: any output starts the wait anew.
    if (poll(&p, 1, 10000) <= 0) break;
    char buf[4096];
    const ssize_t got = read(master, buf, sizeof buf);
    // On Linux a read from the master fails with EIO once the last user of the other side has
    // closed it, so an error here is the usual end and not just a 0.
    if (got <= 0) break;
    session.screen.append(buf, static_cast<size_t>(got));
    // The search covers everything received so far, because the question can arrive split over two
    // reads. It then stays in the text, so answered keeps the reply from being typed again.
    if (!answered && session.screen.find("(y/N) ") != std::string::npos) {
      // The modes belong to the terminal itself and can be read through the master. They are taken
      // before the answer is typed. The editor script leaves the terminal raw without echo, so
      // finding both ICANON and ECHO set shows the program has put them back.
      termios modes{};
      tcgetattr(master, &modes);
      session.asked_in_line_mode = (modes.c_lflag & ICANON) && (modes.c_lflag & ECHO);
      const std::string typed = answer + "\n";
      if (write(master, typed.data(), typed.size()) < 0) break;
      answered = true;
    }
  }
  int status = 0;
  waitpid(child, &status, 0);
  close(master);
  session.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return session;
}

class EditListing : public ::testing::Test {
 protected:
  // Record 2 is a copy of record 1 with another name, so both have the same password and city. The
  // bytes of both files are saved after the base is written, for the tests that expect no change.
  void SetUp() override {
    UserRecord u;
    SetText(u.bytes, um::name, "Mary Ann Smith");
    SetText(u.bytes, um::handle, "Mary");
    SetText(u.bytes, um::password, "SECRET");
    SetText(u.bytes, um::city, "Salem");
    UserRecord v = u;
    SetText(v.bytes, um::name, "Bob Ray");
    h.WriteBase({u, v});
    std::filesystem::create_directory(h.dir() + "/tmp");
    dat = h.Dat();
    idx = h.Idx();
  }
  // An editor script: the file's mode and its text copied out, then the sed script.
  std::string Editor(const std::string& sed, int status = 0) {
    std::string path = h.dir() + "/editor.sh";
    // The temporary stream is closed at the end of this statement, so the script is complete
    // before it is run. The sed text stands between single quotes in the shell line and so must
    // contain none itself. An empty sed leaves the listing untouched, and a nonzero status comes
    // after the edit is made.
    std::ofstream(path) << "#!/bin/sh\n"
                        << "stat -c %a \"$1\" > '" << h.dir() << "/mode'\n"
                        << "cp \"$1\" '" << h.dir() << "/seen'\n"
                        << "stty raw -echo\n"
                        << (sed.empty() ? "" : "sed -i -e '" + sed + "' \"$1\"\n") << "exit "
                        << status << "\n";
    chmod(path.c_str(), 0700);
    return path;
  }
  // The directory order is unspecified, so callers may rely on the count and the names but not on
  // their sequence.
  std::vector<std::string> TempFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(h.dir() + "/tmp"))
      names.push_back(entry.path().filename().string());
    return names;
  }

  ProgramHarness h;
  std::vector<uint8_t> dat, idx;
};

// Drops the blanks that pad the stored field. For an all-blank field find_last_not_of gives npos,
// and npos + 1 is 0, so the result is empty.
std::string Name(const ProgramHarness& h, int n) {
  const std::string t = GetText(h.User(n), um::name);
  return t.substr(0, t.find_last_not_of(' ') + 1);
}

// A text with blanks and a comma, a number, a coded word, a letter set, a date,
// the password and a Status, each changed by sed.
TEST_F(EditListing, AppliesWhatTheEditorChangedOnceTheAnswerIsY) {
  const std::string sed =
      "2s/Mary Ann Smith/Mary Ann Jones/; 2s/\\tSalem\\t\\t/\\tSalem, MA\\t2025-12-24\\t/; "
      "2s/\\t\\*\\*\\*\\*\\*\\*\\*\\*\\t/\\thunter2\\t/; 2s/\\tASCII\\t0\\t$/\\tRIP\\t42\\tAC/; "
      "3s/\\tactive\\t/\\tdeleted\\t/";
  const Session s = RunEdit(h.dir(), Editor(sed), {"--fields=1,6,7,19,23,24,40"}, "y");
  EXPECT_EQ(s.status, 0) << s.screen;
  // The terminal turns each line end into \r\n. Seven changes to record 1 and one to record 2 make
  // the 8 changes to 2 users.
  EXPECT_NE(s.screen.find("Record 1, Name: Mary Ann Smith -> Mary Ann Jones\r\n"
                          "Record 1, Password: changed\r\n"
                          "Record 1, City: Salem -> Salem, MA\r\n"
                          "Record 1, Last On:  -> 2025-12-24\r\n"
                          "Record 1, Video: ASCII -> RIP\r\n"
                          "Record 1, Calls: 0 -> 42\r\n"
                          "Record 1, Flags:  -> AC\r\n"
                          "Record 2, Status: active -> deleted\r\n"
                          "Apply 8 changes to 2 users? (y/N) "),
            std::string::npos)
      << s.screen;
  EXPECT_NE(s.screen.find("2 records changed, 0 cells left as they are (changed meanwhile)."),
            std::string::npos);
  EXPECT_EQ(s.screen.find("hunter2", s.screen.find("(y/N)")), std::string::npos);
  EXPECT_TRUE(s.asked_in_line_mode) << "the editor's raw mode was not put back";
  const UserRecord one = h.User(1);
  EXPECT_EQ(Name(h, 1), "Mary Ann Jones");
  // The index has its own copy of the name, which must follow the user record.
  EXPECT_EQ(GetText(h.Entry(1), im::name).substr(0, 14), "Mary Ann Jones");
  // The password is stored in capitals and padded with a blank to eight characters.
  EXPECT_EQ(GetText(one, um::password), "HUNTER2 ");
  EXPECT_EQ(GetText(one, um::city).substr(0, 10), "Salem, MA ");
  // The date typed as 2025-12-24 is stored as month, day and two-digit year.
  EXPECT_EQ(GetText(one, um::laston), "122425");
  EXPECT_EQ(GetInt(one, um::video), 3);
  EXPECT_EQ(GetInt(one, um::calls), 42);
  // Each flag letter has its own position, so AC leaves a NUL where B would be; the explicit
  // length 3 keeps that NUL in the expected string.
  EXPECT_EQ(GetText(one, um::flags).substr(0, 3), std::string("A\0C", 3));
  EXPECT_TRUE(IsDeleted(h.Entry(2)));
  // The private file held the listing, the password masked.
  EXPECT_EQ(Slurp(h.dir() + "/mode"), "600\n");
  // The script copied the listing before sed ran, so this is the text as the program wrote it.
  EXPECT_EQ(Slurp(h.dir() + "/seen"),
            "Record\tStatus\tName\tPassword\tCity\tLast On\tVideo\tCalls\tFlags\n"
            "1\tactive\tMary Ann Smith\t********\tSalem\t\tASCII\t0\t\n"
            "2\tactive\tBob Ray\t********\tSalem\t\tASCII\t0\t\n");
  EXPECT_TRUE(TempFiles().empty()) << "the applied edit's files stay";
  for (const std::string& line : h.LogLines()) EXPECT_EQ(line.find("HUNTER2"), std::string::npos);
}

TEST_F(EditListing, ChangesNothingWithoutAYesOrWhenTheEditorFails) {
  const std::string rename = "s/Bob Ray/Bob Roy/";
  // Declining is a normal end with status 0, unlike the failed editor below.
  Session s = RunEdit(h.dir(), Editor(rename), {"--fields=1"}, "n");
  EXPECT_EQ(s.status, 0) << s.screen;
  EXPECT_NE(s.screen.find("Record 2, Name: Bob Ray -> Bob Roy\r\nApply 1 change to 1 user? (y/N) "),
            std::string::npos)
      << s.screen;
  EXPECT_NE(s.screen.find("Nothing was changed."), std::string::npos);
  // The work is kept, named with the command line that applies it.
  const std::vector<std::string> kept = TempFiles();
  EXPECT_EQ(kept.size(), 2u);
  EXPECT_NE(s.screen.find("drav2: the edit is kept in " + h.dir() + "/tmp/drav2-"),
            std::string::npos)
      << s.screen;
  EXPECT_TRUE(h.Dat() == dat && h.Idx() == idx);
  // Clearing the kept files lets the next run's check for an empty directory speak for that run
  // alone.
  for (const std::string& name : kept) std::filesystem::remove(h.dir() + "/tmp/" + name);

  // This script does make the edit and then exits with 1, so the status alone must stop it. The y
  // is never typed, since no question appears.
  s = RunEdit(h.dir(), Editor(rename, 1), {"--fields=1"}, "y");
  EXPECT_EQ(s.status, 1);
  EXPECT_NE(s.screen.find("drav2: the editor ended with status 1; nothing was changed."),
            std::string::npos)
      << s.screen;
  EXPECT_EQ(s.screen.find("(y/N)"), std::string::npos);
  EXPECT_TRUE(TempFiles().empty());
  EXPECT_TRUE(h.Dat() == dat && h.Idx() == idx);

  // With no sed command the editor succeeds but the text comes back the same, so there is nothing
  // to ask about.
  s = RunEdit(h.dir(), Editor(""), {"--fields=1"}, "y");
  EXPECT_EQ(s.status, 0);
  EXPECT_NE(s.screen.find("Nothing was edited."), std::string::npos) << s.screen;
  EXPECT_TRUE(h.Dat() == dat && h.Idx() == idx);
}

}  // namespace
