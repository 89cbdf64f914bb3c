#include "batch/batch.h"

#include "batch/actions.h"
#include "batch/request.h"
#include "batch/safe_text.h"
#include "batch/syntax.h"
#include "board/log.h"

namespace {

constexpr int kMessageRow = 10;

// Messages start on row 10, or on the row after an echo that reached it.
void GoToMessageRow(Console& console) {
  if (console.Col() != 1) console.NewLine();
  if (console.Row() < kMessageRow) console.Locate(kMessageRow, 1);
}

void PrintMessage(Console& console, const Message& message) {
  for (const MessagePart& part : message) {
    console.Color(part.color, 0);
    console.Print(part.text);
  }
  console.NewLine();
}

void WarnIfLogFailed(const ProgramState& state) {
  if (!state.log.failed) return;
  PrintMessage(state.console, {{12, LogFailedMessage(state.log)}});
}

int Refuse(ProgramState& state, const Message& message) {
  GoToMessageRow(state.console);
  PrintMessage(state.console, message);
  state.console.Color(7, 0);
  ShowBatchSyntax(state.console);
  WarnIfLogFailed(state);
  return 1;
}

}  // namespace

int RunBatchRequest(ProgramState& state) {
  BatchRequest req = ReadBatchRequest(state.commandline, state.browse.count);
  ValidateRequest(req, state.browse.count);
  if (req.errorcode != 0) return Refuse(state, ErrorMessage(req));
  ActionValues values;
  if (std::optional<Message> refusal = CheckValues(req, &values)) return Refuse(state, *refusal);

  const BatchResult result = RunBatchAction(state.db, state.networks, req, values);
  GoToMessageRow(state.console);
  PrintMessage(state.console, result.line);
  state.console.Color(7, 0);
  WarnIfLogFailed(state);
  return result.ok ? 0 : 1;
}
