// F and C: find a text in the searched fields, from record 1 or after the current one.
#include "browser/record_commands.h"
#include "screen/primitives.h"
#include "userdb/search.h"

namespace {
// Moves to the first match in [first, count], or says there is none.
void SearchFrom(ProgramState& state, int first) {
  state.console.Flush();  // the "searching" line shows while the records are read
  const int last = state.browse.count;
  int found = FindMatch(state.db, first, last, state.browse.searchtext);
  if (found == 0)
    return ReportAndWait(state.console, 14, "Match not found... Press any key to resume.");
  state.browse.current = found;
}
}  // namespace

void FindRecord(ProgramState& state) {
  StatusLine(state.console, 10, "Enter text to find: ");
  std::string text = UpperAscii(Trim(ConsoleInput(state.console)));
  if (text.empty()) return;
  state.browse.searchtext = text;
  StatusLine(state.console, 12, "Searching for: " + text);
  SearchFrom(state, 1);
}

void ContinueSearch(ProgramState& state) {
  if (state.browse.searchtext.empty())
    return ReportAndWait(state.console, 14, "No prior search... Press any key to resume.");
  if (state.browse.current == state.browse.count)
    return ReportAndWait(state.console, 14, "At end of file... Press any key to resume.");
  StatusLine(state.console, 12, "Continuing search for: " + state.browse.searchtext);
  SearchFrom(state, state.browse.current + 1);
}
