#include "browser/loop.h"

// Placeholder until the browser lands.
int InteractiveLoop(ProgramState&) {
  return 0;
}
