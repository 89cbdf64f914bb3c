#include "userdb/where.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "base/ascii.h"
#include "base/cp437_value.h"
#include "base/glyphs.h"
#include "base/numeric.h"
#include "base/real_text.h"
#include "base/safe_text.h"
#include "userdb/field_number.h"
#include "userdb/format.h"

namespace {

// Parentheses may nest this deep: a selection is written by hand, and the reader
// recurses once per level.
constexpr int kMostNesting = 100;
constexpr std::string_view kOperatorBytes = "!<>=~";
constexpr std::string_view kOperatorList = "=, !=, <, <=, >, >= or ~";

WhereError Refusal(std::string_view reason) {
  return {"drav2: --where: " + std::string(reason)};
}

// Asked before anything else of a term is read, so no message echoes the password.
WhereError PasswordRefusal() {
  return {"drav2: --where cannot test field 6 (" +
          std::string(BareLabel(Field(kPasswordField).label)) + ")."};
}

// "field 23 (Video)", as the messages name a field.
std::string Named(const FieldInfo& f) {
  return "field " + std::to_string(f.number) + " (" + std::string(BareLabel(f.label)) + ")";
}

std::string_view SkipBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  return text;
}

// Blanks, tabs and every other control byte off both ends: a field as it is read.
std::string_view Stripped(std::string_view text) {
  const auto outer = [](char ch) { return static_cast<unsigned char>(ch) <= ' ' || ch == 127; };
  while (!text.empty() && outer(text.front())) text.remove_prefix(1);
  while (!text.empty() && outer(text.back())) text.remove_suffix(1);
  return text;
}

// Where the term's operator begins: its first operator byte outside double quotes.
size_t OperatorAt(std::string_view term) {
  bool quoted = false;
  for (size_t i = 0; i < term.size(); ++i) {
    if (term[i] == '"') {
      quoted = !quoted;
    } else if (!quoted && kOperatorBytes.find(term[i]) != std::string_view::npos) {
      return i;
    }
  }
  return std::string_view::npos;
}

// The operator at the start of text, the two-character ones first.
std::optional<WhereOp> ReadOp(std::string_view& text) {
  static constexpr struct {
    std::string_view text;
    WhereOp op;
  } kOps[] = {{"!=", WhereOp::kNe},     {"<=", WhereOp::kLe}, {">=", WhereOp::kGe},
              {"<", WhereOp::kLt},      {">", WhereOp::kGt},  {"=", WhereOp::kEq},
              {"~", WhereOp::kContains}};
  for (const auto& candidate : kOps) {
    if (!text.starts_with(candidate.text)) continue;
    text.remove_prefix(candidate.text.size());
    return candidate.op;
  }
  return std::nullopt;
}

// Whether the field text names the password: a number that batch would read as 6
// (leading zeros, a sign, a fraction that rounds to it, anything after it), or
// the label in any case, quoted or not.
bool NamesPassword(std::string_view text) {
  if (ReadNumber(text).length > 0) return ReadFieldNumber(text) == kPasswordField;
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
    text = Stripped(text.substr(1, text.size() - 2));
  const FieldInfo* f = FieldByLabel(text);
  return f != nullptr && f->number == kPasswordField;
}

// The field a term names: its number, read as batch reads one, or its label as the
// listing's header writes it, in any case, in double quotes when it has blanks.
std::variant<const FieldInfo*, WhereError> ReadField(std::string_view text, std::string_view op) {
  if (text.empty()) return Refusal("no field before " + std::string(op) + ".");
  const NumberText number = ReadNumber(text);
  if (number.length == text.size()) {
    if (const std::optional<int> n = ReadFieldNumber(text)) return &Field(*n);
    return Refusal(EchoedText(text) + " is not a field (1 to 56).");
  }
  std::string_view label = text;
  if (label.size() >= 2 && label.front() == '"' && label.back() == '"')
    label = Stripped(label.substr(1, label.size() - 2));
  if (const FieldInfo* f = FieldByLabel(label)) return f;
  return Refusal(EchoedText(text) + " is not a field number or label.");
}

