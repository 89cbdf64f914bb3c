/*
 * Checks a listing cell's text against its field and stores the outcome in a user record.
 * CheckFieldValue converts UTF-8 to CP437 first, then branches on the field's kind and fills the
 * one FieldValue member that kind uses, or gives a ValueRefusal. StoreFieldValue branches on the
 * same kinds and reads that same member without checking again, so it must be handed a value
 * checked for the same field. SameFieldCell runs both cells through the check and compares what
 * would be stored.
 */
#include "userdb/field_values.h"

#include <cfloat>
#include <cmath>
#include <limits>
#include <optional>

#include "base/ascii.h"
#include "base/cp437_value.h"
#include "base/numeric.h"
#include "userdb/dates.h"
#include "userdb/format.h"
#include "userdb/record_changes.h"

namespace {

ValueRefusal Refused(std::string reason) {
  return {std::move(reason)};
}

// The value's CP437 bytes, or why it has none.
std::variant<std::string, ValueRefusal> CodePageText(std::string_view utf8) {
  Cp437Text text = ConvertToCp437(utf8);
  switch (text.fault) {
    case Cp437Fault::kNone:
      return std::move(text.bytes);
    case Cp437Fault::kBrokenUtf8:
      return Refused("not valid UTF-8.");
    case Cp437Fault::kControl:
      return Refused("holds a control character.");
    case Cp437Fault::kNoByte:
      break;
  }
  return Refused("holds a character that code page 437 does not have.");
}

// Counts bytes, which equals characters only after the conversion to CP437: in UTF-8 an accented
// letter would count as two.
std::optional<ValueRefusal> Fits(const FieldInfo& f, std::string_view cp437) {
  const size_t width = static_cast<size_t>(f.member.width);
  if (cp437.size() <= width) return std::nullopt;
  // Not even a new password's length shows.
  if (f.number == kPasswordField)
    return Refused("longer than the field's " + std::to_string(width) + " characters.");
  return Refused(std::to_string(cp437.size()) + " characters; the field holds " +
                 std::to_string(width) + ".");
}

// The whole text read as a finite number.
std::optional<double> Number(std::string_view text) {
  const NumberText n = ReadNumber(text);
  // A length short of the text means something follows the number, as in "12abc". Empty text needs
  // its own test, since a length of 0 would match its size.
  if (text.empty() || n.length != text.size() || !std::isfinite(n.value)) return std::nullopt;
  return n.value;
}

std::variant<FieldValue, ValueRefusal> CheckNumber(const FieldInfo& f, std::string_view text) {
  const std::optional<double> number = Number(text);
  if (!number) return Refused("not a number.");
  FieldValue value;
  value.number = *number;
  if (f.member.encoding == Encoding::kReal32) {
    // The value is still a double here: 1e39 is finite, yet more than a real32 can hold.
    if (std::fabs(*number) > FLT_MAX) return Refused("out of the field's range.");
    return value;
  }
  const IntRange range = RangeOf(f.member.encoding);
  // Tested before the range, so that 2.5 is refused instead of being rounded to a neighbour.
  if (*number != std::nearbyint(*number)) return Refused("not a whole number.");
  if (!RoundToRange(*number, range.lo, range.hi).ok())
    return Refused("out of the field's range (" + std::to_string(range.lo) + " to " +
                   std::to_string(range.hi) + ").");
  return value;
}

// Turns either accepted spelling into the stored MMDDYY: 2024-01-31 has the key 20240131, which
// splits into 01, 31 and 24 and gives "013124".
std::variant<FieldValue, ValueRefusal> CheckDate(std::string_view text) {
  FieldValue value;
  if (text.empty()) return value;  // a blank date: never set
  const std::optional<DateKey> date = DateValue(text);
  const int year = date ? *date / 10000 : 0;
  // The range spans exactly one hundred years, so the two year digits that are stored stand for
  // one year alone: 80 is 1980, 79 is 2079.
  if (!date || year < 1980 || year > 2079)
    return Refused("not a date (MMDDYY or YYYY-MM-DD, 1980 to 2079).");
  const int mm = *date / 100 % 100, dd = *date % 100, yy = year % 100;
  for (const int part : {mm, dd, yy}) {
    value.text += static_cast<char>('0' + part / 10);
    value.text += static_cast<char>('0' + part % 10);
  }
  return value;
}

std::variant<FieldValue, ValueRefusal> CheckCode(const FieldInfo& f, std::string_view text) {
  FieldValue value;
  // The words are matched in capitals, hence the upper-casing before the lookup.
  if (const std::optional<int> code = CodeOfTyped(f.kind, UpperAscii(text))) {
    value.code = *code;
    return value;
  }
  return Refused("not one of its words (" + CodeWordList(f.kind) + ").");
}

}  // namespace

// Text and real32 also get the byte's range, which means nothing for them; CheckNumber deals with
// real32 before it asks.
IntRange RangeOf(Encoding encoding) {
  switch (encoding) {
    case Encoding::kInt16:
      return {std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max()};
    case Encoding::kInt32:
      return {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()};
    case Encoding::kByte:
    case Encoding::kText:
    case Encoding::kReal32:
      break;
  }
  return {0, 255};
}

// Lower-case letters fail as well; nothing on the way here upper-cases a letter set.
bool LettersAtoZ(std::string_view text) {
  for (char ch : text)
    if (ch < 'A' || ch > 'Z') return false;
  return true;
}

