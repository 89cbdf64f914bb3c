#include "startup/finish.h"

#include <signal.h>

#include "terminal/terminal.h"

namespace {

constexpr int kAppliedButUnshown = 4;

}  // namespace

int SettleOutput(int status, bool request_applied, OutputChannel& out, OutputChannel& err) {
  if (out.Flush()) return status;
  const bool applied = request_applied && status == 0;
  // Standard error's own failures are not told: there is nowhere left to tell them.
  err.WriteNow(applied ? "drav2: Write to standard output failed; the request was applied.\n"
                       : "drav2: Write to standard output failed.\n");
  return applied ? kAppliedButUnshown : 1;
}

int FinishRun(const Console& console, int status, bool request_applied,
              const std::function<void()>& restore_terminal, OutputChannel& out, OutputChannel& err,
              ColorWhen color) {
  const bool full_screen = console.Mode() == ConsoleMode::kFullScreen;
  restore_terminal();
  // A reader that went away is a failed write like any other; ended by SIGPIPE, the
  // run could not say that its request was applied.
  if (request_applied) signal(SIGPIPE, SIG_IGN);
  if (status != 2 && !(full_screen && status == 0)) {
    PrintPageAsLines(console.Shown(),
                     LineTargets{out, ColorsFor(color, out.fd()), err, ColorsFor(color, err.fd())});
  }
  return SettleOutput(status, request_applied, out, err);
}