WhereTest TestFor(const FieldInfo& f) {
  switch (f.kind) {
    case FieldKind::kText:
      return IsDateField(f) ? WhereTest::kDate : WhereTest::kText;
    case FieldKind::kInt:
    case FieldKind::kColor:
      return WhereTest::kNumber;
    case FieldKind::kReal:
      return WhereTest::kReal;
    case FieldKind::kYesNo:
    case FieldKind::kYesNoReversed:
    case FieldKind::kForwarding:
      return WhereTest::kYesNo;
    case FieldKind::kVideo:
    case FieldKind::kListings:
      return WhereTest::kCode;
    case FieldKind::kMacro:
    case FieldKind::kFlagLetters:
    case FieldKind::kAccFlags:
      return WhereTest::kText;
  }
  return WhereTest::kText;
}

// Why the operator does not fit the field's test; nullopt when it does.
std::optional<WhereError> OpRefusal(const FieldInfo& f, WhereTest test, WhereOp op) {
  if (op == WhereOp::kContains && test != WhereTest::kText)
    return Refusal("~ tests text fields only; " + Named(f) + " is not one.");
  if ((test == WhereTest::kYesNo || test == WhereTest::kCode) && op != WhereOp::kEq &&
      op != WhereOp::kNe)
    return Refusal(Named(f) + " takes = and != only.");
  return std::nullopt;
}

// Fills the term's value for its test; the reason when the value does not read.
std::optional<WhereError> ReadTypedValue(std::string_view value, WhereTerm& term) {
  const std::string of = "the value of " + Named(*term.field);
  switch (term.test) {
    case WhereTest::kNumber:
    case WhereTest::kReal: {
      const NumberText n = ReadNumber(value);
      if (value.empty() || n.length != value.size() || !std::isfinite(n.value))
        return Refusal(of + " is not a number.");
      term.number = n.value;
      return std::nullopt;
    }
    case WhereTest::kText: {
      const std::optional<std::string> cp437 = Cp437FromUtf8(value);
      if (!cp437)
        return Refusal(of + " holds a control character or one that code page 437 lacks.");
      term.text = UpperCp437(*cp437);
      return std::nullopt;
    }
    case WhereTest::kDate: {
      const std::string word = UpperAscii(value);
      if (word == "BLANK" || word == "INVALID") {
        if (term.op != WhereOp::kEq && term.op != WhereOp::kNe)
          return Refusal(Named(*term.field) + " takes = and != only with " +
                         (word == "BLANK" ? "blank." : "invalid."));
        term.word = word == "BLANK" ? DateWord::kBlank : DateWord::kInvalid;
        return std::nullopt;
      }
      const std::optional<DateKey> date = DateValue(value);
      if (!date) return Refusal(of + " is not a date (MMDDYY, YYYY-MM-DD, blank or invalid).");
      term.date = *date;
      return std::nullopt;
    }
    case WhereTest::kYesNo: {
      const std::optional<int> yes = YesNoOfWord(term.field->kind, UpperAscii(value));
      if (!yes) return Refusal(of + " is not Yes or No.");
      term.code = *yes;
      return std::nullopt;
    }
    case WhereTest::kCode: {
      const std::optional<int> code = CodeOfTyped(term.field->kind, UpperAscii(value));
      if (!code)
        return Refusal(of + " is not one of its words (" + CodeWordList(term.field->kind) + ").");
      term.code = *code;
      return std::nullopt;
    }
    default:
      return Refusal(of + " cannot be read.");
  }
}