// Skips whatever is not a capital letter, and a repeated letter sets the same bit again: "AC" and
// "CAC" both give 5, bits 0 and 2.
uint32_t LetterBits(std::string_view text) {
  uint32_t bits = 0;
  for (char ch : text)
    if (ch >= 'A' && ch <= 'Z') bits |= 1u << (ch - 'A');
  return bits;
}

std::variant<FieldValue, ValueRefusal> CheckFieldValue(const FieldInfo& f, std::string_view utf8) {
  std::variant<std::string, ValueRefusal> converted = CodePageText(utf8);
  if (auto* refusal = std::get_if<ValueRefusal>(&converted)) return *refusal;
  const std::string& text = std::get<std::string>(converted);
  FieldValue value;
  switch (f.kind) {
    case FieldKind::kText:
    case FieldKind::kMacro:
      // Dates go before the width check, because 2024-01-31 is longer than the six characters it
      // is stored as.
      if (IsDateField(f)) return CheckDate(text);
      if (std::optional<ValueRefusal> refusal = Fits(f, text)) return *refusal;
      value.text = f.number == kPasswordField ? UpperAscii(text) : text;
      return value;
    case FieldKind::kInt:
    case FieldKind::kReal:
    case FieldKind::kColor:
      return CheckNumber(f, text);
    case FieldKind::kYesNo:
    case FieldKind::kYesNoReversed:
    case FieldKind::kForwarding: {
      const std::optional<int> yes = YesNoOfWord(f.kind, UpperAscii(text));
      if (!yes) return Refused("not Yes or No.");
      if (f.kind == FieldKind::kForwarding && *yes == 1)
        return Refused("forwarding can only be switched off (No).");
      // YesNoOfWord answers 1 for Yes whatever the kind, so the reversed field is flipped here:
      // Yes is stored as 0, No as 1.
      value.code = f.kind == FieldKind::kYesNoReversed ? 1 - *yes : *yes;  // as stored
      return value;
    }
    case FieldKind::kVideo:
    case FieldKind::kListings:
      return CheckCode(f, text);
    case FieldKind::kFlagLetters:
    case FieldKind::kAccFlags: {
      std::string letters;
      for (char ch : text)
        if (ch != ' ') letters += ch;
      // A cell of blanks alone passes as an empty set, and storing it switches all 26 letters off.
      if (!LettersAtoZ(letters)) return Refused("letters A to Z only.");
      value.letters = LetterBits(letters);
      return value;
    }
  }
  return value;
}

bool SameFieldCell(const FieldInfo* f, std::string_view a, std::string_view b) {
  if (a == b) return true;
  if (!f) return false;
  const auto va = CheckFieldValue(*f, a), vb = CheckFieldValue(*f, b);
  const auto* x = std::get_if<FieldValue>(&va);
  const auto* y = std::get_if<FieldValue>(&vb);
  // The cells already differ as text, so if either one is refused there is no common value left to
  // compare.
  if (!x || !y) return false;
  switch (f->kind) {
    case FieldKind::kInt:
    case FieldKind::kReal:
    case FieldKind::kColor:
      return x->number == y->number;
    case FieldKind::kYesNo:
    case FieldKind::kYesNoReversed:
    case FieldKind::kForwarding:
    case FieldKind::kVideo:
    case FieldKind::kListings:
      return x->code == y->code;
    case FieldKind::kFlagLetters:
    case FieldKind::kAccFlags:
      return x->letters == y->letters;
    case FieldKind::kText:
      // The check made both dates MMDDYY; texts stay exact.
      return IsDateField(*f) && x->text == y->text;
    case FieldKind::kMacro:
      return false;
  }
  return false;
}

void StoreFieldValue(const FieldInfo& f, const FieldValue& value, UserRecord& user,
                     IndexRecord& entry) {
  switch (f.kind) {
    case FieldKind::kText:
      // Name and handle are kept in the index entry too, so both the record and the entry go to
      // the call; the other fields leave the entry alone.
      if (f.number == 1 || f.number == 3)
        return StoreNameOrHandle(user, entry, f.number, value.text, true);
      return StoreText(user, f.member, value.text);
    case FieldKind::kMacro:
      if (value.text.empty()) {
        (void)ClearMacro(user, f.member);
        return;
      }
      return StoreText(user, f.member, value.text);
    case FieldKind::kInt:
    case FieldKind::kReal:
    case FieldKind::kColor:
      return StoreNumber(user, f.member, value.number);
    case FieldKind::kYesNo:
    case FieldKind::kYesNoReversed:
    case FieldKind::kVideo:
    case FieldKind::kListings:
      // The code is already in its stored form; flipping the reversed kind here would undo the
      // check's own flip.
      return StoreNumber(user, f.member, value.code);
    case FieldKind::kForwarding:
      (void)SwitchForwardingOff(user);
      return;
    case FieldKind::kFlagLetters:
    case FieldKind::kAccFlags:
      // Walks all 26 letters, so those absent from the value are switched off too: with letters 5,
      // A and C go on and B goes off.
      for (int k = 0; k < 26; ++k) {
        const char letter = static_cast<char>('A' + k);
        const bool on = (value.letters >> k & 1) != 0;
        if (f.kind == FieldKind::kAccFlags) {
          SetAccFlag(user, letter, on);
        } else if (FlagLetterOn(user, letter) != on) {
          SetFlagLetter(user, letter, on);
        }
      }
      return;
  }
}
