#pragma once
// The BBS activity log, BBS.LOG in the data directory: the program only ever
// appends, one line at a time, and holds the file open just for that line.

#include <string>
#include <string_view>

struct BoardLog {
  std::string logpath;  // DOS form, as the warning names it
  // A line that could not be written: shown once, the program goes on.
  bool failed = false;
  // Why: the log is another user's symbolic link and the program runs as root.
  bool foreign_link = false;
};

// Appends text + CRLF to log.logpath. False when the line could not be written;
// the log then remembers it (failed) and the program goes on.
bool LogLine(BoardLog& log, std::string_view text);

// The lines the program writes, with the date and time of the moment.
std::string InteractiveStartLine();
std::string BatchStartLine();
std::string CommandLineLogLine(std::string_view commandline);  // give it the safe form
std::string IndexRebuiltLine();
// A recovery from the journal at start-up: what it finished and undid.
std::string RecoveredLine(int finished, int undone);
// The journal of another user file, renamed to name.
std::string JournalSetAsideLine(std::string_view name);

// The warning shown once when a line could not be written.
std::string LogFailedMessage(const BoardLog& log);
// The same warning in full screen, where the data path could push it past column 80.
std::string_view LogFailedPause(const BoardLog& log);
