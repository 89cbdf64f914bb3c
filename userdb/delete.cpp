/*
 * Edits copies of a record and its index entry: deleting overwrites the handle in the entry alone,
 * so undeleting can copy it back from the record.
 */
#include "userdb/delete.h"

#include <algorithm>

void ApplyDelete(UserRecord& user, IndexRecord& entry) {
  SetText(entry.bytes, im::handle, kDeletedMarker);
  SetInt(user.bytes, um::security, 0);
  SetInt(user.bytes, um::timeperday, 1);
  SetText(user.bytes, um::flags, "");
  SetInt(user.bytes, um::accflags, 0);
}

bool ApplyUndelete(UserRecord& user, IndexRecord& entry, int16_t defaultsecurity,
                   int16_t defaulttimeperday) {
  // Tested before any change, or a live record would lose its own security and time to the
  // defaults.
  if (!IsDeleted(entry)) return false;
  // All 40 bytes, NULs included: the entry must agree with the record again.
  std::copy_n(user.bytes.begin() + um::handle.offset, im::handle.width,
              entry.bytes.begin() + im::handle.offset);
  SetInt(user.bytes, um::security, defaultsecurity);
  SetInt(user.bytes, um::timeperday, defaulttimeperday);
  return true;
}
