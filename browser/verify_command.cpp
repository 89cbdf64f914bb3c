// V: check every index entry against its user record, stopping at the first that disagrees.
#include <cstdio>

#include "browser/record_commands.h"
#include "screen/primitives.h"
#include "userdb/verify.h"

namespace {
// 'Verifying:' and n in five positions, drawn over the last one; always the same length.
void DrawProgress(Console& console, int n) {
  char number[8];
  std::snprintf(number, sizeof number, "%5d", n);
  console.Locate(25, 1);
  console.Color(10, 0);
  console.Print("Verifying:");
  console.Color(11, 0);
  console.Print(number);
}
}  // namespace

void VerifyUserFile(ProgramState& state) {
  Console& console = state.console;
  ClearStatusLine(console);
  const int start = state.browse.current;
  const int last = state.browse.count;
  int bad = FindDiscrepancy(state.db, last, [&](int n) { DrawProgress(console, n); });
  if (bad == 0) {
    state.browse.current = start;
    return;
  }
  state.browse.current = bad;
  console.Locate(25, 1);
  console.Color(9, 0);
  console.Print("Discrepancy found. Pointer is set to record. Press any key.");
  WaitKey(console);
}
