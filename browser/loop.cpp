/*
 * Drives the browser: each pass reads the current record, draws it, waits for one key and runs its
 * command. Commands pass their results on through the session, chiefly by moving browse.current,
 * which the next pass reads from. Help draws over the whole screen, so it leaves the inner loop
 * and the outer one draws the frame again. A command that returns false ends the run with status
 * 1.
 */
#include "browser/loop.h"

#include <string>
#include <string_view>

#include "base/ascii.h"
#include "base/numeric.h"
#include "board/log.h"
#include "browser/readonly_view.h"
#include "browser/record_commands.h"
#include "browser/record_screen.h"
#include "browser/title_help.h"
#include "editor/field_editor.h"
#include "screen/primitives.h"

namespace {

using enum Command;

// "Command? " takes 9 columns, the bracket 1, the fifteen keys 15 and "]: " 3, which makes 28: the
// key is echoed on the blank that ends the prompt. Adding a command key shifts this column.
constexpr int kPromptKeyCol = 28;
// The entry starts on the blank after "]: " of "Record ? [1 - 9999]: ", and after
// it when a five-digit count pushes the colon onto that column.
constexpr int kGoToInputCol = 21;
constexpr int kGoToWideInputCol = 23;
constexpr int kGoToWideCount = 10000;

// Both records afresh, so nothing a command left unwritten survives the pass.
void ReadCurrent(BrowserSession& session) {
  // Cleared before the test, so that with no records the drawing code gets default records and not
  // the last ones read.
  session.user = UserRecord{};
  session.index = IndexRecord{};
  if (!session.browse.HasRecord()) return;
  int n = session.browse.current;
  if (!session.db.ReadIndex(n, &session.index).ok()) {
    // The two reads fail independently: after a bad index entry the user record is still read and
    // shown, beside a default entry.
    session.index = IndexRecord{};
    ReportAndWait(session.console, 12,
                  WriteFailureMessage(FailedAt(kIdxName, n, ChangeFault::kReadFailed)));
  }
  if (!session.db.ReadUser(n, &session.user).ok()) {
    session.user = UserRecord{};
    ReportAndWait(session.console, 12,
                  WriteFailureMessage(FailedAt(kDatName, n, ChangeFault::kReadFailed)));
  }
}

// text "[" choices "]: " on the StatusLine, the choices in 11 and the rest in 10 on 0.
void PromptWithChoices(Console& console, std::string_view text, std::string_view choices) {
  StatusLine(console, 10, text);
  console.Print("[");
  console.Color(11, 0);
  console.Print(choices);
  console.Color(10, 0);
  console.Print("]: ");
}

// With no records there is nowhere to stand but 0.
void Navigate(BrowseState& browse, Command command) {
  switch (command) {
    case kTop:
      browse.current = 1;
      break;
    case kBottom:
      browse.current = browse.count;
      break;
    case kNext:
      // Both directions wrap: with 5 records, next from 5 gives 6, which is past the count, so 1;
      // previous from 1 gives 0, so 5.
      browse.current = browse.current + 1 > browse.count ? 1 : browse.current + 1;
      break;
    case kPrevious:
      browse.current = browse.current - 1 < 1 ? browse.count : browse.current - 1;
      break;
    default:
      break;
  }
  // Top sets 1 without looking at the count, and next from 0 of 0 gives 1 as well, so an empty
  // file is put right here for all commands at once.
  if (browse.count == 0) browse.current = 0;
}

}  // namespace

bool RunCommand(BrowserSession& session, Command command) {
  BrowseState& browse = session.browse;
  // These act on the record on screen; with no records there is none.
  bool needs_record =
      command == kEdit || command == kDelete || command == kUndelete || command == kReadOnly;
  if (needs_record && !browse.HasRecord()) return true;
  switch (command) {
    case kEdit:
      return EditField(session.console, session.db, browse.current, session.user,
                       session.pending_delete_to_end);
    case kDelete:
      return DeleteRecord(session);
    case kUndelete:
      return UndeleteRecord(session);
    case kFind:
      FindRecord(session);
      break;
    case kContinue:
      ContinueSearch(session);
      break;
    case kGoTo:
      // 0 means no usable number was entered, and the position stays where it was.
      if (int answer = GoToPrompt(session); answer != 0) browse.current = answer;
      break;
    case kVerify:
      VerifyUserFile(session);
      break;
    case kAppend:
      return AppendRecord(session);
    case kReadOnly:
      return ShowReadOnlyView(session);
    default:
      // Takes the four movement commands; any other value passes through Navigate without moving
      // the position.
      Navigate(browse, command);
      break;
  }
  return true;
}

Command CommandPrompt(Console& console) {
  console.ShowCursor(true);  // the read-only view leaves it hidden
  PromptWithChoices(console, "Command? ", kCommandKeys);
  for (;;) {
    // Located again on each round, because the blank printed for a rejected key moves the cursor
    // on.
    console.Locate(25, kPromptKeyCol);
    std::string key = console.WaitInKey();
    // An extended key is two characters and never matches.
    size_t pos = key.size() == 1 ? kCommandKeys.find(UpperAscii(key)[0]) : std::string::npos;
    if (pos == std::string::npos) {
      console.Print(" ");
      continue;
    }
    console.Print(kCommandKeys.substr(pos, 1));
    // The enum counts from 1 in the order of the key string: F is at position 3 and becomes 4,
    // kFind. The string and the enum must be changed together.
    return static_cast<Command>(pos + 1);
  }
}

int GoToPrompt(BrowserSession& session) {
  Console& console = session.console;
  PromptWithChoices(console, "Record ? ", "1 - " + std::to_string(session.browse.count));
  console.Locate(25, session.browse.count >= kGoToWideCount ? kGoToWideInputCol : kGoToInputCol);
  WholeNumber answer = ReadInt16(Trim(ConsoleInput(console)));
  // Text that is not a 16-bit number and a number out of range give the same 0; with a count of 0
  // no entry can pass.
  if (!answer.ok() || answer.value < 1 || answer.value > session.browse.count) return 0;
  return static_cast<int>(answer.value);
}

int InteractiveLoop(BrowserSession& session) {
  Console& console = session.console;
  // Held back until the first record is drawn, then cleared, so the warning is given once per run.
  bool warn_log = session.log.failed;
  for (;;) {
    ShowTitleBar(console);
    for (;;) {
      ReadCurrent(session);
      DrawRecordHeader(session);
      DrawRecord(session);
      if (warn_log) {
        ReportAndWait(console, 14, LogFailedPause(session.log));
        warn_log = false;
      }
      Command command = CommandPrompt(console);
      // Quitting also returns 1 when the database's change_failed flag is set, so the exit status
      // can show a failure the browser carried on after.
      if (command == kQuit) return session.db.change_failed ? 1 : 0;
      if (command == kHelp) {
        ShowHelp(console, session.browse.count);
        break;
      }
      if (!RunCommand(session, command)) return 1;
    }
  }
}
