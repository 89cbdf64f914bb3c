#include "startup/readonly_modes.h"

#include <string>

#include "batch/batch.h"
#include "platform/output_stretch.h"
#include "startup/banner.h"
#include "startup/open_readonly.h"
#include "userdb/audit.h"

namespace {

constexpr int kFindings = 3;

int Failed(std::FILE* err, const std::string& line) {
  std::fputs((line + "\n").c_str(), err);
  std::fflush(err);
  return 1;
}

}  // namespace

int RunListMode(const ListRequest& request, std::FILE* out, std::FILE* err) {
  ReadOnlyBoard board;
  if (std::optional<std::string> failure = OpenBoardReadOnly(&board)) return Failed(err, *failure);
  const ListResult result = ListRecords(board.db, board.networks, request, out);
  if (!result.ok) return Failed(err, "drav2: " + result.failure + ".");
  return 0;
}

int RunStatsMode(const StatsRequest& request, std::FILE* out, std::FILE* err) {
  ReadOnlyBoard board;
  if (std::optional<std::string> failure = OpenBoardReadOnly(&board)) return Failed(err, *failure);
  const StatsResult result = WriteUserStats(board.db, request, out);
  if (!result.ok) return Failed(err, "drav2: " + result.failure + ".");
  return 0;
}

int RunCheckMode(std::FILE* out, std::FILE* err) {
  ReadOnlyBoard board;
  if (std::optional<std::string> failure = OpenBoardReadOnly(&board)) return Failed(err, *failure);
  bool written = true;
  std::string buffer;
  buffer.reserve(2 * kOutputStretch);  // a line at most past the stretch: never grown
  const AuditResult result = AuditDatabase(board.db, [&](std::string_view line) {
    buffer.append(line).push_back('\n');
    if (buffer.size() >= kOutputStretch) written = WriteOutAndClear(buffer, out) && written;
  });
  written = WriteOutAndClear(buffer, out) && written;
  if (!result.ok) {
    std::fflush(out);
    return Failed(err, "drav2: " + result.failure + ".");
  }
  const std::string summary = AuditSummaryLine(result) + "\n";
  written = written && std::fputs(summary.c_str(), out) != EOF && std::fflush(out) == 0;
  if (!written) return Failed(err, "drav2: Write to standard output failed.");
  return result.findings == 0 ? 0 : kFindings;
}

int RunPreviewMode(Console& console, std::string_view commandline, std::string_view shown,
                   const Where* where, std::FILE* out, std::FILE* err, std::string_view misplaced) {
  ReadOnlyBoard board;
  if (std::optional<std::string> failure = OpenBoardReadOnly(&board)) return Failed(err, *failure);
  ShowBanner(console);
  console.Color(15, 0);
  console.PrintLine("Command Line: " + std::string(shown));
  return PreviewBatchRequest(console, commandline, board.db, board.count, board.networks, where,
                             out, err, misplaced);
}
