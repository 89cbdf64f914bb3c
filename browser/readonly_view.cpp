#include "browser/readonly_view.h"

// Placeholder until the pop-up window lands; the owner replaces this file.
bool ShowReadOnlyView(ProgramState&) {
  return true;
}
