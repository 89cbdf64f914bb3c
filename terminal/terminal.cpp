#include "terminal/terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "base/fd_write.h"
#include "base/glyphs.h"
#include "base/signals.h"
#include "terminal/bell.h"
#include "terminal/keydecoder.h"
#include "terminal/renderer.h"
#include "terminal/signal_handlers.h"

namespace {

constexpr int kIn = 0;
constexpr int kOut = 1;
constexpr int kFrameMs = 33;  // about 30 frames a second during long work
// A frame the terminal takes nothing of for this long is given up; the next one
// redraws everything, once the terminal takes bytes again.
constexpr int kStallMs = 500;

int64_t NowMs() {
  return MonotonicMs();
}

// The clock that paces frames: its few milliseconds of resolution are plenty at 33 ms a
// frame, and it costs a fifth of the exact one, which long work asks for every record.
int64_t FrameClockMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

// A write would not wait: there is room, or the terminal is gone and the write fails.
bool Writable(int fd) {
  pollfd out{fd, POLLOUT, 0};
  return poll(&out, 1, 0) > 0;
}

TermSize QuerySize() {
  winsize ws{};
  if (ioctl(kOut, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return TermSize{};
  return TermSize{ws.ws_row, ws.ws_col};
}

// Raw mode: every byte as typed, Ctrl-C, Ctrl-Z, Ctrl-Q and Ctrl-S included.
termios RawModes(termios modes) {
  modes.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  modes.c_oflag &= ~OPOST;
  modes.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  modes.c_cflag &= ~(CSIZE | PARENB);
  modes.c_cflag |= CS8;
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  return modes;
}

}  // namespace

struct TerminalSession::Impl : Display, KeySource {
  Renderer renderer{LocaleIsUtf8()};
  KeyDecoder decoder{EscDelayFrom(std::getenv("ESCDELAY"))};
  BellGate bell;
  bool entered = false;
  bool hung_up = false;
  termios saved{};
  termios raw{};
  int wake[2] = {-1, -1};
  // Frames go out non-blocking, so no write waits on the terminal unbounded: through
  // a descriptor of our own, or standard output itself made non-blocking until we leave.
  int out = -1;
  int out_flags = -1;     // standard output's flags to put back, -1 when out is our own
  bool entering = false;  // the enter string is not known to have gone out whole
  bool cut = false;       // a write was given up partway
  bool stalled = false;   // and the terminal has not taken bytes since
  TermSize size;
  const Console* console = nullptr;
  int64_t last_frame = 0;  // FrameClockMs

  void Changed(const Console& c) override {
    if (!entered) return;
    console = &c;
    TakeEvents();
    if (Due()) Render("");
  }
  void Flush(const Console& c) override {
    if (!entered) return;
    console = &c;
    TakeEvents();
    Render("");
  }
  void Beep() override {
    if (entered && bell.Ring(NowMs())) Render("\a");
  }
  bool Due() const override { return entered && FrameClockMs() - last_frame >= kFrameMs; }

  std::string Poll() override {
    if (!entered) return "";
    TakeEvents();
    pollfd in{kIn, POLLIN, 0};
    if (poll(&in, 1, 0) > 0) ReadInput();
    return NextKey();
  }

  // Before full screen no key can be read: Esc, the key that backs out of anything.
  std::string Wait() override {
    if (!entered) return "\x1b";
    for (;;) {
      TakeEvents();
      std::string key = NextKey();
      if (!key.empty()) return key;
      Render("");
      // While stalled, the terminal taking bytes again wakes us to redraw.
      pollfd fds[3] = {{kIn, POLLIN, 0}, {wake[0], POLLIN, 0}, {out, POLLOUT, 0}};
      int ready = poll(fds, stalled ? 3 : 2, decoder.WaitMs(NowMs()));
      if (ready < 0 && errno != EINTR) HangUp();
      if (ready > 0 && fds[1].revents != 0) DrainWake();
      if (ready > 0 && fds[0].revents != 0) ReadInput();
    }
  }

  std::string NextKey() {
    for (;;) {
      if (hung_up) HangUp();
      std::string key = decoder.Next(NowMs());
      if (key.empty()) return "";
      if (key == "\x1a") {
        SuspendProcess();
        TakeEvents();
        continue;
      }
      // Typed blind while the page could not be shown: an Enter must not save an edit.
      if (Renderer::TooSmall(size)) continue;
      // The frame interval starts over: what the key leads to goes out as one frame
      // at the next wait, not its first write (the key's echo) in a frame of its own.
      last_frame = FrameClockMs();
      return key;
    }
  }

  void ReadInput() {
    char buf[256];
    ssize_t n = read(kIn, buf, sizeof buf);
    if (n > 0) {
      decoder.Feed(std::string_view(buf, static_cast<size_t>(n)), NowMs());
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      hung_up = true;
    }
  }

  void DrainWake() {
    char buf[64];
    while (read(wake[0], buf, sizeof buf) > 0) {
    }
  }

  // A resize redraws everything; so does a resume, after raw mode and the
  // alternate screen are set up again (the shell may have changed them).
  void TakeEvents() {
    if (TakeResumed()) {
      tcsetattr(kIn, TCSADRAIN, &raw);
      if (out_flags != -1) fcntl(kOut, F_SETFL, out_flags | O_NONBLOCK);  // the stop put them back
      entering = true;
      Send("");
      renderer.Invalidate();
      size = QuerySize();
      Render("");
    }
    if (TakeResized()) {
      renderer.Invalidate();  // also back to the same size: the terminal may have reflowed
      size = QuerySize();
      Render("");
    }
  }

  void Render(std::string_view tail) {
    if (hung_up || console == nullptr) return;
    if (stalled && !Writable(out)) return;
    std::string frame = renderer.Frame(*console, size);
    frame += tail;
    last_frame = FrameClockMs();
    if (frame.empty()) return;
    Send(frame);
  }

  // Writes bytes after what a given-up write left owing. A write the terminal takes
  // nothing of for kStallMs is given up and the terminal's contents are unknown.
  // False when the terminal failed (it is gone).
  bool Send(std::string_view bytes) {
    std::string data;
    if (cut) data += kCancel;
    if (entering) data += kEnterFullScreen;
    data += bytes;
    HeldStop stop;
    size_t done = 0;
    int err = 0;
    do {
      size_t landed = 0;
      err = WriteUntil(out, std::string_view(data).substr(done), NowMs() + kStallMs, &landed);
      done += landed;
      if (landed == 0) break;
    } while (err == ETIMEDOUT);
    if (err == 0) {
      cut = entering = stalled = false;
    } else if (err == ETIMEDOUT) {
      cut = stalled = true;
      renderer.Invalidate();
    } else {
      hung_up = true;
    }
    return !hung_up;
  }

  // End of file or an error on the terminal: it is gone, as after a hang-up.
  [[noreturn]] void HangUp() {
    Leave();
    RaiseWithDefaultAction(SIGHUP);
    _exit(1);
  }

  bool Enter(const Console& c) {
    if (entered) return true;
    if (!Available() || tcgetattr(kIn, &saved) != 0) return false;
    if (!OpenOutput()) return false;
    if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
      CloseOutput();
      return false;
    }
    raw = RawModes(saved);
    hung_up = cut = stalled = false;
    entering = true;
    InstallTerminalHandlers(kIn, out, saved, wake[1], out_flags);
    if (tcsetattr(kIn, TCSADRAIN, &raw) != 0 || !Send("")) {
      RemoveTerminalHandlers();
      tcsetattr(kIn, TCSADRAIN, &saved);
      CloseOutput();
      CloseWake();
      return false;
    }
    entered = true;
    console = &c;
    size = QuerySize();
    renderer.Invalidate();
    Render("");
    return true;
  }

  // Keys typed but not read are dropped, so they never reach the shell. A
  // terminal that takes nothing delays this by kLeaveWaitMs at most: the modes
  // are put back without waiting for output to drain.
  void Leave() {
    if (!entered) return;
    entered = false;
    const int64_t deadline = NowMs() + kLeaveWaitMs;
    if (!cut || WriteUntil(out, kCancel, deadline) == 0)
      WriteUntil(out, kLeaveFullScreen, deadline);
    tcsetattr(kIn, TCSANOW, &saved);
    tcflush(kIn, TCIFLUSH);
    RemoveTerminalHandlers();
    CloseOutput();
    CloseWake();
    decoder.Clear();
  }

  // A descriptor of our own for the terminal, opened by its name, so that making
  // it non-blocking changes nothing the shell shares; where the terminal has no
  // name we can open, standard output itself.
  bool OpenOutput() {
    char name[256];
    struct stat want {};
    if (ttyname_r(kOut, name, sizeof name) == 0 && fstat(kOut, &want) == 0) {
      const int fd = open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
      struct stat got {};
      if (fd >= 0 && fstat(fd, &got) == 0 && S_ISCHR(got.st_mode) && got.st_rdev == want.st_rdev) {
        out = fd;
        out_flags = -1;
        return true;
      }
      if (fd >= 0) close(fd);
    }
    const int flags = fcntl(kOut, F_GETFL);
    if (flags == -1 || fcntl(kOut, F_SETFL, flags | O_NONBLOCK) != 0) return false;
    out = kOut;
    out_flags = flags;
    return true;
  }

  void CloseOutput() {
    if (out_flags != -1) {
      fcntl(kOut, F_SETFL, out_flags);
    } else if (out >= 0) {
      close(out);
    }
    out = -1;
    out_flags = -1;
  }

  void CloseWake() {
    for (int& fd : wake) {
      if (fd >= 0) close(fd);
      fd = -1;
    }
  }
};

TerminalSession::TerminalSession() : impl_(std::make_unique<Impl>()) {}

TerminalSession::~TerminalSession() {
  Leave();
}

bool TerminalSession::Available() {
  return isatty(kIn) && isatty(kOut);
}

bool TerminalSession::Enter(const Console& console) {
  return impl_->Enter(console);
}

void TerminalSession::Leave() {
  impl_->Leave();
}

Display& TerminalSession::display() {
  return *impl_;
}

KeySource& TerminalSession::keys() {
  return *impl_;
}
