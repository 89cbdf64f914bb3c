// V: check every index entry against its user record, stopping at the first that disagrees.
#include <cstdio>

#include "browser/record_commands.h"
#include "screen/primitives.h"
#include "userdb/verify.h"

namespace {
// 'Verifying:' at column 1, then n in five positions; always the same length.
void DrawLabel(Console& console) {
  console.Locate(25, 1);
  console.Color(10, 0);
  console.Print("Verifying:");
}

// The number alone over the one before it: one write, so the frame it sends shows n.
void DrawNumber(Console& console, int n) {
  char number[8];
  std::snprintf(number, sizeof number, "%5d", n);
  console.Locate(25, 11);
  console.Color(11, 0);
  console.Print(number);
}
}  // namespace

void VerifyUserFile(BrowserSession& session) {
  Console& console = session.console;
  ClearStatusLine(console);
  const int start = session.browse.current;
  const int last = session.browse.count;
  // Progress is drawn where a frame would show it, and at the last record, whose
  // number stays: drawing it for every record would cost as much as the scan.
  const ScanResult scan = FindDiscrepancy(session.db, last, [&](int n) {
    if (n == 1) DrawLabel(console);
    if (n == 1 || n == last || console.FrameDue()) DrawNumber(console, n);
  });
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
