#pragma once
// Every signal that would end the program and can be held (HUP INT QUIT TERM
// USR1 USR2 ALRM VTALRM PROF PIPE XCPU IO PWR STKFLT and the real-time signals)
// is held while a change to the data files is written and acted on right after
// it, so no record is left half-changed, and so is a TSTP sent from outside
// (Ctrl-Z in full screen is a key); they are never held around terminal output. In full screen
// every signal that ends or stops the program restores the terminal first, the fatal ones too (SEGV
// BUS FPE ILL ABRT TRAP SYS), which cannot be held; a terminal that takes nothing delays that by
// kLeaveWaitMs at most.

#include <signal.h>
#include <termios.h>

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
// The held set, in the order above.
const std::vector<int>& EndingSignals();

// How long the way out waits for a terminal that takes nothing, before the modes
// are put back all the same.
constexpr int kLeaveWaitMs = 300;

// Handlers for full screen: the ending and the fatal signals write CAN (which
// ends a sequence a cut frame left open) and the fixed leave string to out_fd,
// non-blocking, for kLeaveWaitMs at most; put back in_fd's saved modes and, when
// out_flags is not -1, out_fd's file status flags; then take their default action
// (an ending signal that was ignored at the start stays ignored). TSTP does the
// same and stops; WINCH and CONT are noted and wake a poll on the read end of the
// pipe whose write end is wake_fd.
void InstallTerminalHandlers(int in_fd, int out_fd, const termios& saved, int wake_fd,
                             int out_flags);
void RemoveTerminalHandlers();

// Each is true once after its signal came.
bool TakeResized();
bool TakeResumed();

// Stops the program's process group as Ctrl-Z does in a shell; returns when
// resumed, with TakeResumed() true.
void SuspendProcess();

// Takes sig's default action now: its handler reset, sig unblocked, then raised.
// Async-signal-safe.
void RaiseWithDefaultAction(int sig);

// Holds SIGTSTP while a frame is written, so a stop from outside never leaves
// the rest of a frame for the shell's screen. A frame's write is bounded, so the
// stop waits that long at most; the ending signals are not held.
class HeldStop {
 public:
  HeldStop();
  ~HeldStop();
  HeldStop(const HeldStop&) = delete;
  HeldStop& operator=(const HeldStop&) = delete;

 private:
  sigset_t saved_;
};
