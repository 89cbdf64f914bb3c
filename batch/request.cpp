/*
 * Reads a batch command line into a BatchRequest and decides whether it may run. ReadBatchRequest
 * only splits and converts, and marks bad tokens with values that the later tests refuse.
 * ValidateRequest then applies the five codes, and CheckValues tests the values and fills in
 * ActionValues. CheckValues must come after validation, because it looks up the field and GroupOf
 * needs a field number in range. Refusals are built as coloured message parts, with values passed
 * through Shown so that a password stays masked.
 */
#include "batch/request.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <utility>

#include "base/ascii.h"
#include "base/cp437_value.h"
#include "base/numeric.h"
#include "base/safe_text.h"
#include "batch/tokenizer.h"
#include "userdb/field_number.h"
#include "userdb/field_values.h"
#include "userdb/fields.h"
#include "userdb/format.h"
#include "userdb/records.h"

namespace {

constexpr int kRefusal = 12;
constexpr int kOffending = 14;

// The standard print form: a blank or a minus, the digits, a blank. A number
// that no 64-bit integer holds, or no finite number, shows as typed, made safe.
std::string PrintedNumber(std::string_view token) {
  const WholeNumber n = RoundToRange(ReadNumber(token).value, std::numeric_limits<int64_t>::min(),
                                     std::numeric_limits<int64_t>::max());
  if (!n.ok()) return ShownForm(token);
  const std::string digits = std::to_string(n.value);
  // to_string supplies the minus itself, so only the other numbers get a leading blank: 12 becomes
  // " 12 " and -3 becomes "-3 ".
  return (n.value < 0 ? "" : " ") + digits + " ";
}

// A 16-bit number, or one just outside the range, which the range test refuses.
int ReadRequestNumber(std::string_view token) {
  const WholeNumber n = ReadInt16(token);
  if (n.ok()) return static_cast<int>(n.value);
  // Gives -32769 for a number that is too low and 32768 for any other that does not fit. The first
  // is below record 1, and the second is above any count up to 32767.
  return n.fit == Fit::kTooLow ? INT16_MIN - 1 : INT16_MAX + 1;
}

bool HoldsLineEnd(std::string_view token) {
  return token.find_first_of("\r\n") != std::string_view::npos;
}

// An action with the values it takes, in the order value 1, value 2. A value marked false is not
// optional: the value checks refuse the request if it is given.
struct Accepted {
  BatchAction action;
  ActionNeeds needs;
};

// Looks up the actions a group accepts. The tables are static, so the returned span stays valid
// after the call. An action missing from its group's table is refused with kActionNotForField.
std::span<const Accepted> AcceptedBy(FieldGroup group) {
  static constexpr Accepted kTextAccepts[] = {{BatchAction::kEqual, {true, false}},
                                              {BatchAction::kClear, {false, false}}};
  static constexpr Accepted kSwitchAccepts[] = {{BatchAction::kTrue, {false, false}},
                                                {BatchAction::kFalse, {false, false}}};
  static constexpr Accepted kDateAccepts[] = {{BatchAction::kDate, {true, false}}};
  static constexpr Accepted kNumberAccepts[] = {{BatchAction::kPlus, {true, false}},
                                                {BatchAction::kMinus, {true, false}},
                                                {BatchAction::kEqual, {true, false}},
                                                {BatchAction::kClear, {false, false}}};
  static constexpr Accepted kCodedAccepts[] = {{BatchAction::kEqual, {true, false}}};
  static constexpr Accepted kLettersAccepts[] = {{BatchAction::kFlag, {true, true}}};
  static constexpr Accepted kColorAccepts[] = {{BatchAction::kColor, {true, false}}};
  switch (group) {
    case FieldGroup::kText:
      return kTextAccepts;
    case FieldGroup::kSwitch:
      return kSwitchAccepts;
    case FieldGroup::kDate:
      return kDateAccepts;
    case FieldGroup::kNumber:
      return kNumberAccepts;
    case FieldGroup::kCoded:
      return kCodedAccepts;
    case FieldGroup::kLetters:
      return kLettersAccepts;
    case FieldGroup::kColor:
      return kColorAccepts;
  }
  return {};
}

Message Refused(std::string_view text, std::string_view offending) {
  return {{kRefusal, std::string(text)}, {kOffending, std::string(offending)}};
}

// A value as a message may show it.
std::string Shown(const BatchRequest& req, std::string_view value) {
  return req.password ? std::string(kPasswordMask) : ShownForm(value);
}

// Actions whose value 1 is a number, which value 2 may continue after a single full stop.
bool TakesNumber(const BatchRequest& req) {
  const FieldGroup group = GroupOf(req.field);
  // Colour needs no test of the action, since the one action its group accepts takes a number.
  return (group == FieldGroup::kNumber && req.verb != BatchAction::kClear) ||
         group == FieldGroup::kColor;
}

// The full stop separates tokens, so 2.5 arrives as value 1 "2" and value 2 "5" with "." between
// them. Only that exact run joins them again; "2 .5" and "2..5" have longer runs and stay apart.
bool JoinedNumber(const BatchRequest& req) {
  return TakesNumber(req) && !req.value2.empty() && req.run_before_value2 == ".";
}

// The whole text read as a finite number, or nullopt.
std::optional<double> WholeNumberText(std::string_view text) {
  const NumberText n = ReadNumber(text);
  // The length must cover the whole text, so a number with something after it is refused. Empty
  // text needs its own test, because a length of 0 would match its size.
  if (text.empty() || n.length != text.size() || !std::isfinite(n.value)) return std::nullopt;
  return n.value;
}

// Value 1 turned into what the action stores; a refusal when it cannot be used.
std::optional<Message> ReadValue1(const BatchRequest& req, ActionValues* values) {
  const Message invalid = Refused("Invalid Value1: ", Shown(req, req.value1));
  const std::optional<std::string> cp437 = Cp437FromUtf8(req.value1);
  // Comes before the split by group, so a value that has no CP437 form is refused for numbers and
  // colours as well as for text.
  if (!cp437) return invalid;
  if (TakesNumber(req)) {
    // '.5' would otherwise read as 5.
    if (req.run_before_value1.find('.') != std::string::npos) {
      // The full stop was taken as a delimiter, so it is put back for the message to show ".5" and
      // not "5".
      return Refused("Invalid Value1: ", Shown(req, "." + req.value1));
    }
    // For 2.5 this rebuilds "2.5" from the two tokens. The joined text is then tested as a whole,
    // so a bad value 2 is also refused here, under the name Value1.
    const std::string text = JoinedNumber(req) ? req.value1 + "." + req.value2 : req.value1;
    const std::optional<double> number = WholeNumberText(text);
    if (!number) return Refused("Invalid Value1: ", Shown(req, text));
    const IntRange range = RangeOf(Field(req.field).member.encoding);
    // Only a colour is held to its field's range here, and by its rounded value. What is stored
    // below is the number as read, not rounded.
    if (GroupOf(req.field) == FieldGroup::kColor &&
        !RoundToRange(*number, range.lo, range.hi).ok()) {
      return Refused("Invalid Value1: ", Shown(req, text));
    }
    values->number = *number;
    return std::nullopt;
  }
  switch (GroupOf(req.field)) {
    case FieldGroup::kDate:
      // Counts CP437 bytes, not UTF-8 bytes, so a character that took two bytes on the command
      // line counts once.
      if (cp437->size() != 6) return invalid;
      values->text = *cp437;
      return std::nullopt;
    case FieldGroup::kCoded:
      // The field's kind decides which typed values have a code; text without one is refused, so
      // values->code is set only from a known value.
      if (const std::optional<int> code = CodeOfTyped(Field(req.field).kind, *cp437)) {
        values->code = *code;
        return std::nullopt;
      }
      return invalid;
    case FieldGroup::kLetters:
      if (cp437->empty() || !LettersAtoZ(*cp437)) return invalid;
      values->letters = *cp437;
      return std::nullopt;
    default:
      // Only the password is turned to upper case; other text keeps the case it was typed in.
      // Empty text does not get this far, since CheckValue1 refuses it as missing.
      values->text = req.field == kPasswordField ? UpperAscii(*cp437) : *cp437;
      return std::nullopt;
  }
}

std::optional<Message> CheckValue1(const BatchRequest& req, ActionNeeds needs,
                                   ActionValues* values) {
  if (needs.value1 && req.value1.empty()) {
    return Refused("Missing Value1 for ", req.action);
  }
  // A value given to an action that takes none is refused, not ignored: CLE followed by a value
  // reports that value as not used.
  if (!needs.value1) {
    if (req.value1.empty()) return std::nullopt;
    return Refused("Value not used: ", Shown(req, req.value1));
  }
  return ReadValue1(req, values);
}

std::optional<Message> CheckValue2(const BatchRequest& req, ActionNeeds needs,
                                   ActionValues* values) {
  if (needs.value2 && req.value2.empty()) {
    return Refused("Missing Value2 for ", req.action);
  }
  // In a joined number, value 2 is the fraction that ReadValue1 has already used. Without this
  // test the 5 of 2.5 would be refused as a value not used.
  if (req.value2.empty() || JoinedNumber(req)) return std::nullopt;
  if (!needs.value2) {
    // A full stop that does not join value 2 to value 1 ('2 .5', '2..5') hides a number.
    if (TakesNumber(req) && req.run_before_value2.find('.') != std::string::npos) {
      return Refused("Invalid Value2: ", Shown(req, req.value2));
    }
    return Refused("Value not used: ", Shown(req, req.value2));
  }
  // Compared exactly, with no change of case here, so "on" is not taken for "ON".
  if (req.value2 != "ON" && req.value2 != "OFF") {
    return Refused("Invalid Value2: ", Shown(req, req.value2));
  }
  values->on = req.value2 == "ON";
  return std::nullopt;
}

}  // namespace

