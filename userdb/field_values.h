#pragma once
// A new value for a numbered field, given as text the way a listing writes it,
// checked against the field: the rules every writer of outside values shares
// (batch's reads, the listing's round trip), beside the field table they read.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "userdb/fields.h"
#include "userdb/records.h"

// The range of the integers a member's encoding holds: int16, int32, a byte.
struct IntRange {
  int64_t lo;
  int64_t hi;
};
IntRange RangeOf(Encoding encoding);

// Every byte one of the letters A-Z (true for an empty text).
bool LettersAtoZ(std::string_view text);

// What a checked value stores, by the field's kind.
struct FieldValue {
  std::string text;      // texts and macros in CP437; a date as MMDDYY or blank
  double number = 0;     // numbers, reals and colours, within the member's range
  int code = 0;          // yes/no, video and listings: the code as stored
  uint32_t letters = 0;  // the two letter sets: bit k for the letter 'A' + k
};

// Why a value cannot be stored, as the words after the field's label:
// "31 characters; the field holds 32.". Never shows a password.
struct ValueRefusal {
  std::string reason;
};

// utf8: the value as a listing cell holds it. Texts must be code page 437 without
// a control byte and no wider than the member; numbers whole numbers (reals finite)
// in the member's range, never limited; a yes/no word Yes or No in any case (Exempt
// also Y or N); a video or listings word as batch reads it; a date MMDDYY or
// YYYY-MM-DD, a real date in the years 1980-2079, or empty; a letter set letters
// A-Z and blanks.
// Field 10 takes No alone (forwarding is only ever switched off).
std::variant<FieldValue, ValueRefusal> CheckFieldValue(const FieldInfo& f, std::string_view utf8);

// The letters a letter-set cell names (A-Z; blanks between them), as bits.
uint32_t LetterBits(std::string_view text);

// Whether two cells of a listing's column hold the same value: numbers compared as
// numbers (0.9 is 0.90), dates as dates (010124 is 2024-01-01), yes/no and coded
// words and letter sets by what they store, every other text exactly; a cell that
// does not read as its field's value is compared exactly. f: null for a column that
// is no field's value (Status, Fwd to, a read-only member).
bool SameFieldCell(const FieldInfo* f, std::string_view a, std::string_view b);

// Stores a checked value in a fresh copy of the record (and, for the name and the
// handle, its index entry, a deleted entry keeping its marker). A letter set
// changes only the letters whose state differs; field 10 is switched off; an
// empty macro is cleared.
void StoreFieldValue(const FieldInfo& f, const FieldValue& value, UserRecord& user,
                     IndexRecord& entry);
