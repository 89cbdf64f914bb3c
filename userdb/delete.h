#pragma once
// Delete and Undelete as changes to a fresh copy of a record and its entry
// (for ChangeUser). The deleted state lives only in the index entry.

#include <cstdint>

#include "userdb/records.h"

// Marks the entry deleted and takes the user's rights away; the record keeps its
// handle, so Undelete can put it back.
void ApplyDelete(UserRecord& user, IndexRecord& entry);

// Puts the handle back into the entry and gives the default rights; the letter sets
// stay cleared. Returns false, changing nothing, when the entry is not deleted.
bool ApplyUndelete(UserRecord& user, IndexRecord& entry, int16_t defaultsecurity,
                   int16_t defaulttimeperday);
