#pragma once
// The index rebuild's files: the new index is written into a file without a
// name and named only when it is whole, or, where the file system cannot do
// that, into USERFILE.IDX.<pid>.tmp beside it, moved into place afterwards.

#include <string>

#include "platform/files.h"
#include "userdb/userfile.h"

// "USERFILE.IDX.<pid>.tmp" beside path.
std::string TemporaryIndexName(const std::string& path);

// A temporary name that a failed unlink left as a second name of the open index
// is removed; any other file of that form (a killed rebuild's) is left alone.
// True when a name was removed.
bool RemoveSecondNames(const RecordFile& index, const std::string& path);

// Takes back a rebuilt index: removes path when it still names db.idx, syncs the
// directory, and closes it. False when the name could not be removed.
bool RemoveRebuiltIndex(UserDatabase& db, const std::string& path);
