// Times keys in the interactive editor as a user sees them: the program runs in a
// pseudo-terminal of 80 x 25 whose output goes through libvterm, a real terminal
// emulator, and the time runs from the keys' write until the screen shows what
// they lead to.
//
//   bench_keys PROGRAM KEYS    PROGRAM started in the current directory; once its
//                              prompt is on row 25, KEYS are typed, and the time
//                              until row 1 has changed and the prompt is back is
//                              written in microseconds; then Q ends it
//
// `V+` times Verify from its key to its prompt: the + is read only at that prompt,
// and its record header is the sign that the prompt came.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int kRows = 25;
constexpr int kCols = 80;
constexpr int64_t kGiveUpUs = 60'000'000;

int64_t NowUs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1'000'000 + ts.tv_nsec / 1000;
}

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "bench_keys: %s\n", what.c_str());
  std::exit(1);
}

class Screen {
 public:
  Screen() : vt_(vterm_new(kRows, kCols)) {
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
  }
  ~Screen() { vterm_free(vt_); }
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  void Feed(const char* bytes, size_t n) { vterm_input_write(vt_, bytes, n); }
  // Row r (1-based) as text, anything outside ASCII as '?'.
  std::string Row(int r) const {
    std::string text;
    for (int c = 0; c < kCols; ++c) {
      VTermScreenCell cell{};
      vterm_screen_get_cell(screen_, VTermPos{r - 1, c}, &cell);
      const uint32_t ch = cell.chars[0];
      text += ch == 0 ? ' ' : ch < 128 ? static_cast<char>(ch) : '?';
    }
    return text;
  }
  bool Prompt() const { return Row(kRows).find("Command?") != std::string::npos; }

 private:
  VTerm* vt_;
  VTermScreen* screen_;
};

class Child {
 public:
  explicit Child(const char* program) {
    winsize size{};
    size.ws_row = kRows;
    size.ws_col = kCols;
    int slave = -1;
    if (openpty(&master_, &slave, nullptr, nullptr, &size) != 0) Fail("openpty failed");
    pid_ = fork();
    if (pid_ < 0) Fail("fork failed");
    if (pid_ == 0) {
      setsid();
      ioctl(slave, TIOCSCTTY, 0);
      dup2(slave, 0);
      dup2(slave, 1);
      dup2(slave, 2);
      if (slave > 2) close(slave);
      close(master_);
      setenv("TERM", "xterm-256color", 1);
      setenv("LANG", "C.UTF-8", 1);
      execl(program, program, static_cast<char*>(nullptr));
      _exit(127);
    }
    close(slave);
  }
  ~Child() {
    if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(master_);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  void Type(const std::string& keys) {
    if (write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
      Fail("the keys did not go in");
  }
  // Reads what has come into the screen, waiting up to ms for the first byte.
  void Read(Screen& screen, int ms) {
    pollfd in{master_, POLLIN, 0};
    if (poll(&in, 1, ms) <= 0) return;
    char buf[65536];
    const ssize_t n = read(master_, buf, sizeof buf);
    if (n <= 0) Fail("the program's terminal closed");
    screen.Feed(buf, static_cast<size_t>(n));
  }
  // Reads until the screen passes test, or fails when a minute has gone.
  template <typename Test>
  void ReadUntil(Screen& screen, Test test, const char* what) {
    for (const int64_t end = NowUs() + kGiveUpUs; !test();) {
      if (NowUs() > end) Fail(std::string("no ") + what + " within a minute");
      Read(screen, 100);
    }
  }
  int Wait() {
    int status = 0;
    for (const int64_t end = NowUs() + kGiveUpUs; NowUs() < end;) {
      char buf[4096];
      while (read(master_, buf, sizeof buf) > 0) {
      }
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return status;
      }
      usleep(1000);
    }
    Fail("the program did not end within a minute");
  }
  void NonBlocking() { fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK); }

 private:
  int master_ = -1;
  pid_t pid_ = -1;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) Fail("usage: bench_keys PROGRAM KEYS");
  Screen screen;
  Child child(argv[1]);
  child.ReadUntil(
      screen, [&] { return screen.Prompt(); }, "prompt");
  // Whatever else the first frame brings, so that the time starts on a quiet terminal.
  for (int64_t quiet = NowUs() + 200'000; NowUs() < quiet;) child.Read(screen, 50);
  const std::string header = screen.Row(1);

  const int64_t start = NowUs();
  child.Type(argv[2]);
  child.ReadUntil(
      screen, [&] { return screen.Row(1) != header && screen.Prompt(); }, "new screen");
  const int64_t took = NowUs() - start;
  if (screen.Row(kRows).find("Discrepancy") != std::string::npos) Fail("Verify found a fault");

  child.Type("Q");
  child.NonBlocking();
  const int status = child.Wait();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Fail("the program did not end well");
  std::printf("%lld\n", static_cast<long long>(took));
  return 0;
}