FieldGroup GroupOf(int field) {
  const FieldInfo& info = Field(field);
  switch (info.kind) {
    case FieldKind::kText:
      // Dates are stored as text fields, so the kind alone does not tell them apart. Without this
      // test a date field would accept EQU and CLE in place of DAT.
      return IsDateField(info) ? FieldGroup::kDate : FieldGroup::kText;
    case FieldKind::kMacro:
      return FieldGroup::kText;
    case FieldKind::kInt:
    case FieldKind::kReal:
      return FieldGroup::kNumber;
    case FieldKind::kYesNo:
    case FieldKind::kForwarding:
      return FieldGroup::kSwitch;
    // A reversed yes/no field is not a switch for batch: it takes EQU with a typed value, while
    // TRU and FAL are refused.
    case FieldKind::kYesNoReversed:
    case FieldKind::kVideo:
    case FieldKind::kListings:
      return FieldGroup::kCoded;
    case FieldKind::kColor:
      return FieldGroup::kColor;
    case FieldKind::kFlagLetters:
    case FieldKind::kAccFlags:
      return FieldGroup::kLetters;
  }
  return FieldGroup::kText;
}

BatchRequest ReadBatchRequest(std::string_view commandline) {
  std::array<std::string, 5> tokens;
  TokenLayout layout;
  SplitTokens(commandline, kBatchDelimiters, tokens, &layout);

  BatchRequest req;
  // ALL is matched in any case and leaves req.user at 0, which validation then skips.
  if (UpperAscii(Trim(tokens[0])) == "ALL") {
    req.allusers = true;
  } else {
    req.user = ReadRequestNumber(tokens[0]);
  }
  req.target_only = tokens[1].empty();
  req.user_printed = PrintedNumber(tokens[0]);
  // A token that names no field becomes 0, which the range test refuses because fields start at 1.
  req.field = ReadFieldNumber(tokens[1]).value_or(0);
  req.field_printed = PrintedNumber(tokens[1]);
  // Only three letters count, so "equal", "EQU" and "equation" all become "EQU" and read as
  // kEqual.
  req.action = UpperAscii(Trim(tokens[2])).substr(0, 3);
  req.verb = ReadAction(req.action);
  // The log's line ends at a CR or LF, so a request that holds one is refused by
  // the token that holds it, never run as a shorter one.
  if (HoldsLineEnd(tokens[0])) {
    req.user = INT16_MAX + 1;
    req.user_printed = ShownForm(tokens[0]);
  }
  if (HoldsLineEnd(tokens[1])) {
    // Overrides a number that was read from the token, so that validation stops at the field. The
    // message then shows the token itself, made safe, in place of a number.
    req.field = 0;
    req.field_printed = ShownForm(tokens[1]);
  }
  if (HoldsLineEnd(tokens[2])) {
    // Keeps the whole token so the message can show where the line end is. The action is set to
    // kUnknown directly, because the first three letters alone may name a real one.
    req.action = UpperAscii(Trim(tokens[2]));
    req.verb = BatchAction::kUnknown;
  }
  req.value1 = tokens[3];
  req.value2 = tokens[4];
  // The run exists only when the token does; otherwise it stays empty and cannot pass for a
  // joining full stop.
  if (layout.starts.size() > 3) req.run_before_value1 = layout.RunBefore(commandline, tokens, 3);
  if (layout.starts.size() > 4) req.run_before_value2 = layout.RunBefore(commandline, tokens, 4);
  std::string rest = layout.rest;
  // Kept so that CheckValues can refuse a sixth token by name; otherwise the request would run
  // with part of it ignored.
  req.first_dropped = NextToken(rest, kBatchDelimiters);
  // From here on Shown masks the values, so this must be set before any message about them is
  // built.
  req.password = req.field == kPasswordField;
  return req;
}

