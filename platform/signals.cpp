#include "platform/signals.h"

#include <signal.h>

namespace {
int depth = 0;
sigset_t saved;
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
