#include "userdb/where.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/ascii.h"
#include "platform/cp437_value.h"
#include "platform/glyphs.h"
#include "platform/numeric.h"
#include "platform/real_text.h"
#include "platform/safe_text.h"
#include "userdb/format.h"

namespace {

constexpr std::string_view kJoiner = " AND ";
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

// Splits at " and " in any case, except inside a double-quoted value.
std::vector<std::string_view> SplitTerms(std::string_view expression) {
  std::vector<std::string_view> terms;
  bool quoted = false;
  size_t start = 0;
  for (size_t i = 0; i < expression.size(); ++i) {
    if (expression[i] == '"') quoted = !quoted;
    if (quoted || UpperAscii(expression.substr(i, kJoiner.size())) != kJoiner) continue;
    terms.push_back(expression.substr(start, i - start));
    start = i + kJoiner.size();
    i = start - 1;
  }
  terms.push_back(expression.substr(start));
  return terms;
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
  if (ReadNumber(text).length > 0) {
    const WholeNumber n = ReadInt16(text);
    return n.ok() && n.value == kPasswordField;
  }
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
    const WholeNumber n = ReadInt16(text);
    if (n.ok() && n.value >= 1 && n.value <= kFieldCount) return &Field(static_cast<int>(n.value));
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

// The record screen's words for a coded field's codes, "ASCII, ANSI, Enhan, RIP".
std::string CodeWords(const FieldInfo& f) {
  std::string words;
  for (int code = 0; code < CodeCount(f.kind); ++code)
    words += (code > 0 ? ", " : "") + Trim(CodeWord(f.kind, code));
  return words;
}

// Yes or No, any case; Exempt also as batch reads it, by its first letter.
std::optional<int> YesNoValue(const FieldInfo& f, const std::string& word) {
  if (f.kind == FieldKind::kYesNoReversed) {
    const std::optional<int> stored = CodeOfTyped(f.kind, word);
    if (!stored) return std::nullopt;
    return *stored == 0 ? 1 : 0;
  }
  if (word == "YES") return 1;
  if (word == "NO") return 0;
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
      const std::optional<DateKey> date = DateValue(value);
      if (!date) return Refusal(of + " is not a date (MMDDYY or YYYY-MM-DD).");
      term.date = *date;
      return std::nullopt;
    }
    case WhereTest::kYesNo: {
      const std::optional<int> yes = YesNoValue(*term.field, UpperAscii(value));
      if (!yes) return Refusal(of + " is not Yes or No.");
      term.code = *yes;
      return std::nullopt;
    }
    case WhereTest::kCode: {
      const std::optional<int> code = CodeOfTyped(term.field->kind, UpperAscii(value));
      if (!code) return Refusal(of + " is not one of its words (" + CodeWords(*term.field) + ").");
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

bool TermHolds(const WhereTerm& t, std::span<const uint8_t> user, bool deleted) {
  switch (t.test) {
    case WhereTest::kActive:
      return !deleted;
    case WhereTest::kDeleted:
      return deleted;
    case WhereTest::kNumber:
      return Compare(t.op, static_cast<double>(GetInt(user, t.field->member)), t.number);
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
      const std::optional<DateKey> date = StoredDate(GetText(user, t.field->member));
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

bool Where::Matches(std::span<const uint8_t> user, bool deleted) const {
  return std::all_of(terms.begin(), terms.end(),
                     [&](const WhereTerm& t) { return TermHolds(t, user, deleted); });
}

std::variant<Where, WhereError> ReadWhere(std::string_view expression) {
  const std::string upper = UpperAscii(Trim(expression));
  if (upper.empty()) return Refusal("no term given; a term is such as 20<10.");
  if (upper == "AND" || upper.starts_with("AND ") || upper.ends_with(" AND"))
    return Refusal("a dangling and.");
  Where where;
  const std::vector<std::string_view> terms = SplitTerms(expression);
  for (size_t n = 0; n < terms.size(); ++n) {
    if (Trim(terms[n]).empty()) return Refusal("a dangling and.");
    std::variant<WhereTerm, WhereError> term = ReadTerm(terms[n], n + 1);
    if (auto* error = std::get_if<WhereError>(&term)) return *error;
    where.terms.push_back(std::get<WhereTerm>(std::move(term)));
  }
  return where;
}
