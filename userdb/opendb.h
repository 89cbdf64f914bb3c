#pragma once
// The start-up step that opens USERFILE.IDX and USERFILE.DAT and rebuilds a
// lost index from the user file. These report what happened; the caller
// prints the progress and the messages and writes the log line.

#include <string>

#include "userdb/userfile.h"

enum class OpenResult {
  kOk,
  kNotWritable,     // the file is there but does not open for reading and writing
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
// REQUIRES: db.dat open, 0 <= count <= 32767. Writes the entries into a file
// beside path, syncs it and gives it the name path without replacing anything
// there, then opens it as db.idx. On failure nothing is left and path is untouched.
OpenResult RebuildIndex(UserDatabase& db, int count, const std::string& path);
