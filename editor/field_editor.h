#pragma once
// The E command: one field of the current record edited in place.

#include "startup/state.h"

void EditField(ProgramState& state);
