#pragma once
// INT, TERM and HUP are held while a change to the data files is written and
// acted on right after it, so no record is left half-changed. In full screen
// every signal that ends or stops the program restores the terminal first.

#include <signal.h>
#include <termios.h>

class HeldSignals {
 public:
  HeldSignals();
  ~HeldSignals();
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;
};

// Handlers for full screen: INT, TERM, HUP, QUIT and the fatal signals write the
// fixed leave string to out_fd and put back in_fd's saved modes, then take their
// default action; TSTP does the same and stops; WINCH and CONT are noted and
// wake a poll on the read end of the pipe whose write end is wake_fd.
void InstallTerminalHandlers(int in_fd, int out_fd, const termios& saved, int wake_fd);
void RemoveTerminalHandlers();

// Each is true once after its signal came.
bool TakeResized();
bool TakeResumed();

// Stops the program's process group as Ctrl-Z does in a shell; returns when
// resumed, with TakeResumed() true.
void SuspendProcess();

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
