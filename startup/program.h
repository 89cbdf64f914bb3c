#pragma once
// The program from its command line to its exit status, callable in-process.

#include <functional>
#include <string>
#include <string_view>

#include "base/output_channel.h"
#include "startup/failure.h"
#include "startup/options.h"
#include "startup/state.h"
#include "terminal/headless.h"

// What the entry point asks of its surroundings: the real terminal, or a test's.
struct Surroundings {
  // Switches the console to full screen on the terminal; false when there is no terminal.
  std::function<bool()> enter_full_screen;
  // Where --list, --check and --dry-run stream their lines, and where the read-only
  // runs' failures and the options' faults go.
  OutputChannel* out = &StandardOutput();
  OutputChannel* err = &StandardError();
};

// The six start-up steps in their fixed order, each printing its own progress on
// state's console; then the journal: what a crash left half done is recovered
// before anything else, and this run's journaling started as kind with text.
StepResult RunStartup(ProgramState& state, RunKind kind, std::string text);

// The state of a run that may write and prints no page: RunStartup's progress goes
// to a console nobody sees.
struct QuietRun {
  HeadlessConsole unseen;
  ProgramState state{unseen.console};
};

// options: what the leading options asked for; raw_commandline: the request's arguments
// joined with single blanks. Returns the exit status:
// 0 after success, 1 after a start-up failure, a refused or failed batch request, options
// that do not go together or an ending window error, 2 when the interactive editor has no
// terminal, 3 when --check found something. A batch request that was applied sets
// state.request_applied. What went to env.out may still be gathered there: the run's end
// flushes it (SettleOutput).
int RunProgram(ProgramState& state, const ProgramOptions& options, std::string_view raw_commandline,
               const Surroundings& env);