// The value after the operator: in double quotes it may hold blanks and the word and.
std::variant<std::string_view, WhereError> ReadValue(std::string_view text, const FieldInfo& f) {
  if (!text.starts_with('"')) {
    if (text.find('"') != std::string_view::npos)
      return Refusal("the value of " + Named(f) +
                     " holds a double quote; put the whole value in double quotes.");
    return text;
  }
  const size_t close = text.find('"', 1);
  if (close == std::string_view::npos)
    return Refusal("the double quote in the value of " + Named(f) + " is not closed.");
  if (close != text.size() - 1)
    return Refusal("the value of " + Named(f) + " goes on after its closing double quote.");
  return text.substr(1, close - 1);
}

// The listing's first two columns, Record and Status, named in any case, quoted or not.
enum class Column { kNone, kRecord, kStatus };
Column ColumnNamed(std::string_view text) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
    text = Stripped(text.substr(1, text.size() - 2));
  const std::string upper = UpperAscii(text);
  if (upper == "RECORD") return Column::kRecord;
  if (upper == "STATUS") return Column::kStatus;
  return Column::kNone;
}

// Record OP number, or Status = or != active or deleted.
std::variant<WhereTerm, WhereError> ReadColumnTerm(Column column, WhereOp op,
                                                   std::string_view rest) {
  const std::string_view name = column == Column::kRecord ? "Record" : "Status";
  WhereTerm out;
  out.op = op;
  if (op == WhereOp::kContains)
    return Refusal("~ tests text fields only; " + std::string(name) + " is not one.");
  std::string_view value = SkipBlanks(rest);
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
    value = value.substr(1, value.size() - 2);
  if (column == Column::kRecord) {
    const NumberText n = ReadNumber(value);
    if (value.empty() || n.length != value.size() || !std::isfinite(n.value))
      return Refusal("the value of Record is not a number.");
    out.test = WhereTest::kRecord;
    out.number = n.value;
    return out;
  }
  if (op != WhereOp::kEq && op != WhereOp::kNe) return Refusal("Status takes = and != only.");
  const std::string word = UpperAscii(value);
  if (word != "ACTIVE" && word != "DELETED")
    return Refusal("the value of Status is not active or deleted.");
  // Status!=active is Status=deleted: the two states are all there are.
  const bool active = (word == "ACTIVE") == (op == WhereOp::kEq);
  out.test = active ? WhereTest::kActive : WhereTest::kDeleted;
  out.op = WhereOp::kEq;
  return out;
}

// n: the term's place, counted from 1, for a term whose text is not echoed.
std::variant<WhereTerm, WhereError> ReadTerm(std::string_view raw, size_t n) {
  const std::string term = Trim(raw);
  const std::string upper = UpperAscii(term);
  if (upper == "ACTIVE" || upper == "DELETED") {
    WhereTerm state;
    state.test = upper == "ACTIVE" ? WhereTest::kActive : WhereTest::kDeleted;
    return state;
  }

  const size_t op_at = OperatorAt(term);
  const std::string_view field_text = Stripped(std::string_view(term).substr(0, op_at));
  if (NamesPassword(field_text)) return PasswordRefusal();
  if (op_at == std::string::npos) {
    return Refusal("term " + std::to_string(n) + " has no operator (" + std::string(kOperatorList) +
                   ").");
  }
  std::string_view rest = std::string_view(term).substr(op_at);
  const std::optional<WhereOp> op = ReadOp(rest);
  const std::string_view op_text =
      std::string_view(term).substr(op_at, term.size() - op_at - rest.size());
  if (!op) {
    return Refusal(std::string(1, term[op_at]) + " is not an operator (" +
                   std::string(kOperatorList) + ").");
  }
  if (const Column column = ColumnNamed(field_text); column != Column::kNone)
    return ReadColumnTerm(column, *op, rest);
  std::variant<const FieldInfo*, WhereError> field = ReadField(field_text, op_text);
  if (auto* error = std::get_if<WhereError>(&field)) return *error;

  WhereTerm out;
  out.op = *op;
  out.field = std::get<const FieldInfo*>(field);
  out.test = TestFor(*out.field);
  if (std::optional<WhereError> error = OpRefusal(*out.field, out.test, out.op)) return *error;
  std::variant<std::string_view, WhereError> value = ReadValue(SkipBlanks(rest), *out.field);
  if (auto* error = std::get_if<WhereError>(&value)) return *error;
  if (std::optional<WhereError> error = ReadTypedValue(std::get<std::string_view>(value), out))
    return *error;
  return out;
}

