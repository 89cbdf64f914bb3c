#include "browser/readonly_view.h"

#include <string>

#include "screen/primitives.h"
#include "screen/window.h"
#include "userdb/fields.h"

namespace {

WindowSpec ReadOnlySpec() {
  WindowSpec spec;
  spec.waitfor = 0;
  spec.edge = 1;
  spec.row = 6;
  spec.col = 2;
  spec.edgefg = 1, spec.edgebg = 7;
  spec.textfg = 7, spec.textbg = 1;
  spec.selfg = 7, spec.selbg = 1;
  spec.titlefg = 4, spec.titlebg = 7;
  spec.footfg = 8, spec.footbg = 7;
  return spec;
}

// Numbers in bare decimal; text as stored, except the reserved halves, which are trimmed.
std::string ValueText(const UserRecord& user, const Member& m) {
  if (m.encoding != Encoding::kText) return std::to_string(GetInt(user, m));
  std::string text = GetText(user, m);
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

bool ShowReadOnlyView(ProgramState& state) {
  if (state.browse.count == 0) return true;  // no record to show
  WindowSpec spec = ReadOnlySpec();
  WindowStatus status =
      ShowWindow(state.console, spec, ReadOnlyLines(state.user),
                 "Read-Only/Undocumented/Unused Fields", "[ Press any key to resume ]");
  if (status != WindowStatus::kOk) return false;
  PressAnyKey(state.console);
  CloseWindow(state.console);
  return true;
}
