#pragma once
// A --where selection: terms joined by " and ", each `active`, `deleted` or
// FIELD OP VALUE, FIELD a number (read as batch reads one) or a label as the
// listing's header writes it. The text is read once into typed terms; matching
// a record compares numbers, upper-cased texts, dates and codes, never words or kinds.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "userdb/dates.h"
#include "userdb/fields.h"

enum class WhereOp { kEq, kNe, kLt, kLe, kGt, kGe, kContains };

// How a term reads its field, chosen from the field table when the term is read.
enum class WhereTest {
  kActive,   // the index entry is not deleted
  kDeleted,  // it is
  kNumber,   // integers and colours
  kReal,     // reals, at the two decimals the record screen shows
  kText,     // NUL as blank, trimmed, upper-cased (the code page's letter pairs too)
  kDate,     // fields 19 and 47; a stored text that is no real date matches only !=
  kYesNo,    // the Yes/No word the record screen shows
  kCode,     // video and listings, by their words as batch reads them
};

struct WhereTerm {
  WhereTest test = WhereTest::kActive;
  WhereOp op = WhereOp::kEq;
  const FieldInfo* field = nullptr;  // null for kActive and kDeleted
  double number = 0;                 // kNumber, kReal
  std::string text;                  // kText: CP437, upper-cased
  DateKey date = 0;                  // kDate
  int code = 0;                      // kCode: the code; kYesNo: 1 for Yes, 0 for No
};

// All terms must hold; an empty selection matches every record.
struct Where {
  std::vector<WhereTerm> terms;
  // user: the 1048 bytes of the record; deleted: its index entry's state.
  bool Matches(std::span<const uint8_t> user, bool deleted) const;
};

// The message for a selection that cannot be read, "drav2: --where ...": it names
// the reason, and echoes a term only up to its operator, so no value (and never
// the password) is shown.
struct WhereError {
  std::string message;
};

std::variant<Where, WhereError> ReadWhere(std::string_view expression);
