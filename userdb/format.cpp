#include "userdb/format.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <span>

#include "platform/ascii.h"
#include "userdb/fields.h"
#include "userdb/record_changes.h"

namespace {

// A finite real as decimal digits: magnitude = digits x 10^(point - digits.size()).
// The digits carry no leading zeros; zero is the empty text.
struct Decimal {
  bool negative = false;
  std::string digits;
  int point = 0;  // how many digits stand before the decimal point
};

// The shortest digits that read back to the same single-precision value.
Decimal ShortestDecimal(float value) {
  std::array<char, 64> buf{};
  auto res =
      std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::scientific);
  std::string_view text(buf.data(), res.ptr - buf.data());
  Decimal d;
  if (!text.empty() && text[0] == '-') {
    d.negative = true;
    text.remove_prefix(1);
  }
  size_t e = text.find('e');
  for (char ch : text.substr(0, e))
    if (ch != '.') d.digits += ch;
  int exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
  d.point = exponent + 1;
  size_t end = d.digits.find_last_not_of('0');
  d.digits.erase(end == std::string::npos ? 0 : end + 1);
  return d;
}

// Adds one to a text of decimal digits.
std::string Increment(std::string digits) {
  for (size_t i = digits.size(); i-- > 0;) {
    if (digits[i] != '9') {
      ++digits[i];
      return digits;
    }
    digits[i] = '0';
  }
  return "1" + digits;
}

// The magnitude rounded to `keep` leading digit positions (which may lie past the
// given digits), halves away from zero; the result's digits fill exactly those
// positions, or one more after a carry. Empty when keep < 0 rounds to nothing.
std::string RoundDigits(const Decimal& d, int keep) {
  if (keep < 0) return "";
  std::string kept = d.digits.substr(0, std::min<size_t>(keep, d.digits.size()));
  kept.resize(keep, '0');
  bool up = keep < static_cast<int>(d.digits.size()) && d.digits[keep] >= '5';
  return up ? Increment(kept) : kept;
}

std::string StripLeadingZeros(const std::string& digits) {
  size_t first = digits.find_first_not_of('0');
  return first == std::string::npos ? "" : digits.substr(first);
}

// Mantissa and exponent, "1E+38" or "1.234568E+07", from `significant` digits.
std::string ExponentForm(const Decimal& d, int significant) {
  std::string digits = RoundDigits(d, significant);
  int point = d.point;
  if (static_cast<int>(digits.size()) > significant) {
    digits.pop_back();
    ++point;
  }
  size_t end = digits.find_last_not_of('0');
  digits.erase(end == std::string::npos ? 1 : end + 1);
  std::string out = d.negative ? "-" : "";
  out += digits[0];
  if (digits.size() > 1) out += "." + digits.substr(1);
  int exponent = point - 1;
  std::string exp_digits = std::to_string(std::abs(exponent));
  if (exp_digits.size() < 2) exp_digits = "0" + exp_digits;
  return out + "E" + (exponent < 0 ? "-" : "+") + exp_digits;
}

// The standard print form of a single-precision value, without its blanks.
std::string PrintForm(float value) {
  constexpr int kSinglePrecisionDigits = 7;
  return ExponentForm(ShortestDecimal(value), kSinglePrecisionDigits);
}

std::string NotFiniteText(float value) {
  if (std::isnan(value)) return "NaN";
  return value < 0 ? "-Inf" : "Inf";
}

std::string PadLeft(const std::string& text, size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string NulAsBlank(std::string text) {
  std::replace(text.begin(), text.end(), '\0', ' ');
  return text;
}

std::string YesNo(bool yes) {
  return yes ? "Yes" : "No ";
}

std::string CodeWord(int64_t value, std::initializer_list<std::string_view> words) {
  if (value < 0 || value >= static_cast<int64_t>(words.size())) return "";
  return std::string(*(words.begin() + value));
}

}  // namespace

std::string FormatMask(int64_t value, std::string_view mask) {
  size_t positions = std::count(mask.begin(), mask.end(), '#');
  std::string text = std::to_string(value);
  if (text.size() > positions) return "%" + text;
  return PadLeft(text, positions);
}

std::string FormatRealMask(float value, std::string_view mask) {
  if (!std::isfinite(value)) return "%" + NotFiniteText(value);
  constexpr int kDecimals = 2;
  constexpr size_t kMostWholeDigits = 7;
  std::string prefix = mask.starts_with('$') ? "$" : "";
  std::string_view before_point = mask.substr(0, mask.find('.'));
  size_t positions = std::count(before_point.begin(), before_point.end(), '#');

  Decimal d = ShortestDecimal(value);
  std::string scaled = StripLeadingZeros(RoundDigits(d, d.point + kDecimals));
  std::string sign = d.negative && !scaled.empty() ? "-" : "";
  scaled = PadLeft(scaled, kDecimals + 1);
  std::replace(scaled.begin(), scaled.end(), ' ', '0');
  std::string whole = StripLeadingZeros(scaled.substr(0, scaled.size() - kDecimals));
  std::string fraction = scaled.substr(scaled.size() - kDecimals);

  // The zero before the point shows only where the mask has room for it.
  std::string body = sign + whole;
  if (whole.empty() && body.size() < positions) body += "0";
  if (body.size() <= positions) return prefix + PadLeft(body, positions) + "." + fraction;
  if (whole.size() > kMostWholeDigits) return "%" + PrintForm(value);
  return "%" + prefix + body + "." + fraction;
}

