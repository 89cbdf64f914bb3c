/*
 * Formats the members listed in kReadOnlyMembers from the record already loaded in the session,
 * one line each, and shows them in a window until a key is pressed. It reads nothing from disk and
 * changes nothing in the record.
 */
#include "browser/readonly_view.h"

#include <string>

#include "base/ascii.h"
#include "screen/primitives.h"
#include "screen/window.h"
#include "userdb/fields.h"

namespace {

WindowSpec ReadOnlySpec() {
  WindowSpec win;
  win.waitfor = 0;
  win.edge = 1;
  win.row = 6;
  win.col = 2;
  win.edgefg = 1, win.edgebg = 7;
  win.textfg = 7, win.textbg = 1;
  win.selfg = 7, win.selbg = 1;
  win.titlefg = 4, win.titlebg = 7;
  win.footfg = 8, win.footbg = 7;
  return win;
}

// Numbers in bare decimal; text as stored, except the reserved halves, which are trimmed.
std::string ValueText(const UserRecord& user, const Member& m) {
  if (m.encoding != Encoding::kText) return std::to_string(GetInt(user, m));
  std::string text = GetText(user, m);
  // Compared by name alone, so every member that carries this name is trimmed.
  return m.name == um::rsvd.name ? Trim(text) : text;
}

WindowLines ReadOnlyLines(const UserRecord& user) {
  WindowLines lines;
  for (const ReadOnlyInfo& info : kReadOnlyMembers) {
    lines.lines.push_back(std::string(info.label) + ValueText(user, info.member));
  }
  return lines;
}

}  // namespace

bool ShowReadOnlyView(BrowserSession& session) {
  WindowSpec win = ReadOnlySpec();
  WindowStatus status =
      ShowWindow(session.console, win, ReadOnlyLines(session.user),
                 "Read-Only/Undocumented/Unused Fields", "[ Press any key to resume ]");
  // An error skips both the key wait and CloseWindow; the false result passes through RunCommand
  // and ends InteractiveLoop with status 1.
  if (status != WindowStatus::kOk) return false;
  PressAnyKey(session.console);
  CloseWindow(session.console);
  return true;
}
