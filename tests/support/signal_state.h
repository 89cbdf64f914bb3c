#pragma once
// A scope of a test that runs the program, or a part of it, in the test process.

#include <signal.h>

// For a scope, the process's signal dispositions and mask kept and then put back as
// they were, as a program that ends with its run leaves them: --recover, --undo and
// an applied request ignore SIGPIPE, which a later test in the same process must not
// inherit.
class SignalStateKept {
 public:
  SignalStateKept() {
    for (int sig = 1; sig <= SIGRTMAX; ++sig) kept_[sig] = sigaction(sig, nullptr, &was_[sig]) == 0;
    sigprocmask(SIG_SETMASK, nullptr, &mask_);
  }
  ~SignalStateKept() {
    for (int sig = 1; sig <= SIGRTMAX; ++sig)
      if (kept_[sig] && sig != SIGKILL && sig != SIGSTOP) sigaction(sig, &was_[sig], nullptr);
    sigprocmask(SIG_SETMASK, &mask_, nullptr);
  }
  SignalStateKept(const SignalStateKept&) = delete;
  SignalStateKept& operator=(const SignalStateKept&) = delete;

 private:
  struct sigaction was_[_NSIG] = {};
  bool kept_[_NSIG] = {};
  sigset_t mask_{};
};
