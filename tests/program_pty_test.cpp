// drav2 itself in a pseudo-terminal: a long paste of keys the line editor
// refuses rings the bell at most once per 100 ms, and every key is still handled;
// a terminal of any reported size costs a bounded frame and bounded memory; and
// an ending signal ends it at once, also while the terminal takes no output; the
// next record costs the terminal little more than the cells it changes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/ascii.h"
#include "terminal/bell.h"
#include "terminal/renderer.h"
#include "tests/support/harness.h"
#include "tests/support/program_files.h"
#include "tests/support/vterm.h"

namespace {

int64_t NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Where the program's output goes: the terminal its keys come from, or a
// terminal of its own (standard output and error), so that one can go away alone.
enum class Output { kSameTerminal, kOwnTerminal };

class PtyProgram {
 public:
  explicit PtyProgram(const std::string& dir, int rows = 25, int cols = 80,
                      Output output = Output::kSameTerminal) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(cols);
    int slave = -1;
    if (openpty(&master_, &slave, nullptr, nullptr, &size) != 0) return;
    tcgetattr(master_, &modes_);
    int out_slave = slave;
    screen_ = master_;
    if (output == Output::kOwnTerminal &&
        openpty(&screen_, &out_slave, nullptr, nullptr, &size) != 0)
      return;
    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      ioctl(slave, TIOCSCTTY, 0);
      dup2(slave, 0);
      dup2(out_slave, 1);
      dup2(out_slave, 2);
      if (slave > 2) close(slave);
      if (out_slave > 2 && out_slave != slave) close(out_slave);
      close(master_);
      if (screen_ != master_) close(screen_);
      if (chdir(dir.c_str()) != 0) _exit(126);
      setenv("TERM", "xterm-256color", 1);
      setenv("LANG", "C.UTF-8", 1);
      const std::string program = Drav2();
      execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(slave);
    if (out_slave != slave) close(out_slave);
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    fcntl(screen_, F_SETFL, fcntl(screen_, F_GETFL) | O_NONBLOCK);
  }
  ~PtyProgram() {
    if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    CloseScreen();
    if (master_ >= 0) close(master_);
  }
  // The terminal of its own output goes away (its emulator closed).
  void CloseScreen() {
    if (screen_ >= 0 && screen_ != master_) close(screen_);
    screen_ = -1;
  }

  // Writes input while reading what comes back, for at most ms.
  bool Send(std::string input, int ms = 30000) {
    const int64_t end = NowMs() + ms;
    while (!input.empty() && NowMs() < end) {
      pollfd fds{master_, POLLOUT, 0};
      poll(&fds, 1, 50);
      Drain();
      if (fds.revents & POLLOUT) {
        const ssize_t n = write(master_, input.data(), std::min<size_t>(input.size(), 512));
        if (n > 0) input.erase(0, static_cast<size_t>(n));
      }
    }
    return input.empty();
  }
  // Writes input for at most ms without reading anything back, as a terminal
  // that has stopped reading does; what does not fit is dropped.
  void SendBlind(const std::string& input, int ms) {
    size_t done = 0;
    for (const int64_t end = NowMs() + ms; done < input.size() && NowMs() < end;) {
      const ssize_t n = write(master_, input.data() + done, input.size() - done);
      if (n > 0) done += static_cast<size_t>(n);
      if (n <= 0) usleep(10000);
    }
  }
  // Reads until text has come (from the start of the output), or ms have passed.
  bool WaitFor(const std::string& text, int ms = 30000) {
    const int64_t end = NowMs() + ms;
    while (out_.find(text) == std::string::npos && NowMs() < end) {
      pollfd fds{screen_, POLLIN, 0};
      poll(&fds, 1, 50);
      Drain();
    }
    return out_.find(text) != std::string::npos;
  }
  // Reads until nothing comes for quiet_ms.
  void Settle(int quiet_ms) {
    for (;;) {
      pollfd fds{screen_, POLLIN, 0};
      if (poll(&fds, 1, quiet_ms) <= 0) return;
      if (!Drain()) return;
    }
  }
  // The kernel tells the program with SIGWINCH.
  void Resize(int rows, int cols) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(cols);
    ioctl(screen_, TIOCSWINSZ, &size);
  }
  int Wait(rusage* usage = nullptr) {
    int status = -1;
    const int64_t end = NowMs() + 30000;
    while (NowMs() < end) {
      Drain();
      if (wait4(pid_, &status, WNOHANG, usage) == pid_) return status;
      usleep(20000);
    }
    return -1;
  }
  // Waits for the end without reading anything: -1 when it has not come within ms.
  int WaitBlind(int ms) {
    int status = -1;
    for (const int64_t end = NowMs() + ms; NowMs() < end; usleep(5000))
      if (waitpid(pid_, &status, WNOHANG) == pid_) return status;
    return -1;
  }
  // The terminal's modes when it was opened, and now.
  const termios& first_modes() const { return modes_; }
  termios Modes() const {
    termios now{};
    tcgetattr(master_, &now);
    return now;
  }
  pid_t pid() const { return pid_; }
  const std::string& out() const { return out_; }

 private:
  bool Drain() {
    char buf[4096];
    bool any = false;
    for (ssize_t n; (n = read(screen_, buf, sizeof buf)) > 0;) {
      out_.append(buf, static_cast<size_t>(n));
      any = true;
    }
    return any;
  }
  int master_ = -1;  // the keys go in here
  int screen_ = -1;  // the output comes out here
  pid_t pid_ = -1;
  termios modes_{};
  std::string out_;
};

