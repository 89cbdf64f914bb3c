/*
 * Restores the terminal before a signal ends or stops the program, and delays signals during work
 * that must not be cut. Ending and fatal signals reach OnEnd, which restores and raises the signal
 * again; SIGTSTP reaches OnStop, which carries on after the stop. Resizes and resumes set a flag
 * and write to the wake pipe, and TakeResized and TakeResumed read the flags later, outside the
 * handlers.
 */
#include "platform/signals.h"

#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include <array>

#include "platform/renderer.h"

namespace {
// Counts nested HeldSignals. Only the outermost one blocks and restores, so the end of an inner
// one leaves the hold in place.
int depth = 0;
sigset_t saved;

constexpr std::array<int, 4> kEnding = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr std::array<int, 6> kFatal = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS};
constexpr std::array<int, 3> kNoted = {SIGWINCH, SIGCONT, SIGTSTP};

// What the handlers need, set before they are installed.
volatile sig_atomic_t installed = 0;
int tty_in = -1;
int tty_out = -1;
int wake = -1;
termios tty_saved;
volatile sig_atomic_t resized = 0;
volatile sig_atomic_t resumed = 0;
struct sigaction previous[NSIG];

// Async-signal-safe: write(2) and tcsetattr(3) only.
void RestoreTerminal() {
  if (!installed) return;
  const char* data = kLeaveFullScreen.data();
  size_t left = kLeaveFullScreen.size();
  while (left > 0) {
    ssize_t n = write(tty_out, data, left);
    if (n < 0 && errno == EINTR) continue;
    // A failed write ends only this loop; the saved modes are still put back below.
    if (n <= 0) break;
    data += n;
    left -= static_cast<size_t>(n);
  }
  tcsetattr(tty_in, TCSANOW, &tty_saved);
}

void Wake() {
  char byte = 1;
  ssize_t ignored = write(wake, &byte, 1);  // a full pipe already wakes the poll
  (void)ignored;
}

void OnEnd(int sig) {
  RestoreTerminal();
  raise(sig);  // the handler was reset and the signal is not blocked: the default action now
}

void OnNoted(int sig);

void OnStop(int) {
  // The interrupted code may be about to read errno, which the calls below can change.
  int saved_errno = errno;
  RestoreTerminal();
  signal(SIGTSTP, SIG_DFL);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  // SIGTSTP is blocked while its own handler runs; without this the raise would stay pending and
  // the lines after it would run before the stop.
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  raise(SIGTSTP);  // stops here; an orphaned process group is not stopped at all
  struct sigaction again = {};
  again.sa_handler = OnNoted;
  sigemptyset(&again.sa_mask);
  sigaction(SIGTSTP, &again, nullptr);
  // Set by hand because a group that was not stopped need not get a SIGCONT, yet RestoreTerminal
  // has already undone the full-screen modes.
  resumed = 1;
  Wake();
  errno = saved_errno;
}

void OnNoted(int sig) {
  if (sig == SIGTSTP) {
    OnStop(sig);
    return;
  }
  int saved_errno = errno;
  if (sig == SIGWINCH) resized = 1;
  if (sig == SIGCONT) resumed = 1;
  // Comes after the flags, so whoever the pipe wakes finds them set.
  Wake();
  errno = saved_errno;
}

void Install(int sig, void (*handler)(int), int flags) {
  struct sigaction action = {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigemptyset(&action.sa_mask);
  sigaction(sig, &action, &previous[sig]);
}

}  // namespace

// Blocked signals stay pending and are delivered when the mask comes off.
HeldSignals::HeldSignals() {
  if (depth++ > 0) return;
  sigset_t held;
  sigemptyset(&held);
  sigaddset(&held, SIGINT);
  sigaddset(&held, SIGTERM);
  sigaddset(&held, SIGHUP);
  sigprocmask(SIG_BLOCK, &held, &saved);
}

HeldSignals::~HeldSignals() {
  if (--depth > 0) return;
  sigprocmask(SIG_SETMASK, &saved, nullptr);
}

void InstallTerminalHandlers(int in_fd, int out_fd, const termios& saved_modes, int wake_fd) {
  tty_in = in_fd;
  tty_out = out_fd;
  tty_saved = saved_modes;
  wake = wake_fd;
  resized = 0;
  resumed = 0;
  // Set before the first handler goes in: a signal may come at once, and RestoreTerminal does
  // nothing while this is 0.
  installed = 1;
  for (int sig : kEnding) Install(sig, OnEnd, SA_RESETHAND | SA_NODEFER);
  for (int sig : kFatal) Install(sig, OnEnd, SA_RESETHAND | SA_NODEFER);
  for (int sig : kNoted) Install(sig, OnNoted, SA_RESTART);
}

void RemoveTerminalHandlers() {
  if (!installed) return;
  for (int sig : kEnding) sigaction(sig, &previous[sig], nullptr);
  for (int sig : kFatal) sigaction(sig, &previous[sig], nullptr);
  for (int sig : kNoted) sigaction(sig, &previous[sig], nullptr);
  installed = 0;
}

bool TakeResized() {
  bool was = resized != 0;
  resized = 0;
  return was;
}

bool TakeResumed() {
  bool was = resumed != 0;
  resumed = 0;
  return was;
}

void SuspendProcess() {
  kill(0, SIGTSTP);
}

// Keeps OnEnd and OnStop from writing the leave string into the middle of a frame. The fatal
// signals are not held.
FrameSignals::FrameSignals() {
  sigset_t writers;
  sigemptyset(&writers);
  for (int sig : kEnding) sigaddset(&writers, sig);
  sigaddset(&writers, SIGTSTP);
  sigprocmask(SIG_BLOCK, &writers, &saved_);
}

FrameSignals::~FrameSignals() {
  // A signal that came during the frame is delivered here, once the old mask lets it through.
  sigprocmask(SIG_SETMASK, &saved_, nullptr);
}
