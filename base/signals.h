#pragma once
// Every signal that would end the program and can be held (HUP INT QUIT TERM
// USR1 USR2 ALRM VTALRM PROF PIPE XCPU IO PWR STKFLT and the real-time signals)
// is held while a change to the data files is written and acted on right after
// it, so no record is left half-changed, and so is a TSTP sent from outside
// (Ctrl-Z in full screen is a key); they are never held around terminal output.
// terminal/signal_handlers.h restores the terminal on every signal that ends or
// stops the program in full screen.

#include <functional>
#include <vector>

// A write past a file-size limit (ulimit -f) then fails with EFBIG, and the
// ordinary failure path puts back what was written, instead of the process
// ending halfway through a change. Called once at program start.
void IgnoreFileSizeSignal();

class HeldSignals {
 public:
  HeldSignals();
  ~HeldSignals();
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;
};

// The ending signal that came during a hold and will end the program when the
// hold is lifted; 0 when none (an ignored one does not count).
int PendingEndingSignal();
// Takes every ending signal pending during a hold, so that lifting it ends nothing;
// the first one taken, or 0. For a run that must still tell a failure before it
// ends by itself. REQUIRES: the signals held (HeldSignals).
int TakePendingEndingSignals();
// Runs change with the ending signals held. When it failed (returned false) and an
// ending signal came meanwhile, that signal is taken, so lifting the hold ends
// nothing, and the answer is true: the caller tells the failure, then ends the run.
bool FailedWhileEnding(const std::function<bool()>& change);
// The held set, in the order above.
const std::vector<int>& EndingSignals();

// Takes sig's default action now: its handler reset, sig unblocked, then raised.
// Async-signal-safe.
void RaiseWithDefaultAction(int sig);
