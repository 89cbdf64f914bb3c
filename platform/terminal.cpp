#include "platform/terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/bell.h"
#include "platform/fd_write.h"
#include "platform/glyphs.h"
#include "platform/keydecoder.h"
#include "platform/renderer.h"
#include "platform/signals.h"

namespace {

constexpr int kIn = 0;
constexpr int kOut = 1;
constexpr int kFrameMs = 33;  // about 30 frames a second during long work

int64_t NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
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
  TermSize size;
  const Console* console = nullptr;
  int64_t last_frame = 0;

  void Changed(const Console& c) override {
    if (!entered) return;
    console = &c;
    TakeEvents();
    if (NowMs() - last_frame >= kFrameMs) Render("");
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
      pollfd fds[2] = {{kIn, POLLIN, 0}, {wake[0], POLLIN, 0}};
      int ready = poll(fds, 2, decoder.WaitMs(NowMs()));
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
      if (WriteAll(kOut, kEnterFullScreen) != 0) hung_up = true;
      renderer.Invalidate();
      size = QuerySize();
      Render("");
    }
    if (TakeResized()) {
      size = QuerySize();
      Render("");
    }
  }

  void Render(std::string_view tail) {
    if (hung_up || console == nullptr) return;
    std::string frame = renderer.Frame(*console, size);
    frame += tail;
    last_frame = NowMs();
    if (frame.empty()) return;
    FrameSignals block;
    if (WriteAll(kOut, frame) != 0) hung_up = true;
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
    if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    raw = RawModes(saved);
    InstallTerminalHandlers(kIn, kOut, saved, wake[1]);
    if (tcsetattr(kIn, TCSADRAIN, &raw) != 0 || WriteAll(kOut, kEnterFullScreen) != 0) {
      RemoveTerminalHandlers();
      tcsetattr(kIn, TCSADRAIN, &saved);
      CloseWake();
      return false;
    }
    entered = true;
    hung_up = false;
    console = &c;
    size = QuerySize();
    renderer.Invalidate();
    Render("");
    return true;
  }

  // Keys typed but not read are dropped, so they never reach the shell.
  void Leave() {
    if (!entered) return;
    entered = false;
    FrameSignals block;
    WriteAll(kOut, kLeaveFullScreen);
    tcsetattr(kIn, TCSAFLUSH, &saved);
    RemoveTerminalHandlers();
    CloseWake();
    decoder.Clear();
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
