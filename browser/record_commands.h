#pragma once
// The whole-record commands of the browser: D, U, A, F, C and V.

#include "startup/state.h"

void DeleteRecord(ProgramState& state);
void UndeleteRecord(ProgramState& state);
void AppendRecord(ProgramState& state);
void FindRecord(ProgramState& state);
void ContinueSearch(ProgramState& state);
void VerifyUserFile(ProgramState& state);
