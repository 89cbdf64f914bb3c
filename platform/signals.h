#pragma once
// Every signal that would end the program and can be held (HUP INT QUIT TERM
// USR1 USR2 ALRM VTALRM PROF PIPE XCPU IO PWR STKFLT and the real-time signals)
// is held while a change to the data files is written and acted on right after
// it, so no record is left half-changed. In full screen every signal that ends
// or stops the program restores the terminal first, the fatal ones too (SEGV
// BUS FPE ILL ABRT TRAP SYS), which cannot be held.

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
// The held set, in the order above.
const std::vector<int>& EndingSignals();

// Handlers for full screen: the ending and the fatal signals write the fixed
// leave string to out_fd and put back in_fd's saved modes, then take their
// default action (an ending signal that was ignored at the start stays ignored); TSTP does the same
// and stops; WINCH and CONT are noted and wake a poll on the read end of the pipe whose write end
// is wake_fd.
void InstallTerminalHandlers(int in_fd, int out_fd, const termios& saved, int wake_fd);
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

// Blocks the signals whose handlers write to the terminal, so none cuts a frame short.
class FrameSignals {
 public:
  FrameSignals();
  ~FrameSignals();
  FrameSignals(const FrameSignals&) = delete;
  FrameSignals& operator=(const FrameSignals&) = delete;

 private:
  sigset_t saved_;
};
