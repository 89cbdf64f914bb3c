#pragma once
// Batch mode: one request from the command line, validated, then applied.

#include <string>
#include <string_view>

#include "startup/state.h"

// Validates and runs state.commandline; returns the exit status (0 applied, 1 refused or failed).
int RunBatchRequest(ProgramState& state);

// The command line as it may be logged and shown: every control byte as ".", and
// when the field number reads as 6 (the password) everything from value 1 to the
// end as "********".
std::string SafeCommandLine(std::string_view commandline);
