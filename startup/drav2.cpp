// Entry point of drav2: the user-database editor, run from the BBS's main directory.
#include <string>

#include "platform/terminal.h"
#include "startup/finish.h"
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
  FinishRun(
      console, status, [&] { term.Leave(); }, 1);
  return status;
}