template <typename T>
bool Compare(WhereOp op, const T& a, const T& b) {
  switch (op) {
    case WhereOp::kEq:
      return a == b;
    case WhereOp::kNe:
      return a != b;
    case WhereOp::kLt:
      return a < b;
    case WhereOp::kLe:
      return a <= b;
    case WhereOp::kGt:
      return a > b;
    case WhereOp::kGe:
      return a >= b;
    case WhereOp::kContains:
      return false;
  }
  return false;
}

// A text field as the terms compare it: NUL as blank, trimmed, upper-cased.
std::string ComparedText(std::span<const uint8_t> user, const FieldInfo& f) {
  std::string text = f.kind == FieldKind::kAccFlags ? AccFlagLetters(GetInt(user, f.member))
                                                    : GetText(user, f.member);
  std::replace(text.begin(), text.end(), '\0', ' ');
  return UpperCp437(Trim(text));
}

// A real as the record screen shows it, with two decimals; nullopt when it is not
// finite, and then it matches only !=.
std::optional<double> ShownReal(std::span<const uint8_t> user, const FieldInfo& f) {
  const float value = GetReal(user, f.member);
  if (!std::isfinite(value)) return std::nullopt;
  return ReadNumber(TwoDecimals(value)).value;
}

bool ShowsYes(std::span<const uint8_t> user, const FieldInfo& f) {
  const int64_t value = GetInt(user, f.member);
  return f.kind == FieldKind::kYesNoReversed ? value == 0 : value != 0;
}

// A stored date as the words name it.
bool IsDateWord(DateWord word, std::string_view stored) {
  const bool blank = IsUnsetDate(stored);
  return word == DateWord::kBlank ? blank : !blank && !StoredDate(stored);
}

bool TermHolds(const WhereTerm& t, int n, std::span<const uint8_t> user, bool deleted) {
  switch (t.test) {
    case WhereTest::kActive:
      return !deleted;
    case WhereTest::kDeleted:
      return deleted;
    case WhereTest::kRecord:
      return Compare(t.op, static_cast<double>(n), t.number);
    case WhereTest::kNumber:
      return Compare(t.op, NumberOf(user, t.field->member), t.number);
    case WhereTest::kReal: {
      const std::optional<double> shown = ShownReal(user, *t.field);
      if (!shown) return t.op == WhereOp::kNe;
      return Compare(t.op, *shown, t.number);
    }
    case WhereTest::kText: {
      const std::string text = ComparedText(user, *t.field);
      if (t.op == WhereOp::kContains) return text.find(t.text) != std::string::npos;
      return Compare(t.op, text, t.text);
    }
    case WhereTest::kDate: {
      const std::string stored = GetText(user, t.field->member);
      if (t.word != DateWord::kNone) return IsDateWord(t.word, stored) == (t.op == WhereOp::kEq);
      const std::optional<DateKey> date = StoredDate(stored);
      if (!date) return t.op == WhereOp::kNe;
      return Compare(t.op, *date, t.date);
    }
    case WhereTest::kYesNo:
      return Compare(t.op, ShowsYes(user, *t.field) ? 1 : 0, t.code);
    case WhereTest::kCode:
      return Compare(t.op, GetInt(user, t.field->member), static_cast<int64_t>(t.code));
  }
  return false;
}

}  // namespace

Where Where::Of(WhereTerm term) {
  Where where;
  where.terms.push_back(std::move(term));
  where.steps.push_back({WhereStep::Kind::kTerm, 0});
  where.depth = 1;
  return where;
}

