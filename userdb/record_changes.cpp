/*
 * Edits a record's raw bytes in memory through the member codecs; no file is written here. Numbers
 * are limited before SetInt, which keeps only the low bytes that fit the member. The flag setters
 * do the work, and the toggles pass them the opposite of the current state. StoreNameOrHandle also
 * carries its change into the index entry.
 */
#include "userdb/record_changes.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "base/ascii.h"
#include "base/numeric.h"
#include "userdb/field_values.h"

namespace {

// Half to even, then pinned to the range: an entry too large keeps its sign's end.
int64_t Limit(double value, IntRange range) {
  if (std::isnan(value)) return 0;
  WholeNumber whole = RoundToRange(value, range.lo, range.hi);
  switch (whole.fit) {
    case Fit::kOk:
      return whole.value;
    case Fit::kTooLow:
      return range.lo;
    case Fit::kTooHigh:
      return range.hi;
    case Fit::kNotFinite:
      break;
  }
  // NaN has returned above, so an infinity is left, and its sign alone picks the end.
  return value < 0 ? range.lo : range.hi;
}

// 'A' gives 0 and 'Z' 25. A lower-case 'a' would give 32, which from flags at 343 lands on byte
// 375, in laston.
int LetterIndex(char letter) {
  return letter - 'A';
}
}  // namespace

bool SwitchForwardingOff(UserRecord& rec) {
  if (GetInt(rec, um::fwd) == 0) return false;
  SetInt(rec.bytes, um::fwd, 0);
  SetText(rec.bytes, um::fwdtoname, "");
  SetInt(rec.bytes, um::fwdtonumber, 0);
  SetText(rec.bytes, um::fwdtoaddress, "");
  SetInt(rec.bytes, um::fwdtonet, 0);
  return true;
}

bool MacroDefined(const UserRecord& rec, const Member& macro) {
  const std::string stored = GetText(rec, macro);
  if (Trim(stored).empty()) return false;
  return stored != std::string(macro.width, '\0');
}

bool ClearMacro(UserRecord& rec, const Member& macro) {
  if (!MacroDefined(rec, macro)) return false;
  // NULs, not the blanks SetText would pad with.
  for (int i = 0; i < macro.width; ++i) rec.bytes[macro.offset + i] = 0;
  return true;
}

bool FlagLetterOn(const UserRecord& rec, char letter) {
  const uint8_t ch = rec.bytes[um::flags.offset + LetterIndex(letter)];
  return ch != ' ' && ch != 0;
}

void ToggleFlagLetter(UserRecord& rec, char letter) {
  SetFlagLetter(rec, letter, !FlagLetterOn(rec, letter));
}

void SetFlagLetter(UserRecord& rec, char letter, bool on) {
  rec.bytes[um::flags.offset + LetterIndex(letter)] = static_cast<uint8_t>(on ? letter : ' ');
}

void ToggleAccFlag(UserRecord& rec, char letter) {
  const int64_t mask = int64_t{1} << LetterIndex(letter);
  SetAccFlag(rec, letter, (GetInt(rec, um::accflags) & mask) == 0);
}

void SetAccFlag(UserRecord& rec, char letter, bool on) {
  const int64_t mask = int64_t{1} << LetterIndex(letter);
  const int64_t bits = GetInt(rec, um::accflags);
  // GetInt extends the sign to 64 bits and ~mask keeps those upper bits, so the result still fits
  // the int32. Clearing 'C' (mask 4) in 7 leaves 3.
  SetInt(rec.bytes, um::accflags, on ? bits | mask : bits & ~mask);
}

void StoreNumber(UserRecord& rec, const Member& m, double value) {
  if (m.encoding == Encoding::kReal32) {
    SetReal(rec.bytes, m, RoundToReal32(std::isnan(value) ? 0 : value));
    return;
  }
  SetInt(rec.bytes, m, Limit(value, RangeOf(m.encoding)));
}

void StoreText(UserRecord& rec, const Member& m, std::string_view text) {
  SetText(rec.bytes, m, text);
}

void StoreNameOrHandle(UserRecord& rec, IndexRecord& entry, int field, std::string_view text,
                       bool keep_deleted_marker) {
  const bool is_name = field == 1;
  const Member& member = is_name ? um::name : um::handle;
  StoreText(rec, member, text);
  // The record already has its new handle; overwriting the entry's marker too would make IsDeleted
  // false.
  if (!is_name && keep_deleted_marker && IsDeleted(entry)) return;
  // Read back from the record, so the entry gets the text as cut and padded there.
  SetText(entry.bytes, is_name ? im::name : im::handle, GetText(rec, member));
}
