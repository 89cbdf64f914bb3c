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

void VerifyUserFile(BrowserSession& session) {
  Console& console = session.console;
  ClearStatusLine(console);
  const int start = session.browse.current;
  const int last = session.browse.count;
  const ScanResult scan =
      FindDiscrepancy(session.db, last, [&](int n) { DrawProgress(console, n); });
  if (!scan.status.ok()) return ReportAndWait(console, 12, WriteFailureMessage(scan.status));
  if (scan.found == 0) {
    session.browse.current = start;
    return;
  }
  session.browse.current = scan.found;
  console.Locate(25, 1);
  console.Color(9, 0);
  console.Print("Discrepancy found. Pointer is set to record. Press any key.");
  WaitKey(console);
}
