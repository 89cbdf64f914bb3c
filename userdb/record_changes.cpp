#include "userdb/record_changes.h"

// Placeholder bodies until the field editor lands; the owner replaces this file.
bool SwitchForwardingOff(UserRecord&) {
  return false;
}
bool MacroDefined(const UserRecord&, const Member&) {
  return false;
}
bool ClearMacro(UserRecord&, const Member&) {
  return false;
}
void ToggleFlagLetter(UserRecord&, char) {}
void SetFlagLetter(UserRecord&, char, bool) {}
void ToggleAccFlag(UserRecord&, char) {}
void SetAccFlag(UserRecord&, char, bool) {}
void StoreNumber(UserRecord&, const Member&, double) {}
void StoreText(UserRecord& rec, const Member& m, std::string_view text) {
  SetText(rec.bytes, m, text);
}
void StoreNameOrHandle(UserRecord&, IndexRecord&, int, std::string_view, bool) {}
