#pragma once
// Undo of a run the journal holds: each field it changed is put back only where
// the file still holds, whole, exactly what the run wrote; everything else is left
// and counted. An append is taken back (the files cut) only while both files'
// lengths are what it left. The undo is journaled as a run of its own, in groups as
// ALL is (a crash in its middle undoes the undo), so it can itself be undone, which
// redoes what it undid.

#include <cstdint>
#include <optional>
#include <vector>

#include "userdb/change_status.h"
#include "userdb/journal.h"
#include "userdb/journal_runs.h"
#include "userdb/records.h"
#include "userdb/userfile.h"

// A record as the undo finds it and as it leaves it.
struct UndoneRecord {
  int n = 0;
  UserRecord user_was;  // as found
  UserRecord user;      // as left
  IndexRecord entry_was;
  IndexRecord entry;
  // kCut: what a run wrote past a file's end is cut off; kAppended: written again.
  enum class Length { kSame, kCut, kAppended } length = Length::kSame;
  bool whole = false;  // with the user record: an appended user, not only its entry
  // Fields the board changed since the run wrote them, as the file holds them now:
  // left as they are.
  std::vector<JournalField> left;
  // An append (or a cut) left as it is: the files' lengths, or its bytes, changed since.
  bool length_left = false;
  bool Left() const { return length_left || !left.empty(); }
};

struct UndoResult {
  WriteStatus status;                 // a failed read, write, sync or journal write
  std::vector<UndoneRecord> records;  // in record order, each touched or left
  int put_back = 0;                   // records whose every field went back
  int changed_since = 0;              // records with a field left as it is
  // An ending signal came: the undo stopped after the stretch it came in, with this
  // many records written. The signal is still pending.
  bool stopped = false;
  // Records written before it stopped or failed (the appends taken back among them),
  // as its journal end counts them.
  int written = 0;
  // False when that end could not be journaled: the next start undoes the undo.
  bool end_journaled = true;
};

// Whether a run is taken back: by an undo of it that went through all of it and
// was not itself taken back. One that stopped part-way leaves its target partly
// undone, and the next undo of the target puts back what is left.
bool IsUndone(const std::vector<JournalRun>& runs, const JournalRun& run);
bool IsPartlyUndone(const std::vector<JournalRun>& runs, const JournalRun& run);
// --undo: the newest run that changed something, is not an undo, and is not undone
// (partly undone counts as not) or put back after a crash. nullopt when there is none.
std::optional<JournalRun> NewestToUndo(const std::vector<JournalRun>& runs);

// REQUIRES: journal locked, its run started (kind kUndo, target's id), both files
// open for writing. The ending signals held by the caller.
UndoResult UndoRun(UserDatabase& db, Journal& journal, const JournalRun& target);
// What UndoRun would do, the files and the journal only read.
UndoResult PreviewUndo(UserDatabase& db, Journal& journal, const JournalRun& target);
