#include "userdb/verify.h"

#include <cstring>
#include <string_view>

namespace {
// The three tests of agreement, which Verify makes and the mend undoes.
bool RecnoAgrees(const uint8_t* entry, int n) {
  return GetInt(std::span(entry, kIndexRecordSize), im::recno) == n;
}
bool NameAgrees(const uint8_t* entry, const uint8_t* user) {
  return std::memcmp(entry + im::name.offset, user + um::name.offset, im::name.width) == 0;
}
bool HandleAgrees(const uint8_t* entry, const uint8_t* user) {
  if (std::memcmp(entry + im::handle.offset, user + um::handle.offset, im::handle.width) == 0)
    return true;
  const char* handle = reinterpret_cast<const char*>(entry + im::handle.offset);
  return IsDeletedHandle(std::string_view(handle, im::handle.width));
}

bool Agrees(const uint8_t* entry, const uint8_t* user, int n) {
  return RecnoAgrees(entry, n) && NameAgrees(entry, user) && HandleAgrees(entry, user);
}
}  // namespace

bool MendEntry(IndexRecord& entry, const UserRecord& user, int n) {
  uint8_t* bytes = entry.bytes.data();
  const uint8_t* record = user.bytes.data();
  bool changed = false;
  if (!RecnoAgrees(bytes, n)) {
    SetInt(entry.bytes, im::recno, n);
    changed = true;
  }
  if (!NameAgrees(bytes, record)) {
    std::memcpy(bytes + im::name.offset, record + um::name.offset, im::name.width);
    changed = true;
  }
  if (!HandleAgrees(bytes, record)) {
    std::memcpy(bytes + im::handle.offset, record + um::handle.offset, im::handle.width);
    changed = true;
  }
  return changed;
}

bool EntryAgrees(const IndexRecord& entry, const UserRecord& user, int n) {
  return Agrees(entry.bytes.data(), user.bytes.data(), n);
}

ScanResult FindDiscrepancy(UserDatabase& db, int last, const std::function<void(int)>& progress) {
  BlockReader entries(db.idx, kIndexRecordSize, last);
  BlockReader users(db.dat, kUserRecordSize, last);
  for (int n = 1; n <= last; ++n) {
    progress(n);
    const uint8_t* entry = entries.Record(n);
    if (entry == nullptr) return {0, FailedAt(kIdxName, n, ChangeFault::kReadFailed)};
    const uint8_t* user = users.Record(n);
    if (user == nullptr) return {0, FailedAt(kDatName, n, ChangeFault::kReadFailed)};
    if (!Agrees(entry, user, n)) return {n, {}};
  }
  return {};
}
