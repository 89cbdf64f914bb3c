#include "startup/program.h"

// Placeholder until the start-up sequence lands.
int RunProgram(ProgramState&, std::string_view, const Surroundings&) {
  return 1;
}
