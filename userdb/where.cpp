#include "userdb/where.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/ascii.h"
#include "platform/cp437_value.h"
#include "platform/numeric.h"
#include "platform/safe_text.h"
#include "userdb/format.h"

namespace {

constexpr std::string_view kJoiner = " AND ";

WhereError Unreadable(std::string_view term) {
  return {"drav2: --where: cannot read the term: " + ShownUtf8(term)};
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

// A value in double quotes may hold blanks and the word and; nothing may follow it.
std::optional<std::string_view> ReadValue(std::string_view text) {
  if (!text.starts_with('"')) return text;
  if (text.size() < 2 || !text.ends_with('"')) return std::nullopt;
  return text.substr(1, text.size() - 2);
}

WhereTest TestFor(const FieldInfo& f) {
  switch (f.kind) {
    case FieldKind::kText:
      return IsDateField(f) ? WhereTest::kDate : WhereTest::kText;
    case FieldKind::kInt:
    case FieldKind::kReal:
    case FieldKind::kColor:
      return WhereTest::kNumber;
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

bool OpFits(WhereTest test, WhereOp op) {
  switch (test) {
    case WhereTest::kText:
      return true;
    case WhereTest::kNumber:
    case WhereTest::kDate:
      return op != WhereOp::kContains;
    default:
      return op == WhereOp::kEq || op == WhereOp::kNe;
  }
}

// The code whose word the record screen shows as `word` (upper-cased, trimmed).
std::optional<int> CodeShownAs(const FieldInfo& f, std::string_view word) {
  for (int code = 0; code < CodeCount(f.kind); ++code) {
    UserRecord probe;
    SetInt(probe.bytes, f.member, code);
    if (UpperAscii(Trim(FieldValueText(probe, f.number))) == word) return code;
  }
  return std::nullopt;
}

// Fills the term's value for its test; false when the value does not read.
bool ReadTypedValue(std::string_view value, WhereTerm& term) {
  switch (term.test) {
    case WhereTest::kNumber: {
      const NumberText n = ReadNumber(value);
      if (value.empty() || n.length != value.size() || !std::isfinite(n.value)) return false;
      term.number = term.field->kind == FieldKind::kReal ? RoundToReal32(n.value) : n.value;
      return true;
    }
    case WhereTest::kText: {
      const std::optional<std::string> cp437 = Cp437FromUtf8(value);
      if (!cp437) return false;
      term.text = UpperAscii(*cp437);
      return true;
    }
    case WhereTest::kDate: {
      const std::optional<DateKey> date = DateValue(value);
      if (!date) return false;
      term.date = *date;
      return true;
    }
    case WhereTest::kYesNo: {
      const std::string word = UpperAscii(value);
      if (word != "YES" && word != "NO") return false;
      term.code = word == "YES" ? 1 : 0;
      return true;
    }
    case WhereTest::kCode: {
      const std::optional<int> code = CodeShownAs(*term.field, UpperAscii(value));
      if (!code) return false;
      term.code = *code;
      return true;
    }
    default:
      return false;
  }
}

std::variant<WhereTerm, WhereError> ReadTerm(std::string_view raw) {
  const std::string term = Trim(raw);
  const std::string upper = UpperAscii(term);
  if (upper == "ACTIVE" || upper == "DELETED") {
    WhereTerm state;
    state.test = upper == "ACTIVE" ? WhereTest::kActive : WhereTest::kDeleted;
    return state;
  }

  std::string_view rest = term;
  const size_t digits = std::min(rest.find_first_not_of("0123456789"), rest.size());
  constexpr size_t kMostFieldDigits = 2;
  if (digits == 0 || digits > kMostFieldDigits) return Unreadable(term);
  const int number = std::stoi(std::string(rest.substr(0, digits)));
  rest = SkipBlanks(rest.substr(digits));
  // Asked before the rest is read: an unreadable term would echo the password.
  if (number == kPasswordField) {
    return WhereError{"drav2: --where cannot test field 6 (" +
                      std::string(BareLabel(Field(number).label)) + ")."};
  }
  const std::optional<WhereOp> op = ReadOp(rest);
  if (!op || number < 1 || number > kFieldCount) return Unreadable(term);

  WhereTerm out;
  out.op = *op;
  out.field = &Field(number);
  out.test = TestFor(*out.field);
  const std::optional<std::string_view> value = ReadValue(SkipBlanks(rest));
  if (!OpFits(out.test, out.op) || !value || !ReadTypedValue(*value, out)) return Unreadable(term);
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

// A text field as the terms compare it: NUL as blank, trimmed, a-z upper-cased.
std::string ComparedText(std::span<const uint8_t> user, const FieldInfo& f) {
  std::string text = f.kind == FieldKind::kAccFlags ? AccFlagLetters(GetInt(user, f.member))
                                                    : GetText(user, f.member);
  std::replace(text.begin(), text.end(), '\0', ' ');
  return UpperAscii(Trim(text));
}

double NumberOf(std::span<const uint8_t> user, const FieldInfo& f) {
  if (f.kind == FieldKind::kReal) return GetReal(user, f.member);
  return static_cast<double>(GetInt(user, f.member));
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
      return Compare(t.op, NumberOf(user, *t.field), t.number);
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
  Where where;
  for (std::string_view raw : SplitTerms(expression)) {
    std::variant<WhereTerm, WhereError> term = ReadTerm(raw);
    if (auto* error = std::get_if<WhereError>(&term)) return *error;
    where.terms.push_back(std::get<WhereTerm>(std::move(term)));
  }
  return where;
}
