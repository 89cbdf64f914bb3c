#pragma once
// The E command: one field of the record on screen edited in place.

#include "terminal/console.h"
#include "userdb/records.h"
#include "userdb/userfile.h"

// REQUIRES: recno is the record on screen and shown holds it as last read. The
// change is written at recno; shown may be left changed, for the caller re-reads
// it. pending_delete_to_end is the line editor's and outlives the edit. False when
// the run must end: the change failed while an ending signal came (EndWithFailure).
bool EditField(Console& console, UserDatabase& db, int recno, UserRecord& shown,
               bool& pending_delete_to_end);
