/*
 * Runs a checked plan and writes its outcome, or the refusal of a request, to the console. Both
 * paths move the cursor to the message row, print their lines on the stream that fits the outcome,
 * then report a log failure last. The number they return is the exit status.
 */
#include "batch/batch.h"

#include "base/safe_text.h"
#include "batch/actions.h"
#include "batch/syntax.h"
#include "board/log.h"

namespace {

constexpr int kMessageRow = 10;

// Messages start on row 10, or on the row after an echo that reached it.
void GoToMessageRow(Console& console) {
  // Leaves a partly written line before testing the row, because the new line itself may move the
  // cursor down. An echo ending at row 12, column 5 puts the message on row 13.
  if (console.Col() != 1) console.NewLine();
  if (console.Row() < kMessageRow) console.Locate(kMessageRow, 1);
}

void PrintMessage(Console& console, const Message& message, RowStream stream) {
  console.SetRowStream(stream);
  for (const MessagePart& part : message) {
    console.Color(part.color, 0);
    console.Print(part.text);
  }
  console.NewLine();
  // Restored only after the line end, so the whole message goes to one stream and later printing
  // goes to standard output again.
  console.SetRowStream(RowStream::kOutput);
}

void WarnIfLogFailed(Console& console, const BoardLog& log) {
  if (!log.failed) return;
  PrintMessage(console, {{12, LogFailedMessage(log)}}, RowStream::kError);
}

int Refuse(Console& console, const BoardLog& log, const Message& message,
           std::string_view misplaced) {
  GoToMessageRow(console);
  PrintMessage(console, message, RowStream::kError);
  if (!misplaced.empty()) PrintMessage(console, {{7, std::string(misplaced)}}, RowStream::kError);
  console.Color(7, 0);
  ShowBatchSyntax(console);
  WarnIfLogFailed(console, log);
  return 1;
}

}  // namespace

int RefuseRequest(Console& console, const BoardLog& log, const Message& message,
                  std::string_view misplaced) {
  return Refuse(console, log, message, misplaced);
}

int ShowRequestResult(Console& console, const BoardLog& log, bool ok,
                      const std::vector<Message>& lines) {
  GoToMessageRow(console);
  for (const Message& line : lines)
    PrintMessage(console, line, ok ? RowStream::kOutput : RowStream::kError);
  console.Color(7, 0);
  WarnIfLogFailed(console, log);
  return ok ? 0 : 1;
}

int RunBatchRequest(const BatchPlan& plan, UserDatabase& db, const NetworkTable& networks,
                    Console& console, const BoardLog& log) {
  const BatchResult result = RunBatchAction(db, networks, plan);
  return ShowRequestResult(console, log, result.ok, result.lines);
}
