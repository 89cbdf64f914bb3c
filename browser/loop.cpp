#include "browser/loop.h"

#include <string>
#include <string_view>

#include "board/log.h"
#include "browser/readonly_view.h"
#include "browser/record_commands.h"
#include "browser/record_screen.h"
#include "browser/title_help.h"
#include "editor/field_editor.h"
#include "platform/numeric.h"
#include "screen/primitives.h"

namespace {

// A command's number is its key's position here, from 1.
constexpr std::string_view kCommandKeys = "EDUFCTBGVARQ+-?";
enum Command {
  kEdit = 1,
  kDelete,
  kUndelete,
  kFind,
  kContinue,
  kTop,
  kBottom,
  kGoTo,
  kVerify,
  kAppend,
  kReadOnly,
  kQuit,
  kNext,
  kPrevious,
  kHelp,
};

constexpr int kPromptKeyCol = 28;
constexpr int kGoToInputCol = 21;

// Both records afresh, so nothing a command left unwritten survives the pass.
void ReadCurrent(ProgramState& state) {
  state.user = UserRecord{};
  state.index = IndexRecord{};
  if (!state.browse.HasRecord()) return;
  int n = state.browse.current;
  if (!state.db.ReadIndex(n, &state.index).ok()) {
    state.index = IndexRecord{};
    ReportAndWait(state.console, 12, WriteFailureMessage(FailedAt(kIdxName, n, true)));
  }
  if (!state.db.ReadUser(n, &state.user).ok()) {
    state.user = UserRecord{};
    ReportAndWait(state.console, 12, WriteFailureMessage(FailedAt(kDatName, n, true)));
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
void Navigate(BrowseState& browse, int command) {
  switch (command) {
    case kTop:
      browse.current = 1;
      break;
    case kBottom:
      browse.current = browse.count;
      break;
    case kNext:
      browse.current = browse.current + 1 > browse.count ? 1 : browse.current + 1;
      break;
    case kPrevious:
      browse.current = browse.current - 1 < 1 ? browse.count : browse.current - 1;
      break;
    default:
      break;
  }
  if (browse.count == 0) browse.current = 0;
}

// Runs one command other than ? and Q; false after an ending window error.
bool RunCommand(ProgramState& state, int command) {
  BrowseState& browse = state.browse;
  // These act on the record on screen; with no records there is none.
  bool needs_record =
      command == kEdit || command == kDelete || command == kUndelete || command == kReadOnly;
  if (needs_record && !browse.HasRecord()) return true;
  switch (command) {
    case kEdit:
      EditField(state);
      break;
    case kDelete:
      DeleteRecord(state);
      break;
    case kUndelete:
      UndeleteRecord(state);
      break;
    case kFind:
      FindRecord(state);
      break;
    case kContinue:
      ContinueSearch(state);
      break;
    case kGoTo:
      if (int answer = GoToPrompt(state); answer != 0) browse.current = answer;
      break;
    case kVerify:
      VerifyUserFile(state);
      break;
    case kAppend:
      AppendRecord(state);
      break;
    case kReadOnly:
      return ShowReadOnlyView(state);
    default:
      Navigate(browse, command);
      break;
  }
  return true;
}

}  // namespace

int CommandPrompt(Console& console) {
  PromptWithChoices(console, "Command? ", kCommandKeys);
  for (;;) {
    console.Locate(25, kPromptKeyCol);
    std::string key = console.WaitInKey();
    // An extended key is two characters and never matches.
    size_t pos = key.size() == 1 ? kCommandKeys.find(UpperAscii(key)[0]) : std::string::npos;
    if (pos == std::string::npos) {
      console.Print(" ");
      continue;
    }
    console.Print(kCommandKeys.substr(pos, 1));
    return static_cast<int>(pos) + 1;
  }
}

int GoToPrompt(ProgramState& state) {
  Console& console = state.console;
  PromptWithChoices(console, "Record ? ", "1 - " + std::to_string(state.browse.count));
  // A fixed column: a long count's ":" is covered by the entry.
  console.Locate(25, kGoToInputCol);
  WholeNumber answer = ReadInt16(Trim(ConsoleInput(console)));
  if (!answer.ok() || answer.value < 1 || answer.value > state.browse.count) return 0;
  return static_cast<int>(answer.value);
}

int InteractiveLoop(ProgramState& state) {
  Console& console = state.console;
  bool warn_log = state.log.failed;
  for (;;) {
    ShowTitleBar(console);
    for (;;) {
      ReadCurrent(state);
      DrawRecordHeader(state);
      DrawRecord(state);
      if (warn_log) {
        ReportAndWait(console, 12, LogFailedMessage(state.log));
        warn_log = false;
      }
      int command = CommandPrompt(console);
      if (command == kQuit) return 0;
      if (command == kHelp) {
        ShowHelp(console, state.browse.count);
        break;
      }
      if (!RunCommand(state, command)) return 1;
    }
  }
}
