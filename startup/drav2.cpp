// Entry point of drav2: the user-database editor, run from the BBS's main directory.
#include <unistd.h>

#include <string>

#include "platform/terminal.h"
#include "startup/program.h"

int main(int argc, char** argv) {
  std::string commandline;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) commandline += ' ';
    commandline += argv[i];
  }

  TerminalSession term;
  Console console(term.keys(), term.display());
  ProgramState state(console);
  Surroundings env;
  env.enter_full_screen = [&] {
    if (!TerminalSession::Available() || !term.Enter(console)) return false;
    console.SetMode(ConsoleMode::kFullScreen);
    return true;
  };

  const int status = RunProgram(state, commandline, env);
  const bool full_screen = console.Mode() == ConsoleMode::kFullScreen;
  term.Leave();
  // Line mode shows its page as lines; from full screen only a failure does,
  // so its message outlives the alternate screen. A refused run without a
  // terminal has said all it has to say on standard error.
  if (status != 2 && (!full_screen || status != 0)) PrintPageAsLines(console.Shown(), 1, isatty(1));
  return status;
}
