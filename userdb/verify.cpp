#include "userdb/verify.h"

#include <algorithm>

namespace {
bool SameBytes(const IndexRecord& entry, const Member& im_member, const UserRecord& user,
               const Member& um_member) {
  auto from = entry.bytes.begin() + im_member.offset;
  return std::equal(from, from + im_member.width, user.bytes.begin() + um_member.offset);
}
}  // namespace

bool EntryAgrees(const IndexRecord& entry, const UserRecord& user, int n) {
  if (GetInt(entry, im::recno) != n) return false;
  if (!SameBytes(entry, im::name, user, um::name)) return false;
  return IsDeleted(entry) || SameBytes(entry, im::handle, user, um::handle);
}

int FindDiscrepancy(UserDatabase& db, int last, const std::function<void(int)>& progress) {
  IndexRecord entry;
  UserRecord user;
  for (int n = 1; n <= last; ++n) {
    progress(n);
    if (!db.ReadIndex(n, &entry).ok() || !db.ReadUser(n, &user).ok()) return n;
    if (!EntryAgrees(entry, user, n)) return n;
  }
  return 0;
}