std::string AccFlagLetters(int64_t accflags) {
  std::string out;
  for (int k = 0; k < 26; ++k) out += (accflags >> k & 1) ? static_cast<char>('A' + k) : ' ';
  return out;
}

std::string MaskedText(std::string_view text) {
  std::string out;
  for (char ch : text) out += (ch == ' ' || ch == '\0') ? ' ' : '*';
  return out;
}

std::string ShortestRealText(float value) {
  if (!std::isfinite(value)) return NotFiniteText(value);
  Decimal d = ShortestDecimal(value);
  if (d.digits.empty()) return "0";
  // Past these the fixed form grows long; the exponent form keeps every digit.
  constexpr int kMostFixedWholeDigits = 9, kMostLeadingZeros = 3;
  if (d.point > kMostFixedWholeDigits || d.point < -kMostLeadingZeros)
    return ExponentForm(d, static_cast<int>(d.digits.size()));
  std::string out = d.negative ? "-" : "";
  int n = static_cast<int>(d.digits.size());
  if (d.point <= 0) return out + "." + std::string(-d.point, '0') + d.digits;
  if (d.point >= n) return out + d.digits + std::string(d.point - n, '0');
  return out + d.digits.substr(0, d.point) + "." + d.digits.substr(d.point);
}

std::string ForwardingText(const UserRecord& rec, std::string_view netname) {
  if (GetInt(rec, um::fwd) == 0) return "<N/A>";
  std::string out;
  std::string name = GetText(rec, um::fwdtoname);
  std::string address = GetText(rec, um::fwdtoaddress);
  if (int64_t number = GetInt(rec, um::fwdtonumber); number != 0)
    out = FormatMask(number, "#####");
  else
    out = name[0] == '\0' ? "<N/A> " : Trim(name);
  out += " @ ";
  out += address[0] == '\0' ? " <N/A>" : Trim(address);
  out += GetInt(rec, um::fwdtonet) == 0 ? " <N/A>net" : " " + Trim(netname);
  return NulAsBlank(out);
}

std::string MacroShown(const UserRecord& rec, const Member& macro) {
  constexpr size_t kShown = 64;
  if (!MacroDefined(rec, macro)) return "<Not Defined>";
  return Trim(GetText(rec, macro)).substr(0, kShown);
}

bool MacroDot(uint8_t code) {
  return code != 3 && (code < 32 || code == 255);
}

std::string MacroText(const UserRecord& rec, const Member& macro) {
  std::string text = MacroShown(rec, macro);
  for (char& ch : text)
    if (MacroDot(static_cast<uint8_t>(ch))) ch = '.';
  return text;
}

std::optional<int> CodeOfWord(FieldKind kind, std::string_view word) {
  static constexpr std::string_view kVideo[] = {"AS", "AN", "EN", "RI"};
  static constexpr std::string_view kListings[] = {"D", "S", "E"};
  std::span<const std::string_view> starts;
  if (kind == FieldKind::kVideo) starts = kVideo;
  if (kind == FieldKind::kListings) starts = kListings;
  for (size_t code = 0; code < starts.size(); ++code)
    if (word.starts_with(starts[code])) return static_cast<int>(code);
  return std::nullopt;
}

std::string FieldValueText(const UserRecord& rec, int field) {
  const FieldInfo& f = Field(field);
  switch (f.kind) {
    case FieldKind::kText:
      if (field == kPasswordField) return MaskedText(GetText(rec, f.member));
      return NulAsBlank(GetText(rec, f.member));
    case FieldKind::kFlagLetters:
      return NulAsBlank(GetText(rec, f.member));
    case FieldKind::kInt:
    case FieldKind::kColor:
      return FormatMask(GetInt(rec, f.member), f.mask);
    case FieldKind::kReal:
      return FormatRealMask(GetReal(rec, f.member), f.mask);
    case FieldKind::kYesNo:
      return YesNo(GetInt(rec, f.member) != 0);
    case FieldKind::kYesNoReversed:
      return YesNo(GetInt(rec, f.member) == 0);
    case FieldKind::kVideo:
      return CodeWord(GetInt(rec, f.member), {"ASCII", "ANSI ", "Enhan", "RIP  "});
    case FieldKind::kListings:
      return CodeWord(GetInt(rec, f.member), {"Double", "Single", "Extend"});
    case FieldKind::kAccFlags:
      return AccFlagLetters(GetInt(rec, f.member));
    case FieldKind::kForwarding:
    case FieldKind::kMacro:
      return "";
  }
  return "";
}