std::span<const ActionName> ActionNames() {
  using enum BatchAction;
  static constexpr ActionName kActions[] = {{"PLUS", kPlus},   {"MINUS", kMinus}, {"EQUAL", kEqual},
                                            {"CLEAR", kClear}, {"TRUE", kTrue},   {"FALSE", kFalse},
                                            {"DATE", kDate},   {"COLOR", kColor}, {"FLAG", kFlag}};
  return kActions;
}

BatchAction ReadAction(std::string_view action) {
  if (action.empty()) return BatchAction::kNone;
  for (const ActionName& name : ActionNames()) {
    // The caller must pass upper case cut to three letters, as ReadBatchRequest does. The full
    // word "PLUS" or a short "PL" matches nothing here and gives kUnknown.
    if (action == name.word.substr(0, 3)) return name.action;
  }
  return BatchAction::kUnknown;
}

bool AllowsAll(int field) {
  return field != 1 && field != 3 && field != kPasswordField;
}

bool FieldTakesAction(int field, BatchAction action) {
  if (!ActionFitsField(field, action)) return false;
  // This program never switches forwarding on.
  return !(Field(field).kind == FieldKind::kForwarding && action == BatchAction::kTrue);
}

bool IsKnownAction(std::string_view action) {
  const BatchAction read = ReadAction(action);
  return read != BatchAction::kNone && read != BatchAction::kUnknown;
}

