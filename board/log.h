#pragma once
// The BBS activity log, BBS.LOG in the data directory: the program only ever
// appends, one line at a time, and holds the file open just for that line.

#include <string>
#include <string_view>

struct ProgramState;

// Appends text + CRLF to logpath. False when the line could not be written;
// the state then remembers it (log_failed) and the program goes on.
bool LogLine(ProgramState& state, std::string_view text);

// The lines the program writes, with the date and time of the moment.
std::string InteractiveStartLine();
std::string BatchStartLine();
std::string CommandLineLogLine(std::string_view commandline);  // give it the safe form
std::string IndexRebuiltLine();

// The warning shown once when a line could not be written.
std::string LogFailedMessage(const ProgramState& state);
