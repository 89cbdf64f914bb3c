#pragma once
// Batch mode: one request from the command line, validated, then applied.

#include "startup/state.h"

// Validates and runs state.commandline; returns the exit status (0 applied, 1 refused or failed).
int RunBatchRequest(ProgramState& state);
