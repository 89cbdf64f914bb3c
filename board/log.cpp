#include "board/log.h"

#include "base/clock.h"
#include "base/dospath.h"
#include "base/files.h"

namespace {

std::string Stamp() {
  // One reading: a date and a time read apart could straddle midnight.
  const std::time_t now = ClockNow();
  return " on " + DateText(now) + " at " + TimeText(now);
}

// The log is the BBS's too: it may be missing (then it is created under the
// name as written) but is never anything but a regular file we append to.
bool AppendToLog(BoardLog& log, std::string_view text) {
  ResolvedPath resolved = ResolveDosPath(log.logpath);
  if (resolved.status == ResolvedPath::kAmbiguous) return false;
  if (resolved.status == ResolvedPath::kFound && IsForeignSymlink(resolved.path)) {
    log.foreign_link = true;
    return false;
  }
  if (resolved.status == ResolvedPath::kFound && ProbeEntry(resolved.path) != EntryState::kReadable)
    return false;
  return AppendLine(resolved.path, text).ok();
}

}  // namespace

bool LogLine(BoardLog& log, std::string_view text) {
  if (AppendToLog(log, text)) return true;
  log.failed = true;
  return false;
}

std::string InteractiveStartLine() {
  return "DRAV v2 (Interactive) started" + Stamp();
}

std::string BatchStartLine() {
  return "DRAV v2 (Batch) started" + Stamp();
}

std::string CommandLineLogLine(std::string_view commandline) {
  return "Command Line: " + std::string(commandline);
}

std::string IndexRebuiltLine() {
  return "Index file rebuilt" + Stamp();
}

std::string RecoveredLine(int finished, int undone) {
  return "Journal recovered: " + std::to_string(finished) + " changes finished, " +
         std::to_string(undone) + " runs undone" + Stamp();
}

std::string JournalSetAsideLine(std::string_view name) {
  return "Journal of another user file set aside as " + std::string(name) + Stamp();
}

std::string LogFailedMessage(const BoardLog& log) {
  if (log.foreign_link)
    return "drav2: " + log.logpath + " is a symbolic link owned by another user; not followed.";
  return log.logpath + " could not be written.";
}

std::string_view LogFailedPause(const BoardLog& log) {
  if (log.foreign_link)
    return "BBS.LOG is a link owned by another user; not followed. Press any key to resume.";
  return "BBS.LOG could not be written. Press any key to resume.";
}
