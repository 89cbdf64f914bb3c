#pragma once
// Batch mode: one request from the command line, validated, then applied.

#include <string>
#include <string_view>

#include "startup/state.h"

// Validates and runs state.commandline; returns the exit status (0 applied, 1 refused or failed).
int RunBatchRequest(ProgramState& state);

// The command line as it may be logged and shown: every control byte as ".", and
// when the field token reads as 6 (the password) everything after its number as
// "********", except the delimiters right after a token that is only the number
// and a third token that is one of the actions.
std::string SafeCommandLine(std::string_view commandline);
