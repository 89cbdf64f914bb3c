#pragma once
// Verify's agreement test of an index entry with its user record, and the scan.

#include <cstring>
#include <functional>
#include <span>
#include <string_view>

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
inline EntryAgreement CompareEntry(std::span<const uint8_t> entry, std::span<const uint8_t> user,
                                   int n) {
  // The index's name and handle are as wide as the record's; the widths are constants,
  // so each compare is done inline, and the whole test where it is asked: the audit
  // asks it of every entry.
  static_assert(im::name.width == um::name.width && im::handle.width == um::handle.width);
  const uint8_t* index = entry.data();
  const uint8_t* record = user.data();
  const char* handle = reinterpret_cast<const char*>(index + im::handle.offset);
  return {
      GetInt(entry, im::recno) == n,
      std::memcmp(index + im::name.offset, record + um::name.offset, im::name.width) == 0,
      std::memcmp(index + im::handle.offset, record + um::handle.offset, im::handle.width) == 0 ||
          IsDeletedHandle(std::string_view(handle, im::handle.width))};
}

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
