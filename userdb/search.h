#pragma once
// Find's match test over the searched fields, and the scan that uses it.

#include <string_view>

#include "userdb/records.h"
#include "userdb/scan.h"
#include "userdb/userfile.h"

// Whether `text` occurs in any searched field, each taken at its whole width,
// untrimmed, with a-z upper-cased. REQUIRES: text is non-empty and upper-case.
bool RecordMatches(const UserRecord& user, std::string_view text);

// The first record in [first, last] that matches, or 0 when none does. Reads each
// record of USERFILE.DAT once, in blocks; a failed read ends the scan and says where.
ScanResult FindMatch(UserDatabase& db, int first, int last, std::string_view text);