TEST(ProgramInTerminal, APastedRunOfRefusedKeysRingsAtMostOncePerGap) {
  ProgramHarness h;
  PtyProgram drav2(h.dir());
  ASSERT_TRUE(drav2.WaitFor("Command? ["));
  ASSERT_TRUE(drav2.Send("E"));
  ASSERT_TRUE(drav2.WaitFor("Enter field to edit"));
  ASSERT_TRUE(drav2.Send("1\r"));
  drav2.Settle(300);
  const size_t before = drav2.out().size();

  const int64_t start = NowMs();
  ASSERT_TRUE(drav2.Send(std::string(30'000, '\x03')));  // Ctrl-C: a key the editor refuses
  ASSERT_TRUE(drav2.Send("Z"));                          // handled after all of them, in order
  drav2.Settle(500);
  const int64_t elapsed = NowMs() - start;
  const std::string during = drav2.out().substr(before);
  const auto bells = std::count(during.begin(), during.end(), '\a');
  EXPECT_GE(bells, 1);
  EXPECT_LE(bells, elapsed / kBellGapMs + 2) << "in " << elapsed << " ms";

  ASSERT_TRUE(drav2.Send("\r"));
  ASSERT_TRUE(drav2.WaitFor("Command? [", 30000));
  drav2.Settle(200);
  ASSERT_TRUE(drav2.Send("Q"));
  const int status = drav2.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(Trim(GetText(h.User(1), um::name)).substr(0, 1), "Z");
}

TEST(ProgramInTerminal, AHugeTerminalCostsTheFrameOfThePageAndBoundedMemory) {
  ProgramHarness h;
  PtyProgram drav2(h.dir(), 20000, 20000);
  ASSERT_TRUE(drav2.WaitFor("Command? ["));
  drav2.Settle(300);
  EXPECT_LT(drav2.out().size(), 64u * 1024) << "the first frame at 20000 x 20000";
  size_t before = drav2.out().size();
  drav2.Resize(65535, 65535);
  drav2.Settle(500);
  EXPECT_LT(drav2.out().size() - before, 64u * 1024) << "the redraw at 65535 x 65535";
  before = drav2.out().size();
  drav2.Resize(23, 65535);  // too short: the notice
  ASSERT_TRUE(drav2.WaitFor("The terminal is too small."));
  drav2.Settle(300);
  EXPECT_LT(drav2.out().size() - before, 4u * 1024) << "the notice at 65535 x 23";
  drav2.Resize(25, 80);
  drav2.Settle(300);
  ASSERT_TRUE(drav2.Send("Q"));
  rusage usage{};
  const int status = drav2.Wait(&usage);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_LT(usage.ru_maxrss, 64 * 1024) << "peak resident KiB";
}

// Two resizes that come together (A to B and back to A) reach the program as one
// SIGWINCH with the size it had; the terminal may have reflowed the screen
// meanwhile, so every resize redraws the whole page.
TEST(ProgramInTerminal, AResizeBackToTheSameSizeRedrawsThePage) {
  ProgramHarness h;
  PtyProgram drav2(h.dir());
  ASSERT_TRUE(drav2.WaitFor("Command? ["));
  drav2.Settle(300);
  const size_t before = drav2.out().size();
  kill(drav2.pid(), SIGWINCH);
  drav2.Settle(300);
  EXPECT_NE(drav2.out().find("Command? [", before), std::string::npos);
  ASSERT_TRUE(drav2.Send("Q"));
  const int status = drav2.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// Presses + ten times, each once the last frame is in, and counts the bytes the
// terminal got against the cells whose look changed; the screen ends on the prompt.
struct PlusCost {
  size_t bytes = 0;
  int changed = 0;
};
PlusCost PressPlusTenTimes(const std::string& dir) {
  PlusCost cost;
  PtyProgram drav2(dir);
  EXPECT_TRUE(drav2.WaitFor("Command? ["));
  drav2.Settle(300);
  Vterm term(kRows, kCols);
  term.Feed(drav2.out());
  for (int press = 1; press <= 10; ++press) {
    std::vector<Vterm::Look> before;
    for (int r = 1; r <= kRows; ++r)
      for (int c = 1; c <= kCols; ++c) before.push_back(term.LookAt(r, c));
    const size_t sent = drav2.out().size();
    EXPECT_TRUE(drav2.Send("+"));
    drav2.Settle(150);
    const std::string frame = drav2.out().substr(sent);
    EXPECT_EQ(ForbiddenOutput(frame), "") << press;
    term.Feed(frame);
    cost.bytes += frame.size();
    for (int r = 1; r <= kRows; ++r)
      for (int c = 1; c <= kCols; ++c)
        cost.changed +=
            term.LookAt(r, c) == before[static_cast<size_t>((r - 1) * kCols + c - 1)] ? 0 : 1;
  }
  EXPECT_NE(term.RowText(kRows, 10).find("Command?"), std::string::npos);
  EXPECT_TRUE(drav2.Send("Q"));
  const int status = drav2.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  return cost;
}

// + sends about what the terminal must change and little else: no frame of its
// own for the key's echo, and the changed runs in the order that costs fewest
// moves and colour changes. What a renderer must add to the cells is a move per
// run and the colours; with these sequences no order gets below 1.30 times the
// cells for long runs (neighbours that differ in their long texts: six moves and a
// colour change to 153 cells), nor below 2.2 times for runs of a few cells (the
// generated board, where every field differs).
TEST(ProgramInTerminal, TheNextRecordCostsLittleMoreThanTheCellsItChanges) {
  ProgramHarness h(BbsOptions{.users = 11});
  {
    std::vector<UserRecord> users;
    for (int n = 1; n <= 11; ++n) {
      UserRecord user = h.User(1);
      auto text = [&](int width, char first) {
        std::string t;
        for (int i = 0; i < width; ++i) t += static_cast<char>(first + (n + i) % 26);
        return t;
      };
      SetText(user.bytes, um::name, text(40, 'A'));
      SetText(user.bytes, um::handle, text(40, 'a'));
      SetText(user.bytes, um::address, text(40, 'A'));
      SetText(user.bytes, um::city, text(32, 'a'));
      users.push_back(user);
    }
    h.WriteBase(users);
    const PlusCost cost = PressPlusTenTimes(h.dir());
    ASSERT_GT(cost.changed, 0);
    EXPECT_LE(static_cast<double>(cost.bytes), 1.34 * cost.changed)
        << "texts: " << cost.bytes << " bytes for " << cost.changed << " changed cells";
  }
  ProgramHarness generated;
  const PlusCost cost = PressPlusTenTimes(generated.dir());
  ASSERT_GT(cost.changed, 0);
  EXPECT_LE(static_cast<double>(cost.bytes), 2.43 * cost.changed)
      << "every field: " << cost.bytes << " bytes for " << cost.changed << " changed cells";
}

bool SameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
         a.c_cflag == b.c_cflag;
}

// A terminal that stops reading fills with frames; an ending signal then ends the
// program within a second, with the terminal's modes back, whatever it still owes.
TEST(ProgramInTerminal, AnEndingSignalEndsItAtOnceWhileTheTerminalTakesNothing) {
  for (const int sig : {SIGTERM, SIGHUP, SIGINT}) {
    ProgramHarness h;
    PtyProgram drav2(h.dir());
    ASSERT_TRUE(drav2.WaitFor("Command? ["));
    drav2.Settle(200);
    std::string keys;
    for (int i = 0; i < 300; ++i) keys += "TB";  // a new record screen each time
    drav2.SendBlind(keys, 2000);
    usleep(1500000);  // the output fills, and a frame is given up after 0.5 s without progress

    const int64_t start = NowMs();
    kill(drav2.pid(), sig);
    const int status = drav2.WaitBlind(3000);
    const int64_t took = NowMs() - start;
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << sig << ": " << status;
    EXPECT_LT(took, 1000) << sig;
    EXPECT_TRUE(SameModes(drav2.Modes(), drav2.first_modes())) << sig;
  }
}

// A terminal that stops reading for a while, then reads again, gets the whole
// screen again and the program goes on.
TEST(ProgramInTerminal, ATerminalThatReadsAgainGetsTheScreenBack) {
  ProgramHarness h;
  PtyProgram drav2(h.dir());
  ASSERT_TRUE(drav2.WaitFor("Command? ["));
  drav2.Settle(200);
  std::string keys;
  for (int i = 0; i < 300; ++i) keys += "TB";
  drav2.SendBlind(keys + "G7\r", 2000);
  usleep(3000000);  // a frame given up, on a busy machine too
  const size_t before = drav2.out().size();
  const std::string name = Trim(GetText(h.User(7), um::name));
  ASSERT_TRUE(drav2.WaitFor(name, 10000));
  drav2.Settle(300);
  const size_t cancel = drav2.out().find(std::string(kCancel), before);
  ASSERT_NE(cancel, std::string::npos) << "the given-up frame is cancelled";
  const std::string redraw = drav2.out().substr(cancel);
  EXPECT_NE(redraw.find("Command? ["), std::string::npos) << "the whole screen again";
  EXPECT_NE(redraw.find(name), std::string::npos) << "record 7, gone to while nothing was read";
  drav2.Settle(300);
  ASSERT_TRUE(drav2.Send("Q"));
  const int status = drav2.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(SameModes(drav2.Modes(), drav2.first_modes()));
}

// The terminal that shows the output goes away while it has stopped reading: the
// program notices on its next try and ends as after a hang-up, never spinning.
TEST(ProgramInTerminal, AnOutputTerminalThatGoesAwayWhileStalledIsAHangUp) {
  ProgramHarness h;
  PtyProgram drav2(h.dir(), 25, 80, Output::kOwnTerminal);
  ASSERT_TRUE(drav2.WaitFor("Command? ["));
  drav2.Settle(200);
  std::string keys;
  for (int i = 0; i < 300; ++i) keys += "TB";
  drav2.SendBlind(keys, 2000);
  usleep(3000000);  // a frame given up: the program waits for the terminal to take bytes
  drav2.CloseScreen();
  const int status = drav2.WaitBlind(3000);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGHUP) << status;
  EXPECT_TRUE(SameModes(drav2.Modes(), drav2.first_modes()));
}

}  // namespace
