// Entry point of drav2: the user-database editor, run from the BBS's main directory.
#include <string>
#include <vector>

#include "base/output_channel.h"
#include "startup/finish.h"
#include "startup/option_answers.h"
#include "startup/options.h"
#include "startup/program.h"
#include "terminal/terminal.h"

namespace {

int Answer(const OptionAnswer& answer) {
  StandardOutput().Write(answer.out);
  const int status = SettleOutput(answer.status, false, StandardOutput(), StandardError());
  StandardError().WriteNow(answer.err);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // The options are answered before the terminal, the files or the log are touched.
  const std::vector<std::string> args(argv + 1, argv + argc);
  const OptionReading reading = ReadOptions(args);
  if (const std::optional<OptionAnswer> answer = AnswerOptions(reading)) return Answer(*answer);
  const std::string commandline = JoinRequest(reading.request);

  TerminalSession term;
  Console console(term.keys(), term.display());
  ProgramState state(console);
  Surroundings env;
  env.enter_full_screen = [&] {
    if (!TerminalSession::Available() || !term.Enter(console)) return false;
    console.SetMode(ConsoleMode::kFullScreen);
    return true;
  };

  const int status = RunProgram(state, reading.options, commandline, env);
  return FinishRun(
      console, status, state.request_applied, [&] { term.Leave(); }, *env.out, *env.err,
      reading.options.color);
}
