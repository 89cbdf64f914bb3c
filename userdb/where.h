#pragma once
// A --where selection: terms joined by `or`, `and` and `not` (`not` binds
// tightest, then `and`, then `or`) and grouped by parentheses; a term is
// `active`, `deleted` or FIELD OP VALUE, FIELD a number (read as batch reads
// one), a label as the listing's header writes it, or Record or Status, the
// listing's first two columns. The text is read once into typed terms and the
// order they are joined in; matching a record compares numbers, upper-cased
// texts, dates and codes, never words or kinds.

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
  kActive,   // the index entry is not deleted; also Status=active
  kDeleted,  // it is; also Status=deleted
  kRecord,   // the record number
  kNumber,   // integers and colours
  kReal,     // reals, at the two decimals the record screen shows
  kText,     // NUL as blank, trimmed, upper-cased (the code page's letter pairs too)
  kDate,     // fields 19 and 47; a stored text that is no real date matches no ordering
  kYesNo,    // the Yes/No word the record screen shows
  kCode,     // video and listings, by their words as batch reads them
};

// A date term's value when it is a word: a date never set (all blanks or NULs),
// or one that is neither that nor a real date.
enum class DateWord { kNone, kBlank, kInvalid };

struct WhereTerm {
  WhereTest test = WhereTest::kActive;
  WhereOp op = WhereOp::kEq;
  const FieldInfo* field = nullptr;  // null for kActive, kDeleted and kRecord
  double number = 0;                 // kNumber, kReal, kRecord
  std::string text;                  // kText: CP437, upper-cased
  DateKey date = 0;                  // kDate, when word is kNone
  DateWord word = DateWord::kNone;   // kDate
  int code = 0;                      // kCode: the code; kYesNo: 1 for Yes, 0 for No
};

// One step of the selection in postfix order: a term's result, or an operator
// on the results before it.
struct WhereStep {
  enum class Kind { kTerm, kNot, kAnd, kOr };
  Kind kind = Kind::kTerm;
  int term = 0;  // kTerm: its place in Where::terms
};

// An empty selection matches every record.
struct Where {
  std::vector<WhereTerm> terms;  // in the order they were written
  std::vector<WhereStep> steps;  // the terms joined, in postfix order
  int depth = 0;                 // the most results the steps hold at once

  // A selection of the one term.
  static Where Of(WhereTerm term);
  // n: the record number; user: its 1048 bytes; deleted: its index entry's state.
  bool Matches(int n, std::span<const uint8_t> user, bool deleted) const;
};

// The message for a selection that cannot be read, "drav2: --where ...": it names
// the reason, and echoes a term only up to its operator, so no value (and never
// the password) is shown.
struct WhereError {
  std::string message;
};

std::variant<Where, WhereError> ReadWhere(std::string_view expression);