bool Where::Matches(int n, std::span<const uint8_t> user, bool deleted) const {
  if (steps.empty()) return true;
  constexpr int kInPlace = 32;
  bool in_place[kInPlace];
  std::vector<char> more;
  if (depth > kInPlace) more.resize(static_cast<size_t>(depth));
  bool* results = depth > kInPlace ? reinterpret_cast<bool*>(more.data()) : in_place;
  int top = 0;
  for (const WhereStep& step : steps) {
    switch (step.kind) {
      case WhereStep::Kind::kTerm:
        results[top++] = TermHolds(terms[static_cast<size_t>(step.term)], n, user, deleted);
        break;
      case WhereStep::Kind::kNot:
        results[top - 1] = !results[top - 1];
        break;
      case WhereStep::Kind::kAnd:
        --top;
        results[top - 1] = results[top - 1] && results[top];
        break;
      case WhereStep::Kind::kOr:
        --top;
        results[top - 1] = results[top - 1] || results[top];
        break;
    }
  }
  return results[0];
}

namespace {

// The pieces of a selection: the words and, or and not (any case, standing
// alone), parentheses, and the terms between them.
struct Token {
  enum class Kind { kTerm, kAnd, kOr, kNot, kOpen, kClose };
  Kind kind;
  std::string_view text;  // kTerm
};

// Whether the word (upper case) stands at i: followed by a blank, a parenthesis or the end.
bool WordAt(std::string_view text, size_t i, std::string_view word) {
  if (i + word.size() > text.size() || UpperAscii(text.substr(i, word.size())) != word)
    return false;
  const size_t end = i + word.size();
  return end == text.size() || text[end] == ' ' || text[end] == '(' || text[end] == ')';
}

// A term runs to a closing parenthesis or a blank before and or or, outside
// double quotes, or to the end: so a label with blanks ("Last On") and a value
// in double quotes stay whole, and not inside a term is part of it.
std::vector<Token> Tokens(std::string_view text) {
  std::vector<Token> tokens;
  for (size_t i = 0; i < text.size();) {
    if (text[i] == ' ') {
      ++i;
    } else if (text[i] == '(' || text[i] == ')') {
      tokens.push_back({text[i] == '(' ? Token::Kind::kOpen : Token::Kind::kClose, {}});
      ++i;
    } else if (WordAt(text, i, "AND") || WordAt(text, i, "NOT")) {
      tokens.push_back({WordAt(text, i, "AND") ? Token::Kind::kAnd : Token::Kind::kNot, {}});
      i += 3;
    } else if (WordAt(text, i, "OR")) {
      tokens.push_back({Token::Kind::kOr, {}});
      i += 2;
    } else {
      const size_t start = i;
      bool quoted = false;
      for (; i < text.size(); ++i) {
        if (text[i] == '"') quoted = !quoted;
        if (quoted) continue;
        if (text[i] == ')') break;
        if (text[i] == ' ' && (WordAt(text, i + 1, "AND") || WordAt(text, i + 1, "OR"))) break;
      }
      tokens.push_back({Token::Kind::kTerm, text.substr(start, i - start)});
    }
  }
  return tokens;
}

// Reads the tokens by precedence into the selection's terms and postfix steps;
// each term is read as it is met, so a refusal of a term on field 6 comes before
// anything after it could be echoed.
class Parser {
 public:
  explicit Parser(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}

  std::variant<Where, WhereError> Read() {
    if (tokens_.empty()) return Refusal("no term given; a term is such as 20<10.");
    if (std::optional<WhereError> error = ReadOr()) return *error;
    if (at_ < tokens_.size()) {
      if (Peek() == Token::Kind::kClose) return Refusal("a ) has no ( before it.");
      return Refusal("term " + std::to_string(where_.terms.size() + 1) +
                     " follows the one before it without and or or.");
    }
    return std::move(where_);
  }

 private:
  using Kind = Token::Kind;

  std::optional<Kind> Peek() const {
    if (at_ >= tokens_.size()) return std::nullopt;
    return tokens_[at_].kind;
  }

