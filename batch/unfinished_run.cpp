/*
 * Words the report of a run that failed or was stopped. UnfinishedRunLines either writes a lone
 * stop to standard error itself or returns coloured lines for the caller to show, so an empty
 * result means the message is already out.
 */
#include "batch/unfinished_run.h"

#include "base/output_channel.h"
#include "base/signals.h"
#include "userdb/change_status.h"

namespace {

constexpr int kFailureColor = 12;

std::string Number(int n) {
  return std::to_string(n);
}

std::string SyncFailureText(const WriteStatus& status, int written) {
  return "Sync of " + std::string(status.file) + " failed after " + Number(written) +
         " records were written; they may not all be on the disk.";
}

}  // namespace

std::string StopText(int written) {
  return "Stopped by signal after " + Number(written) + " records were written.";
}

std::string FailureLineText(const WriteStatus& status, int written) {
  if (status.fault == ChangeFault::kJournalFailed && written == 0) return FailureText(status) + ".";
  const std::string what = status.fault == ChangeFault::kJournalFailed
                               ? std::string("Journal write failed")
                               : FailureText(status);
  return what + "; " + Number(written) + " records were written before it.";
}

std::vector<Message> UnfinishedRunLines(const RangeResult& result) {
  // Given the precondition, a good status here means that a signal alone stopped the run.
  if (result.status.ok()) {
    StandardError().WriteNow(StopText(result.written) + "\n");
    return {};
  }
  // Taken so the signal does not end the program before the caller has shown the failure.
  if (result.stopped) TakePendingEndingSignals();
  std::vector<std::string> texts;
  if (result.status.fault == ChangeFault::kSyncFailed) {
    // The sync that failed is the run's last step, after the stop.
    if (result.stopped) texts.push_back(StopText(result.written));
    texts.push_back(SyncFailureText(result.status, result.written));
  } else {
    texts.push_back(FailureLineText(result.status, result.written));
    // Here the failure came first, so the stop follows it.
    if (result.stopped) texts.push_back(StopText(result.written));
  }
  // Either branch above has added at least one text, so front() exists. The sentence must be added
  // before the loop below moves the texts away.
  if (!result.end_journaled) texts.front() += kNextStartUndoes;
  std::vector<Message> lines;
  lines.reserve(texts.size());
  for (std::string& text : texts) lines.push_back({{kFailureColor, std::move(text)}});
  return lines;
}
