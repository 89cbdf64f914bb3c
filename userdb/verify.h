#pragma once
// Verify's agreement test of an index entry with its user record, and the scan.

#include <functional>

#include "userdb/records.h"
#include "userdb/scan.h"
#include "userdb/userfile.h"

// The three tests of whether entry n agrees with record n, each on its own: its
// recno is n, its name is the record's name byte for byte, and its handle is the
// record's handle byte for byte or the deleted marker. Verify, the mend and the
// audit all ask these.
struct EntryAgreement {
  bool recno;
  bool name;
  bool handle;
  bool all() const { return recno && name && handle; }
};
// entry: an index entry's bytes; user: a user record's.
EntryAgreement CompareEntry(std::span<const uint8_t> entry, std::span<const uint8_t> user, int n);

// All three tests hold.
bool EntryAgrees(const IndexRecord& entry, const UserRecord& user, int n);

// Changes in entry n just what keeps it from agreeing with record n: the record
// number, the name, and the handle unless the entry is deleted, whose marker stays.
// Afterwards EntryAgrees holds. Returns whether anything changed.
bool MendEntry(IndexRecord& entry, const UserRecord& user, int n);

// The first record number in [1, last] whose entry does not agree, or 0 when all
// agree; a failed read ends the scan and says where. `progress` is called with each
// number before its records are read.
ScanResult FindDiscrepancy(UserDatabase& db, int last, const std::function<void(int)>& progress);
