/*
 * Paints the record screen from the kFields table, labels first and then values. As old text stays
 * on screen, each value's slot is blanked before it is written, or the tail of a longer earlier
 * value would remain. The console's colour is shared state: DrawValues sets it once for all the
 * fields, so a helper that changes it must put it back, as ShowMacro does.
 */
#include "browser/record_screen.h"

#include <algorithm>
#include <string>

#include "userdb/fields.h"
#include "userdb/format.h"

namespace {

constexpr int kLabelNumberColor = 14;
constexpr int kValueColor = 6;
constexpr int kMacroBlanks = 64;

// Writes text at row, col, cut at column 80 whatever the console's mode.
void WriteAt(Console& console, int row, int col, std::string_view text) {
  console.Locate(row, col);
  // At column 72 this leaves 80 - 72 + 1 = 9 characters. Beyond column 80 the max gives 0, where a
  // negative count would turn into a huge one and cut nothing.
  console.Print(text.substr(0, std::max(0, kCols - col + 1)));
}

// A value's slot runs from its column to the cell before the next label on its row.
int SlotEnd(int row, int value_col) {
  int end = kCols;
  for (const FieldInfo& f : kFields)
    if (f.row == row && f.label_col > value_col) end = std::min(end, f.label_col - 1);
  // The two extra labels are not entries of kFields, so they have to be checked separately or a
  // blanked slot would wipe them.
  for (const ExtraLabel& extra : {kFwdToLabel, kUserColorsLabel})
    if (extra.row == row && extra.col > value_col) end = std::min(end, extra.col - 1);
  return end;
}

void BlankSlot(Console& console, int row, int value_col) {
  // Both ends count: a slot from column 30 to 39 takes 10 blanks.
  WriteAt(console, row, value_col, std::string(SlotEnd(row, value_col) - value_col + 1, ' '));
}

std::string NumberText(int field) {
  return std::to_string(field) + ". ";
}

void DrawExtraLabel(Console& console, const ExtraLabel& label) {
  console.Color(label.color, 0);
  WriteAt(console, label.row, label.col, label.text);
}

void DrawLabels(Console& console) {
  for (const FieldInfo& f : kFields) {
    console.Color(kLabelNumberColor, 0);
    WriteAt(console, f.row, f.label_col, NumberText(f.number));
    console.Color(2, 0);
    // Printed where the number left the cursor, so the label directly follows "7. ".
    console.Print(f.label);
    for (const ExtraLabel& extra : {kFwdToLabel, kUserColorsLabel})
      if (extra.after_field == f.number) DrawExtraLabel(console, extra);
  }
}

void DrawForwarding(BrowserSession& session, const FieldInfo& f, bool has_record) {
  Console& console = session.console;
  // This field fills two slots, and both are blanked before the record test so that an empty file
  // clears both.
  BlankSlot(console, kFwdToLabel.row, kFwdToValueCol);
  BlankSlot(console, f.row, f.value_col);
  if (!has_record) return;
  const UserRecord& rec = session.user;
  WriteAt(console, f.row, f.value_col, FieldValueText(rec, f.number));
  std::string netname = session.networks.Name(static_cast<int>(GetInt(rec, um::fwdtonet)));
  WriteAt(console, kFwdToLabel.row, kFwdToValueCol, ForwardingText(rec, netname));
}

void DrawMacro(BrowserSession& session, const FieldInfo& f, bool has_record) {
  Console& console = session.console;
  WriteAt(console, f.row, f.value_col, std::string(kMacroBlanks, ' '));
  if (!has_record) return;
  // The blanks moved the cursor, and ShowMacro prints wherever it stands.
  console.Locate(f.row, f.value_col);
  ShowMacro(console, session.user, f.member);
}

void DrawValues(BrowserSession& session) {
  Console& console = session.console;
  bool has_record = session.browse.HasRecord();
  console.Color(kValueColor, 0);
  for (const FieldInfo& f : kFields) {
    if (f.kind == FieldKind::kForwarding) {
      DrawForwarding(session, f, has_record);
    } else if (f.kind == FieldKind::kMacro) {
      DrawMacro(session, f, has_record);
    } else {
      BlankSlot(console, f.row, f.value_col);
      if (has_record) WriteAt(console, f.row, f.value_col, FieldValueText(session.user, f.number));
    }
  }
}

}  // namespace

void DrawRecordHeader(BrowserSession& session) {
  Console& console = session.console;
  console.Color(2, 0);
  // "[Record 1000]" is 13 cells and "[Record 9]" is 10, so without the blanks three old characters
  // would stay.
  WriteAt(console, 1, 1, std::string(15, ' '));
  WriteAt(console, 1, 1, "[");
  console.Color(3, 0);
  console.Print("Record " + std::to_string(session.browse.current));
  console.Color(2, 0);
  console.Print("]");

  if (!session.browse.HasRecord()) {
    WriteAt(console, 1, 72, std::string(9, ' '));
    return;
  }
  // Eight blanks reach column 79, and the closing bracket covers column 80 itself: both state
  // words are seven wide, thanks to the blank that ends "Active ".
  WriteAt(console, 1, 72, std::string(8, ' '));
  WriteAt(console, 1, 72, "[");
  console.Color(3, 0);
  console.Print(IsDeleted(session.index) ? "Deleted" : "Active ");
  console.Color(2, 0);
  console.Print("]");
}

void DrawRecord(BrowserSession& session) {
  DrawLabels(session.console);
  DrawValues(session);
}

void ShowMacro(Console& console, const UserRecord& rec, const Member& macro) {
  for (char ch : MacroShown(rec, macro)) {
    // The cast keeps byte 255 at 255 where char is signed; it would otherwise be -1.
    if (MacroDot(static_cast<uint8_t>(ch))) {
      console.Color(14, 0);
      console.Print(".");
      console.Color(kValueColor, 0);
    } else {
      console.Print(std::string_view(&ch, 1));
    }
  }
}
