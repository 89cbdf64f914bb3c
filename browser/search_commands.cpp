// F and C: find a text in the searched fields, from record 1 or after the current one.
#include "base/ascii.h"
#include "browser/record_commands.h"
#include "screen/primitives.h"
#include "userdb/search.h"

namespace {
// Moves to the first match in [first, count], or says there is none.
void SearchFrom(BrowserSession& session, int first) {
  session.console.Flush();  // the "searching" line shows while the records are read
  const int last = session.browse.count;
  const ScanResult scan = FindMatch(session.db, first, last, session.browse.searchtext);
  // A read that failed says so and claims no match.
  if (!scan.status.ok())
    return ReportAndWait(session.console, 12, WriteFailureMessage(scan.status));
  if (scan.found == 0)
    return ReportAndWait(session.console, 14, "Match not found... Press any key to resume.");
  session.browse.current = scan.found;
}
}  // namespace

void FindRecord(BrowserSession& session) {
  StatusLine(session.console, 10, "Enter text to find: ");
  std::string text = UpperAscii(Trim(ConsoleInput(session.console)));
  if (text.empty()) return;
  session.browse.searchtext = text;
  StatusLine(session.console, 12, "Searching for: " + text);
  SearchFrom(session, 1);
}

void ContinueSearch(BrowserSession& session) {
  if (session.browse.searchtext.empty())
    return ReportAndWait(session.console, 14, "No prior search... Press any key to resume.");
  if (session.browse.current == session.browse.count)
    return ReportAndWait(session.console, 14, "At end of file... Press any key to resume.");
  StatusLine(session.console, 12, "Continuing search for: " + session.browse.searchtext);
  SearchFrom(session, session.browse.current + 1);
}
