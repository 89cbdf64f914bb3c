#pragma once
// The interactive browser: one current record, one-key commands.

#include "startup/state.h"

// Runs until Q; returns the exit status (0 after Q, 1 after an ending window error).
int InteractiveLoop(ProgramState& state);
