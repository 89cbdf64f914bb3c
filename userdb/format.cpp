/*
 * Turns stored members into the text that screens and listings show, and typed words back into
 * codes. FieldValueText picks the form by the field's kind: numbers go through the masks, coded
 * fields through ShownWord, and texts have their NULs blanked. The video and listings words sit in
 * two tables indexed by code, which serve both directions, so showing, reading and listing the
 * words cannot drift apart. A number too wide for its mask is shown in full behind a "%" instead
 * of being cut.
 */
#include "userdb/format.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "base/ascii.h"
#include "base/real_text.h"
#include "userdb/fields.h"
#include "userdb/record_changes.h"

namespace {

// Text already at or over the width comes back whole, not cut.
std::string PadLeft(const std::string& text, size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string NulAsBlank(std::string text) {
  std::replace(text.begin(), text.end(), '\0', ' ');
  return text;
}

std::string_view YesNo(bool yes) {
  return yes ? "Yes" : "No ";
}

// A coded field's words by code: as the record screen shows them, and the first
// letters a typed word must start with to stand for the code.
struct CodeWordInfo {
  // Some words carry trailing blanks to reach a common width, so they need trimming before they go
  // into a sentence.
  std::string_view shown;
  std::string_view typed;
};
// The position in the table is the stored code, so the order must not change. ASCII and ANSI share
// their first letter, which is why the typed forms here take two letters.
constexpr CodeWordInfo kVideoWords[] = {
    {"ASCII", "AS"}, {"ANSI ", "AN"}, {"Enhan", "EN"}, {"RIP  ", "RI"}};
constexpr CodeWordInfo kListingsWords[] = {{"Double", "D"}, {"Single", "S"}, {"Extend", "E"}};

// Kinds without words get an empty span, which gives CodeWord "", CodeCount 0 and CodeOfWord no
// match without a special case.
std::span<const CodeWordInfo> CodeWords(FieldKind kind) {
  switch (kind) {
    case FieldKind::kVideo:
      return kVideoWords;
    case FieldKind::kListings:
      return kListingsWords;
    case FieldKind::kText:
    case FieldKind::kInt:
    case FieldKind::kReal:
    case FieldKind::kYesNo:
    case FieldKind::kYesNoReversed:
    case FieldKind::kColor:
    case FieldKind::kForwarding:
    case FieldKind::kMacro:
    case FieldKind::kFlagLetters:
    case FieldKind::kAccFlags:
      return {};
  }
  return {};
}

}  // namespace

std::string_view CodeWord(FieldKind kind, int64_t value) {
  const std::span<const CodeWordInfo> words = CodeWords(kind);
  // The value comes from the record and may be any number, so it is checked before it indexes the
  // table.
  if (value < 0 || value >= static_cast<int64_t>(words.size())) return "";
  return words[value].shown;
}

// The minus sign takes up a position as well. With "###", 42 gives " 42", 1234 gives "%1234" and
// -123 gives "%-123".
std::string FormatMask(int64_t value, std::string_view mask) {
  size_t positions = std::count(mask.begin(), mask.end(), '#');
  std::string text = std::to_string(value);
  if (text.size() > positions) return "%" + text;
  return PadLeft(text, positions);
}

std::string FormatRealMask(float value, std::string_view mask) {
  // Infinity and NaN have no digits to round, so they leave before the rounding.
  if (!std::isfinite(value)) return "%" + NotFiniteText(value);
  constexpr size_t kMostWholeDigits = 7;
  std::string prefix = mask.starts_with('$') ? "$" : "";
  std::string_view before_point = mask.substr(0, mask.find('.'));
  // Only the marks before the point count, and the dollar sign is not one of them: "$####.##" has
  // four positions.
  size_t positions = std::count(before_point.begin(), before_point.end(), '#');

  const TwoPlaces rounded = RoundToTwoPlaces(value);
  const std::string& whole = rounded.whole;
  const std::string& fraction = rounded.fraction;
  std::string sign = rounded.negative ? "-" : "";

  // The zero before the point shows only where the mask has room for it.
  std::string body = sign + whole;
  // With "#.##", 0.5 becomes "0.50", but -0.5 becomes "-.50" because the sign has taken the one
  // position.
  if (whole.empty() && body.size() < positions) body += "0";
  if (body.size() <= positions) return prefix + PadLeft(body, positions) + "." + fraction;
  // Past seven whole digits the mask's form is dropped, dollar sign included. Below that, the
  // overflow keeps it: 12345.5 under "$####.##" gives "%$12345.50".
  if (whole.size() > kMostWholeDigits) return "%" + PrintForm(value);
  return "%" + prefix + body + "." + fraction;
}

// Each letter keeps its own column, with a blank where the bit is off: 5 gives "A C" and then
// blanks.
AccFlagCells AccFlagLetterCells(int64_t accflags) {
  AccFlagCells cells;
  for (size_t k = 0; k < cells.size(); ++k)
    cells[k] = (accflags >> k & 1) ? static_cast<char>('A' + k) : ' ';
  return cells;
}

std::string AccFlagLetters(int64_t accflags) {
  const AccFlagCells cells = AccFlagLetterCells(accflags);
  return std::string(cells.begin(), cells.end());
}

// Keeps the length and the gaps visible: "AB C" becomes "** *".
std::string MaskedText(std::string_view text) {
  std::string out;
  for (char ch : text) out += (ch == ' ' || ch == '\0') ? ' ' : '*';
  return out;
}

std::string ForwardingText(const UserRecord& rec, std::string_view netname) {
  if (GetInt(rec, um::fwd) == 0) return "<N/A>";
  std::string out;
  std::string name = GetText(rec, um::fwdtoname);
  std::string address = GetText(rec, um::fwdtoaddress);
  // A number other than 0 takes precedence; the name is looked at only when the number is 0.
  if (int64_t number = GetInt(rec, um::fwdtonumber); number != 0)
    out = FormatMask(number, "#####");
  else
    out = name[0] == '\0' ? "<N/A> " : Trim(name);
  out += " @ ";
  out += address[0] == '\0' ? " <N/A>" : Trim(address);
  out += GetInt(rec, um::fwdtonet) == 0 ? " <N/A>net" : " " + Trim(netname);
  // Runs on the finished text, so NULs left inside the name, the address or the net name are all
  // blanked in one pass.
  return NulAsBlank(out);
}

std::string MacroShown(const UserRecord& rec, const Member& macro) {
  constexpr size_t kShown = 64;
  if (!MacroDefined(rec, macro)) return "<Not Defined>";
  // Trimmed before it is cut, so leading blanks do not use up the 64 characters.
  return Trim(GetText(rec, macro)).substr(0, kShown);
}

// Code 3 is the one control code that is let through as it is.
bool MacroDot(uint8_t code) {
  return code != 3 && (code < 32 || code == 255);
}

std::string MacroText(const UserRecord& rec, const Member& macro) {
  std::string text = MacroShown(rec, macro);
  for (char& ch : text)
    if (MacroDot(static_cast<uint8_t>(ch))) ch = '.';
  return text;
}

int CodeCount(FieldKind kind) {
  return static_cast<int>(CodeWords(kind).size());
}

// Compares beginnings, so the word may be longer than the typed form: "ANSI" and "AN" both give 1.
// The word must be in capitals.
std::optional<int> CodeOfWord(FieldKind kind, std::string_view word) {
  const std::span<const CodeWordInfo> words = CodeWords(kind);
  for (size_t code = 0; code < words.size(); ++code)
    if (word.starts_with(words[code].typed)) return static_cast<int>(code);
  return std::nullopt;
}

std::optional<int> CodeOfTyped(FieldKind kind, std::string_view word) {
  switch (kind) {
    case FieldKind::kVideo:
      // Just a lone digit counts as a code; "12" goes on to the word lookup, which finds nothing.
      if (word.size() == 1 && word[0] >= '0' && word[0] <= '3') return word[0] - '0';
      return CodeOfWord(kind, word);
    case FieldKind::kYesNoReversed:
      // Gives the stored code, not the meaning: for this kind Yes is 0.
      if (word.starts_with('Y')) return 0;
      if (word.starts_with('N')) return 1;
      return std::nullopt;
    case FieldKind::kListings:
      return CodeOfWord(kind, word);
    case FieldKind::kText:
    case FieldKind::kInt:
    case FieldKind::kReal:
    case FieldKind::kYesNo:
    case FieldKind::kColor:
    case FieldKind::kForwarding:
    case FieldKind::kMacro:
    case FieldKind::kFlagLetters:
    case FieldKind::kAccFlags:
      return std::nullopt;
  }
  return std::nullopt;
}

// Gives 1 for Yes and 0 for No in meaning, not as stored, so the reversed kind's code is turned
// round: "Y" is stored as 0 and answers 1. The other kinds need the full word; "Y" alone is
// refused.
std::optional<int> YesNoOfWord(FieldKind kind, std::string_view word) {
  if (kind == FieldKind::kYesNoReversed) {
    const std::optional<int> stored = CodeOfTyped(kind, word);
    if (!stored) return std::nullopt;
    return *stored == 0 ? 1 : 0;
  }
  if (word == "YES") return 1;
  if (word == "NO") return 0;
  return std::nullopt;
}

// For video this gives "ASCII, ANSI, Enhan, RIP".
std::string CodeWordList(FieldKind kind) {
  std::string words;
  for (int code = 0; code < CodeCount(kind); ++code)
    words += (code > 0 ? ", " : "") + Trim(CodeWord(kind, code));
  return words;
}

std::string_view ShownWord(std::span<const uint8_t> rec, const FieldInfo& f) {
  switch (f.kind) {
    case FieldKind::kYesNo:
      return YesNo(GetInt(rec, f.member) != 0);
    case FieldKind::kYesNoReversed:
      return YesNo(GetInt(rec, f.member) == 0);
    case FieldKind::kVideo:
    case FieldKind::kListings:
      return CodeWord(f.kind, GetInt(rec, f.member));
    case FieldKind::kForwarding:
      return YesNo(GetInt(rec, um::fwd) != 0);
    case FieldKind::kText:
    case FieldKind::kInt:
    case FieldKind::kReal:
    case FieldKind::kColor:
    case FieldKind::kMacro:
    case FieldKind::kFlagLetters:
    case FieldKind::kAccFlags:
      return "";
  }
  return "";
}

// The field must be 1 to 56, as Field() does not check it. Forwarding comes out as Yes or No alone
// and a macro as empty text; ForwardingText and MacroText give their contents.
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
    case FieldKind::kYesNoReversed:
    case FieldKind::kVideo:
    case FieldKind::kListings:
    case FieldKind::kForwarding:
      return std::string(ShownWord(rec.bytes, f));
    case FieldKind::kAccFlags:
      return AccFlagLetters(GetInt(rec, f.member));
    case FieldKind::kMacro:
      return "";
  }
  return "";
}
