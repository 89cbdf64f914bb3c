#include "base/signals.h"

#include <signal.h>
#include <time.h>

#include <array>
#include <vector>

namespace {
int depth = 0;
sigset_t saved;

// Every signal whose default action ends the program and that can be held. The
// C library keeps 32 and 33 for itself, below SIGRTMIN: no program can use them.
constexpr std::array<int, 14> kEndingFixed = {SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM,  SIGUSR1,
                                              SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,  SIGPIPE,
                                              SIGXCPU, SIGIO,   SIGPWR,    SIGSTKFLT};

// SIGRTMIN and SIGRTMAX are known only at run time.
const std::vector<int>& Ending() {
  static const std::vector<int> all = [] {
    std::vector<int> sigs(kEndingFixed.begin(), kEndingFixed.end());
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigs.push_back(sig);
    return sigs;
  }();
  return all;
}

sigset_t EndingSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : Ending()) sigaddset(&set, sig);
  return set;
}

bool Ignored(int sig) {
  struct sigaction now = {};
  return sigaction(sig, nullptr, &now) == 0 && now.sa_handler == SIG_IGN;
}

}  // namespace

void RaiseWithDefaultAction(int sig) {
  struct sigaction fallback = {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(sig, &fallback, nullptr);
  sigset_t just;
  sigemptyset(&just);
  sigaddset(&just, sig);
  sigprocmask(SIG_UNBLOCK, &just, nullptr);
  raise(sig);
}

void IgnoreFileSizeSignal() {
  signal(SIGXFSZ, SIG_IGN);
}

// Blocked signals stay pending and are delivered when the mask comes off. A stop
// from outside waits too, so no change stays half-written while the job is stopped.
HeldSignals::HeldSignals() {
  if (depth++ > 0) return;
  static const sigset_t held = [] {
    sigset_t set = EndingSet();
    sigaddset(&set, SIGTSTP);
    return set;
  }();
  sigprocmask(SIG_BLOCK, &held, &saved);
}

HeldSignals::~HeldSignals() {
  if (--depth > 0) return;
  sigprocmask(SIG_SETMASK, &saved, nullptr);
}

int PendingEndingSignal() {
  sigset_t pending;
  if (sigpending(&pending) != 0) return 0;
  for (int sig : Ending()) {
    if (sigismember(&pending, sig) == 1 && !Ignored(sig)) return sig;
  }
  return 0;
}

int TakePendingEndingSignals() {
  int first = 0;
  const timespec now = {0, 0};
  for (int sig; (sig = PendingEndingSignal()) != 0;) {
    sigset_t just;
    sigemptyset(&just);
    sigaddset(&just, sig);
    if (sigtimedwait(&just, nullptr, &now) != sig) break;
    if (first == 0) first = sig;
  }
  return first;
}

bool FailedWhileEnding(const std::function<bool()>& change) {
  HeldSignals held;
  if (change()) return false;
  return TakePendingEndingSignals() != 0;
}

const std::vector<int>& EndingSignals() {
  return Ending();
}
