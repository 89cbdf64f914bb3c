#include "editor/field_editor.h"

#include <optional>
#include <string>
#include <string_view>

#include "base/ascii.h"
#include "base/numeric.h"
#include "base/real_text.h"
#include "base/signals.h"
#include "editor/line_editor.h"
#include "editor/toggles.h"
#include "screen/primitives.h"
#include "userdb/fields.h"
#include "userdb/format.h"
#include "userdb/record_changes.h"
#include "userdb/userfile.h"

namespace {

// What the edit of one field works on: the record as the screen shows it.
struct Editing {
  Console& console;
  UserRecord& user;
  bool& pending_delete_to_end;
};

constexpr std::string_view kToggleHint = " A-Z Toggles, Space or [Enter] = Exit, [ESC] = Abort";
constexpr int kPromptFg = 14, kFailureFg = 12;
constexpr int kEditFg = 7, kEditBg = 1;
constexpr int kShownFg = 7;

// 0 when the entry is not a field number.
int AskFieldNumber(Console& console) {
  StatusLine(console, kPromptFg, "Enter field to edit [1 - " + std::to_string(kFieldCount) + "]: ");
  const WholeNumber n = ReadInt16(Trim(ConsoleInput(console)));
  if (!n.ok() || n.value < 1 || n.value > kFieldCount) return 0;
  return static_cast<int>(n.value);
}

// The line editor over the field's value on the record screen; true when accepted.
// The shown value goes first: one wider than the buffer ("%200" in a 2-wide colour
// field) would leave its tail beside the buffer.
bool EditAtField(Editing& edit, const FieldInfo& field, std::string& buffer) {
  edit.console.Color(kShownFg, 0);
  edit.console.Locate(field.row, field.value_col);
  edit.console.Print(std::string(FieldValueText(edit.user, field.number).size(), ' '));
  edit.console.Color(kEditFg, kEditBg);
  edit.console.Locate(field.row, field.value_col);
  return LineEditor(edit.console, buffer, field.number == kPasswordField,
                    edit.pending_delete_to_end);
}

// A text that changed loses the NUL bytes after its last character (a never-written
// field is NUL-filled, and the BBS would not match a password ending in NULs); an
// accept that changed nothing keeps the stored bytes as they were.
std::string AcceptedText(const std::string& stored, const std::string& accepted) {
  std::string padded = accepted;
  padded.resize(stored.size(), ' ');
  if (padded == stored) return stored;
  std::string text = accepted;
  const size_t last = text.find_last_not_of(std::string_view("\0 ", 2));
  for (size_t i = last == std::string::npos ? 0 : last + 1; i < text.size(); ++i)
    if (text[i] == '\0') text[i] = ' ';
  return text;
}

RecordChange EditText(Editing& edit, const FieldInfo& field) {
  const std::string stored = GetText(edit.user, field.member);
  std::string buffer = stored;
  if (!EditAtField(edit, field, buffer)) return {};
  std::string text = AcceptedText(stored, buffer);
  if (field.number == kPasswordField) text = UpperAscii(text);
  if (field.number == 1 || field.number == 3) {
    // The editor puts the handle over a deleted entry's marker: the user is back.
    return [number = field.number, text](UserRecord& user, IndexRecord& entry) {
      StoreNameOrHandle(user, entry, number, text, false);
    };
  }
  return [member = field.member, text](UserRecord& user, IndexRecord&) {
    StoreText(user, member, text);
  };
}

// The value's full text; a text wider than the field extends the edit to the right,
// as far as column 80, and one that does not fit even so starts from blanks.
std::string NumberBuffer(const UserRecord& rec, const FieldInfo& field) {
  std::string text = field.kind == FieldKind::kReal ? ShortestRealText(GetReal(rec, field.member))
                                                    : std::to_string(GetInt(rec, field.member));
  const size_t width = static_cast<size_t>(field.edit_width);
  const size_t room = static_cast<size_t>(kCols - field.value_col + 1);
  if (text.size() > room) text.clear();
  if (text.size() < width) text.resize(width, ' ');
  return text;
}

RecordChange EditNumber(Editing& edit, const FieldInfo& field) {
  const std::string start = NumberBuffer(edit.user, field);
  std::string buffer = start;
  if (!EditAtField(edit, field, buffer)) return {};
  // A number accepted unchanged changes nothing: a real keeps every bit.
  if (buffer == Trim(start)) return {};
  const double value = ReadNumber(buffer).value;
  return [member = field.member, value](UserRecord& user, IndexRecord&) {
    StoreNumber(user, member, value);
  };
}

// The stored value an accepted word stands for; nullopt leaves the value as it was.
std::optional<int> ChoiceValue(FieldKind kind, std::string_view word) {
  const std::string w = UpperAscii(word);
  switch (kind) {
    case FieldKind::kYesNo:
      return w.starts_with('Y') ? 1 : 0;
    case FieldKind::kYesNoReversed:
      return w.starts_with('Y') ? 0 : 1;
    case FieldKind::kVideo:
    case FieldKind::kListings:
      return CodeOfWord(kind, w);
    case FieldKind::kText:
    case FieldKind::kInt:
    case FieldKind::kReal:
    case FieldKind::kColor:
    case FieldKind::kForwarding:
    case FieldKind::kMacro:
    case FieldKind::kFlagLetters:
    case FieldKind::kAccFlags:
      return std::nullopt;
  }
  return std::nullopt;
}

// Yes/No and the two codes start from the record screen's word, blank when the
// stored value has none, as wide as the field.
RecordChange EditChoice(Editing& edit, const FieldInfo& field) {
  std::string buffer = FieldValueText(edit.user, field.number);
  buffer.resize(field.edit_width, ' ');
  if (!EditAtField(edit, field, buffer)) return {};
  const std::optional<int> value = ChoiceValue(field.kind, buffer);
  return [member = field.member, value](UserRecord& user, IndexRecord&) {
    if (value) StoreNumber(user, member, *value);
  };
}

RecordChange ForwardingOff(const Editing& edit) {
  if (GetInt(edit.user, um::fwd) == 0) return {};
  return [](UserRecord& user, IndexRecord&) { SwitchForwardingOff(user); };
}

RecordChange MacroClear(const Editing& edit, const FieldInfo& field) {
  if (!MacroDefined(edit.user, field.member)) return {};
  return [member = field.member](UserRecord& user, IndexRecord&) { ClearMacro(user, member); };
}

// The toggles work on the record on screen; only the letters the operator switched
// are carried over to the fresh copy, so nothing else the BBS set is put back.
RecordChange EditToggles(Editing& edit, const FieldInfo& field) {
  StatusLine(edit.console, kPromptFg, kToggleHint);
  const UserRecord before = edit.user;
  const bool letters = field.kind == FieldKind::kFlagLetters;
  const bool accepted = letters ? ToggleFlagLetters(edit.console, edit.user)
                                : ToggleAccFlagBits(edit.console, edit.user);
  if (!accepted) return {};
  const UserRecord after = edit.user;
  if (letters) {
    return [before, after](UserRecord& user, IndexRecord&) {
      for (int i = 0; i < 26; ++i) {
        const uint8_t now = after.bytes[um::flags.offset + i];
        if (now != before.bytes[um::flags.offset + i])
          SetFlagLetter(user, static_cast<char>('A' + i), now != ' ');
      }
    };
  }
  const int64_t was = GetInt(before, um::accflags), now = GetInt(after, um::accflags);
  return [was, now](UserRecord& user, IndexRecord&) {
    for (int n = 0; n < 26; ++n)
      if ((was >> n & 1) != (now >> n & 1))
        SetAccFlag(user, static_cast<char>('A' + n), (now >> n & 1) != 0);
  };
}

// What the edit of `field` changes, or an empty change when nothing is to be written.
RecordChange EditByKind(Editing& edit, const FieldInfo& field) {
  switch (field.kind) {
    case FieldKind::kText:
      return EditText(edit, field);
    case FieldKind::kInt:
    case FieldKind::kReal:
    case FieldKind::kColor:
      return EditNumber(edit, field);
    case FieldKind::kYesNo:
    case FieldKind::kYesNoReversed:
    case FieldKind::kVideo:
    case FieldKind::kListings:
      return EditChoice(edit, field);
    case FieldKind::kForwarding:
      return ForwardingOff(edit);
    case FieldKind::kMacro:
      return MacroClear(edit, field);
    case FieldKind::kFlagLetters:
    case FieldKind::kAccFlags:
      return EditToggles(edit, field);
  }
  return {};
}
}  // namespace

bool EditField(Console& console, UserDatabase& db, int recno, UserRecord& shown,
               bool& pending_delete_to_end) {
  const int number = AskFieldNumber(console);
  if (number == 0) return true;
  Editing edit{console, shown, pending_delete_to_end};
  const RecordChange change = EditByKind(edit, Field(number));
  if (!change) return true;
  WriteStatus status;
  const bool ending = FailedWhileEnding([&] {
    status = ChangeUser(db, recno, change);
    return status.ok() || status.fault == ChangeFault::kInterrupted;
  });
  if (status.ok()) return true;
  if (ending) {
    EndWithFailure(console, kFailureFg, WriteFailureMessage(status));
    return false;
  }
  ReportAndWait(console, kFailureFg, WriteFailureMessage(status));
  return true;
}
