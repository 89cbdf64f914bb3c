#pragma once
// The index rebuild's files: the new index is written into a file without a
// name and named only when it is whole, or, where the file system cannot do
// that, into USERFILE.IDX.<pid>.tmp beside it, moved into place afterwards.

#include <string>

#include "base/files.h"
#include "userdb/open_result.h"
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

// The entry that agrees with user record n: its name and handle, recno n.
IndexRecord RebuiltEntry(const UserRecord& user, int n);
// What a rebuild could not take back or finish, for its message.
struct RebuildReport {
  enum class Left { kNothing, kTemporaryFile, kRebuiltIndex };
  Left left = Left::kNothing;
  std::string left_path;  // the file left behind, as the system names it
  bool directory_not_synced = false;
};

// REQUIRES: db.dat open, 0 <= count <= 32767. Writes the entries into a file
// beside path, syncs it and gives it the name path without replacing anything
// there, syncs the directory, then opens it as db.idx. On failure path is
// untouched and nothing is left, unless the report names what could not be
// removed; on success the report may name a temporary name left on the index.
OpenResult RebuildIndex(UserDatabase& db, int count, const std::string& path,
                        RebuildReport* report = nullptr);
