#include "editor/toggles.h"

#include <string>

#include "base/ascii.h"
#include "userdb/fields.h"
#include "userdb/format.h"
#include "userdb/record_changes.h"

namespace {
enum class Outcome { kAccept, kAbandon, kGoOn };

// The key as the toggles see it: a-z taken as A-Z, an extended key as NUL first.
char FirstChar(const std::string& key) {
  return UpperAsciiChar(key[0]);
}

bool IsSingle(const std::string& key, char c) {
  return key.size() == 1 && key[0] == c;
}

// Draws `text` over the field in 7 on 1, reads one key and toggles through `toggle`.
template <typename Toggle>
Outcome Cycle(Console& console, const FieldInfo& field, const std::string& text, Toggle toggle) {
  console.Color(7, 1);
  console.Locate(field.row, field.value_col);
  console.Print(text);
  const std::string key = console.WaitInKey();
  if (IsSingle(key, ' ')) return Outcome::kAccept;
  if (IsSingle(key, 27)) return Outcome::kAbandon;
  const char c = FirstChar(key);
  if (c >= 'A' && c <= 'Z') toggle(c);
  return IsSingle(key, '\r') ? Outcome::kAccept : Outcome::kGoOn;
}
}  // namespace

bool ToggleFlagLetters(Console& console, UserRecord& rec) {
  for (;;) {
    const Outcome outcome = Cycle(console, Field(40), FieldValueText(rec, 40),
                                  [&](char letter) { ToggleFlagLetter(rec, letter); });
    if (outcome != Outcome::kGoOn) return outcome == Outcome::kAccept;
  }
}

bool ToggleAccFlagBits(Console& console, UserRecord& rec) {
  for (;;) {
    const Outcome outcome = Cycle(console, Field(41), AccFlagLetters(GetInt(rec, um::accflags)),
                                  [&](char letter) { ToggleAccFlag(rec, letter); });
    if (outcome != Outcome::kGoOn) return outcome == Outcome::kAccept;
  }
}
