#pragma once
// In full screen every signal that ends or stops the program restores the
// terminal first: the ending ones (base/signals.h) and the fatal ones too (SEGV
// BUS FPE ILL ABRT TRAP SYS), which cannot be held; a terminal that takes
// nothing delays that by kLeaveWaitMs at most.

#include <signal.h>
#include <termios.h>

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
