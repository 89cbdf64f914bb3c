#pragma once
// The start-up step that opens USERFILE.IDX and USERFILE.DAT (a lost index is
// rebuilt by userdb/rebuild.h). These report what happened; the caller
// prints the progress and the messages and writes the log line.

#include <string>

#include "userdb/open_result.h"
#include "userdb/userfile.h"

// Opens the index found at path as db.idx, and removes any temporary name a
// rebuild left on it (see userdb/rebuild.h).
OpenResult OpenIndexFile(UserDatabase& db, const std::string& path);
// Opens the user file found at path as db.dat and counts its records.
OpenResult OpenUserFile(UserDatabase& db, const std::string& path, int* count);
