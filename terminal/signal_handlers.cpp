#include "terminal/signal_handlers.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>

#include "base/fd_write.h"
#include "base/signals.h"
#include "terminal/renderer.h"

namespace {
// Those that a fault raises, which cannot wait for the end of a change.
constexpr std::array<int, 7> kFatal = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};
constexpr std::array<int, 3> kNoted = {SIGWINCH, SIGCONT, SIGTSTP};

// What the handlers need, set before they are installed.
volatile sig_atomic_t installed = 0;
int tty_in = -1;
int tty_out = -1;
int wake = -1;
int tty_out_flags = -1;
termios tty_saved;
volatile sig_atomic_t resized = 0;
volatile sig_atomic_t resumed = 0;
struct sigaction previous[NSIG];

// Async-signal-safe: write(2), poll(2), clock_gettime(2), sigprocmask(2),
// fcntl(2) and tcsetattr(3) only. A terminal that takes nothing gets what it
// can until the deadline; its modes come back all the same.
// The shell may already have taken the terminal back (a wrapper script stops
// before we do): with TTOU blocked the modes are set all the same, instead of
// the program stopping here a second time, where a later fg would not reach it.
void RestoreTerminal() {
  if (!installed) return;
  const int64_t deadline = MonotonicMs() + kLeaveWaitMs;
  if (WriteUntil(tty_out, kCancel, deadline) == 0) WriteUntil(tty_out, kLeaveFullScreen, deadline);
  if (tty_out_flags != -1) fcntl(tty_out, F_SETFL, tty_out_flags);
  sigset_t ttou;
  sigset_t before;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigprocmask(SIG_BLOCK, &ttou, &before);
  tcsetattr(tty_in, TCSANOW, &tty_saved);
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

void Wake() {
  char byte = 1;
  ssize_t ignored = write(wake, &byte, 1);  // a full pipe already wakes the poll
  (void)ignored;
}

void OnEnd(int sig) {
  RestoreTerminal();
  RaiseWithDefaultAction(sig);
}

void OnNoted(int sig);

void OnStop(int) {
  int saved_errno = errno;
  RestoreTerminal();
  RaiseWithDefaultAction(SIGTSTP);  // stops here; an orphaned process group is not stopped at all
  struct sigaction again = {};
  again.sa_handler = OnNoted;
  sigemptyset(&again.sa_mask);
  sigaction(SIGTSTP, &again, nullptr);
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

// A signal ignored by whoever started the program (nohup, a background job) stays ignored.
void InstallEnding(int sig) {
  sigaction(sig, nullptr, &previous[sig]);
  if (previous[sig].sa_handler == SIG_IGN) return;
  Install(sig, OnEnd, SA_RESETHAND | SA_NODEFER);
}

// A stack overflow is a SEGV with no stack left to run the handler on: the
// fatal handlers run on a stack of their own.
void UseSignalStack() {
  static std::array<char, 64 * 1024> stack;
  stack_t alt = {};
  alt.ss_sp = stack.data();
  alt.ss_size = stack.size();
  sigaltstack(&alt, nullptr);
}

}  // namespace

void InstallTerminalHandlers(int in_fd, int out_fd, const termios& saved_modes, int wake_fd,
                             int out_flags) {
  tty_in = in_fd;
  tty_out = out_fd;
  tty_out_flags = out_flags;
  tty_saved = saved_modes;
  wake = wake_fd;
  resized = 0;
  resumed = 0;
  installed = 1;
  for (int sig : EndingSignals()) InstallEnding(sig);
  UseSignalStack();
  for (int sig : kFatal) Install(sig, OnEnd, SA_RESETHAND | SA_NODEFER | SA_ONSTACK);
  for (int sig : kNoted) Install(sig, OnNoted, SA_RESTART);
}

void RemoveTerminalHandlers() {
  if (!installed) return;
  for (int sig : EndingSignals()) sigaction(sig, &previous[sig], nullptr);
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

// The terminal first, then the whole group stops at once by the default action:
// no handler runs while the shell already sees the job stopped.
void SuspendProcess() {
  RestoreTerminal();
  struct sigaction stop = {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  struct sigaction handler = {};
  sigaction(SIGTSTP, &stop, &handler);
  sigset_t tstp;
  sigset_t before;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &tstp, &before);
  kill(0, SIGTSTP);  // stops here until fg; an orphaned process group is not stopped at all
  sigprocmask(SIG_SETMASK, &before, nullptr);
  sigaction(SIGTSTP, &handler, nullptr);
  resumed = 1;
}

HeldStop::HeldStop() {
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_BLOCK, &stop, &saved_);
}

HeldStop::~HeldStop() {
  sigprocmask(SIG_SETMASK, &saved_, nullptr);
}
