#pragma once
// Recovery: what a crash left half done, made whole from the journal. A single
// change that was committed is finished (each field still holding our old bytes,
// or a crash's mix of old and new, gets our new bytes); a run of groups (ALL, an
// undo) with no end is undone as a whole. A field holding anything else belongs to
// the board and is left as it is. The files are synced, then the journal is marked.

#include <string>
#include <vector>

#include "userdb/journal.h"
#include "userdb/userfile.h"

struct RecoveryReport {
  bool failed = false;             // a read, write or sync failed; the journal was not marked
  int finished = 0;                // single changes finished
  int undone = 0;                  // runs undone as a whole
  std::vector<std::string> lines;  // what it did, a line each
  bool Nothing() const { return !failed && finished == 0 && undone == 0; }
};

// REQUIRES: journal locked, both files open for writing (the index may be closed
// when it is missing: its fields are left then).
RecoveryReport RecoverJournal(UserDatabase& db, Journal& journal);
