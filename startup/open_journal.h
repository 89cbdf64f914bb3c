#pragma once
// Start-up's last step for a run that may write: DRAV2.JNL beside USERFILE.DAT
// opened (made when missing), what a crash left half done recovered from it under
// its lock, and the run's journaling started.

#include <string>

#include "userdb/journal.h"

struct ProgramState;
struct StepResult;

// REQUIRES: both database files open. On success state.db.journal is the journal,
// unlocked, with this run started as kind with text; state.recovery says what
// recovery did, and a recovery that did something is logged.
StepResult OpenJournal(ProgramState& state, RunKind kind, uint64_t target, std::string text);
// The journal's path beside the open user file, by the name the directory has for it.
std::string JournalPathBeside(const std::string& datpath);
