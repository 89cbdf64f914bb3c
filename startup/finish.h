#pragma once
// The last step of a run, once the program has its exit status: the terminal
// comes back first, then the screen is printed where it would otherwise be lost,
// and a failed write of standard output is told.

#include <functional>

#include "base/output_channel.h"
#include "terminal/colors.h"
#include "terminal/console.h"

// The exit status once the run's output is out: status when every write to out
// worked. Otherwise "drav2: Write to standard output failed." goes to err and the
// status is 1; or, when a batch request was applied and only its result could
// not be written, "...; the request was applied." and 4, so a script never
// repeats a change that was made.
int SettleOutput(int status, bool request_applied, OutputChannel& out, OutputChannel& err);

// Calls restore_terminal, then prints the shown page as lines, the rows that hold
// a refusal, failure or warning on err and the rest on out (each in colour
// as color says: with auto when it is a terminal and NO_COLOR is unset or empty): always after a
// line-mode run, and after a full-screen run only when it failed, since leaving the alternate
// screen hides its message. Status 2 (no terminal for the editor) has said all it has to on
// standard error. Returns the status as SettleOutput leaves it.
int FinishRun(const Console& console, int status, bool request_applied,
              const std::function<void()>& restore_terminal, OutputChannel& out, OutputChannel& err,
              ColorWhen color = ColorWhen::kAuto);
