#pragma once
// The start-up step that opens USERFILE.IDX and USERFILE.DAT and rebuilds a
// lost index from the user file. These report what happened; the caller
// prints the progress and the messages and writes the log line.

#include <string>

#include "userdb/userfile.h"

enum class OpenResult {
  kOk,
  kNotWritable,     // the file is there but does not open for reading and writing
  kForeignLink,     // run as root: the name is another user's symbolic link
  kTooManyRecords,  // the rounded count is above 32767
  kRebuildFailed,   // nothing was left behind
};

// Opens the index found at path as db.idx, and removes any temporary name a
// rebuild left on it (see userdb/rebuild.h).
OpenResult OpenIndexFile(UserDatabase& db, const std::string& path);
// Opens the user file found at path as db.dat and counts its records.
OpenResult OpenUserFile(UserDatabase& db, const std::string& path, int* count);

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