std::optional<ActionNeeds> ActionFitsField(int field, BatchAction action) {
  // Must come before GroupOf, which looks the field up and needs a number in range.
  if (field < 1 || field > kFieldCount) return std::nullopt;
  for (const Accepted& a : AcceptedBy(GroupOf(field))) {
    if (a.action == action) return a.needs;
  }
  return std::nullopt;
}

// The order decides which error is reported when several apply, and the range test of the field
// protects the lookup in the last test. With a count of 0 every single record number is refused,
// while ALL passes. Passing is not the final word: TRUE on a forwarding field fits its group and
// is refused later by CheckValues.
RequestError ValidateRequest(const BatchRequest& req, int count) {
  using enum RequestError;
  if (!req.allusers && (req.user < 1 || req.user > count)) return kUserNumber;
  if (req.field < 1 || req.field > kFieldCount) return kFieldNumber;
  if (req.verb == BatchAction::kNone) return kNoAction;
  if (req.verb == BatchAction::kUnknown) return kUnknownAction;
  if (!ActionFitsField(req.field, req.verb)) return kActionNotForField;
  return kNone;
}

Message ErrorMessage(const BatchRequest& req, RequestError error) {
  switch (error) {
    case RequestError::kNone:
      return {};
    case RequestError::kUserNumber:
      return Refused("Invalid User number: ", req.user_printed);
    case RequestError::kFieldNumber:
      return Refused("Invalid Field number: ", req.field_printed);
    case RequestError::kNoAction:
      return {{kRefusal, "No Action specified."}};
    case RequestError::kUnknownAction:
      // With the password field the third token may well be the password itself.
      return Refused("Unknown action: ", Shown(req, req.action));
    case RequestError::kActionNotForField:
      // PLU on field 3 reads "Invalid action, can't PLU with field # 3 "; the blanks around the
      // number come from its print form.
      return {{kRefusal, "Invalid action, can't "},
              {kOffending, req.action},
              {kRefusal, " with field #"},
              {kOffending, req.field_printed}};
  }
  return {};
}

std::optional<Message> CheckValues(const BatchRequest& req, ActionNeeds needs,
                                   ActionValues* values) {
  // This program never switches forwarding on.
  if (Field(req.field).kind == FieldKind::kForwarding && req.verb == BatchAction::kTrue)
    return ErrorMessage(req, RequestError::kActionNotForField);
  if (req.allusers && !AllowsAll(req.field)) {
    return Refused("Can't use ALL with field #", req.field_printed);
  }
  // The first refusal wins. A refusal of value 2 can leave value 1 already stored in *values, so
  // its contents count only when nullopt is returned.
  if (std::optional<Message> refusal = CheckValue1(req, needs, values)) return refusal;
  if (std::optional<Message> refusal = CheckValue2(req, needs, values)) return refusal;
  if (!req.first_dropped.empty()) {
    return Refused("Value not used: ", Shown(req, req.first_dropped));
  }
  return std::nullopt;
}
