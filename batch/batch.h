#pragma once
// Batch mode: one request from the command line, validated, then applied.

#include <string>
#include <string_view>

#include "board/log.h"
#include "board/networks.h"
#include "platform/console.h"
#include "userdb/userfile.h"

// Validates the command line against the count records of db and runs it; returns
// the exit status (0 applied, 1 refused or failed). A log line that could not be
// written before is reported after the result.
int RunBatchRequest(Console& console, std::string_view commandline, UserDatabase& db, int count,
                    const NetworkTable& networks, const BoardLog& log);

// The command line as it may be logged and shown: every control byte as ".", and
// when the field token reads as 6 (the password) everything after its number as
// "********", except the delimiters right after a token that is only the number
// and a third token that is one of the actions.
std::string SafeCommandLine(std::string_view commandline);

// Whether the command line's first token is ALL; read before any file is opened.
bool IsAllRequest(std::string_view commandline);
