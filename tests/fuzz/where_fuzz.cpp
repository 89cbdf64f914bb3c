// A --where selection from any text, over any record: the reader never fails
// but with its messages, a message never carries a control byte nor a value,
// "not (...)" selects exactly the records the selection does not, and for a term
// read with = the same term with != selects exactly the other records.
// Input: the expression, a NUL, then the record's bytes (zeros where it ends).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "base/safe_text.h"
#include "userdb/records.h"
#include "userdb/where.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

bool HoldsControlByte(std::string_view text) {
  for (char ch : text)
    if (static_cast<unsigned char>(ch) < 32 || ch == 127) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t nul = input.find('\0');
  const std::string_view expression = input.substr(0, nul);
  UserRecord user;
  if (nul != std::string_view::npos) {
    const std::string_view bytes = input.substr(nul + 1, kUserRecordSize);
    for (size_t i = 0; i < bytes.size(); ++i) user.bytes[i] = static_cast<uint8_t>(bytes[i]);
  }

  const std::variant<Where, WhereError> read = ReadWhere(expression);
  if (const auto* error = std::get_if<WhereError>(&read)) {
    Check(error->message.starts_with("drav2: --where"));
    Check(!HoldsControlByte(error->message));
    // A refusal echoes a term only up to its operator (as "X is not a field ..."):
    // what follows the last operator is a value, the password's among them, and
    // is never in the echo unless it stands before an operator too.
    constexpr std::string_view kHead = "drav2: --where: ";
    constexpr std::string_view kEchoForms[] = {" is not a field (1 to 56).",
                                               " is not a field number or label."};
    const size_t last = expression.find_last_of("!<>=~");
    for (std::string_view form : kEchoForms) {
      const std::string& message = error->message;
      if (last == std::string_view::npos || !message.ends_with(form)) continue;
      const std::string_view echoed = std::string_view(message).substr(
          kHead.size(), message.size() - kHead.size() - form.size());
      std::string_view value = expression.substr(last + 1);
      while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
      constexpr size_t kTellingLength = 8;
      if (value.size() >= kTellingLength && echoed.find(value) != std::string_view::npos)
        Check(EchoedText(expression.substr(0, last)).find(value) != std::string::npos);
    }
    return 0;
  }
  const Where& where = std::get<Where>(read);
  Check(!where.terms.empty());
  // "not (...)" reads too, and selects exactly the records the selection does not;
  // asked where the parentheses put around it can only group it.
  const bool plain = expression.find_first_of("()\"") == std::string_view::npos;
  const std::variant<Where, WhereError> negated =
      ReadWhere(plain ? "not (" + std::string(expression) + ")" : std::string());
  const Where* inverse = std::get_if<Where>(&negated);
  if (plain) Check(inverse != nullptr);
  for (bool deleted : {false, true}) {
    const bool all = where.Matches(7, user.bytes, deleted);
    if (inverse) Check(inverse->Matches(7, user.bytes, deleted) != all);
    for (const WhereTerm& term : where.terms) {
      if (term.op != WhereOp::kEq && term.op != WhereOp::kNe) continue;
      if (term.test == WhereTest::kActive || term.test == WhereTest::kDeleted) continue;
      const Where one = Where::Of(term);
      Where other = one;
      other.terms[0].op = term.op == WhereOp::kEq ? WhereOp::kNe : WhereOp::kEq;
      Check(one.Matches(7, user.bytes, deleted) != other.Matches(7, user.bytes, deleted));
    }
  }
  return 0;
}
