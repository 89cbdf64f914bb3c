#pragma once
// The interactive browser: one current record, one-key commands.

#include "startup/state.h"

// Runs until Q; returns the exit status (0 after Q, 1 after an ending window error).
int InteractiveLoop(ProgramState& state);

// The one-key prompt on row 25; the command's number, 1 to 15, by its place in
// "EDUFCTBGVARQ+-?".
int CommandPrompt(Console& console);
// "Record ? [1 - count]: "; a record number from 1 to count, or 0 for none.
int GoToPrompt(ProgramState& state);