  void Emit(WhereStep::Kind kind, int term = 0) {
    where_.steps.push_back({kind, term});
    if (kind == WhereStep::Kind::kTerm) where_.depth = std::max(where_.depth, ++held_);
    if (kind == WhereStep::Kind::kAnd || kind == WhereStep::Kind::kOr) --held_;
  }

  // What a joiner needs on its right; "a dangling and." when nothing that starts one follows.
  std::optional<WhereError> Dangling(std::string_view word) const {
    const std::optional<Kind> next = Peek();
    if (!next || *next == Kind::kClose || *next == Kind::kAnd || *next == Kind::kOr)
      return Refusal("a dangling " + std::string(word) + ".");
    return std::nullopt;
  }

  std::optional<WhereError> ReadOr() {
    if (std::optional<WhereError> error = ReadAnd()) return error;
    while (Peek() == Kind::kOr) {
      ++at_;
      if (std::optional<WhereError> error = Dangling("or")) return error;
      if (std::optional<WhereError> error = ReadAnd()) return error;
      Emit(WhereStep::Kind::kOr);
    }
    return std::nullopt;
  }

  std::optional<WhereError> ReadAnd() {
    if (std::optional<WhereError> error = ReadNot()) return error;
    while (Peek() == Kind::kAnd) {
      ++at_;
      if (std::optional<WhereError> error = Dangling("and")) return error;
      if (std::optional<WhereError> error = ReadNot()) return error;
      Emit(WhereStep::Kind::kAnd);
    }
    return std::nullopt;
  }

  // Any number of nots in a row, read without recursion: two undo each other.
  std::optional<WhereError> ReadNot() {
    bool negate = false, any = false;
    for (; Peek() == Kind::kNot; ++at_) negate = !negate, any = true;
    if (any) {
      const std::optional<Kind> next = Peek();
      if (!next || *next == Kind::kClose || *next == Kind::kAnd || *next == Kind::kOr)
        return Refusal("a dangling not.");
    }
    if (std::optional<WhereError> error = ReadPrimary()) return error;
    if (negate) Emit(WhereStep::Kind::kNot);
    return std::nullopt;
  }

  std::optional<WhereError> ReadPrimary() {
    const std::optional<Kind> next = Peek();
    // Nothing left: only a ( just read can want more, as the joiners see to theirs.
    if (!next) return Refusal("a ( is not closed.");
    if (*next == Kind::kAnd) return Refusal("a dangling and.");
    if (*next == Kind::kOr) return Refusal("a dangling or.");
    if (*next == Kind::kNot) return Refusal("a dangling not.");
    if (*next == Kind::kClose) return Refusal("a ) has no ( before it.");
    ++at_;
    if (*next == Kind::kOpen) {
      if (++nesting_ > kMostNesting)
        return Refusal("parentheses nest more than " + std::to_string(kMostNesting) + " deep.");
      if (Peek() == Kind::kClose) return Refusal("the parentheses ( ) hold no term.");
      if (std::optional<WhereError> error = ReadOr()) return error;
      if (Peek() != Kind::kClose) return Refusal("a ( is not closed.");
      ++at_;
      --nesting_;
      return std::nullopt;
    }
    const size_t n = where_.terms.size() + 1;
    std::variant<WhereTerm, WhereError> term = ReadTerm(tokens_[at_ - 1].text, n);
    if (auto* error = std::get_if<WhereError>(&term)) return *error;
    where_.terms.push_back(std::get<WhereTerm>(std::move(term)));
    Emit(WhereStep::Kind::kTerm, static_cast<int>(n - 1));
    return std::nullopt;
  }

  std::vector<Token> tokens_;
  size_t at_ = 0;
  int nesting_ = 0;
  int held_ = 0;
  Where where_;
};

}  // namespace

std::variant<Where, WhereError> ReadWhere(std::string_view expression) {
  return Parser(Tokens(expression)).Read();
}
