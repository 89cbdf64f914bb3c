#include "userdb/search.h"

#include "userdb/fields.h"

bool RecordMatches(const UserRecord& user, std::string_view text) {
  std::array<char, kUserRecordSize> upper;
  for (int i = 0; i < kUserRecordSize; ++i) {
    char ch = static_cast<char>(user.bytes[i]);
    upper[i] = ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch;
  }
  for (int number : kSearchedFields) {
    const Member& m = Field(number).member;
    std::string_view field(upper.data() + m.offset, m.width);
    if (field.find(text) != std::string_view::npos) return true;
  }
  return false;
}

int FindMatch(UserDatabase& db, int first, int last, std::string_view text) {
  UserRecord user;
  for (int i = first; i <= last; ++i) {
    if (!db.ReadUser(i, &user).ok()) continue;
    if (RecordMatches(user, text)) return i;
  }
  return 0;
}
