/*
 * Turns the outcome of a failed change into text for the user. FailedAt fills in the status,
 * FaultClause words its fault, FailureText adds the file that could not be put back, and the two
 * message functions build the full prompt from these.
 */
#include "userdb/change_status.h"

namespace {
constexpr std::string_view kPressAnyKey = " Press any key to resume.";

std::string Number(int n) {
  return std::to_string(n);
}

std::string FaultClause(const WriteStatus& status) {
  const std::string file(status.file);
  switch (status.fault) {
    case ChangeFault::kReadFailed:
      return "Read from " + file + " failed at record " + Number(status.recno);
    case ChangeFault::kPastTheEnd:
      return "Record " + Number(status.recno) + " is past the end of " + file;
    case ChangeFault::kNotTheOpenFile:
      return file + " is no longer the file that was opened";
    case ChangeFault::kStatFailed:
      return "Status of " + file + " could not be read at record " + Number(status.recno);
    case ChangeFault::kJournalFailed:
      return "Journal write failed; nothing was changed";
    case ChangeFault::kInterrupted:
      return "Stopped by signal while waiting for " + file;
    // These share the closing wording. With no default label, a compiler's switch warning can
    // point out a new fault that has no clause.
    case ChangeFault::kWriteFailed:
    case ChangeFault::kSyncFailed:
    case ChangeFault::kNone:
      break;
  }
  return "Write to " + file + " failed at record " + Number(status.recno);
}
}  // namespace

// The status keeps only a view of `file`, so the name must outlive it, as kDatName and kIdxName
// do.
WriteStatus FailedAt(std::string_view file, int n, ChangeFault fault) {
  WriteStatus status;
  status.fault = fault;
  status.file = file;
  status.recno = n;
  return status;
}

std::string FailureText(const WriteStatus& status) {
  std::string text = FaultClause(status);
  if (!status.not_put_back.empty())
    text += "; " + std::string(status.not_put_back) + " not put back";
  return text;
}

// A failed put-back outranks the fault: its warning replaces the clause, cause and file name
// included.
std::string WriteFailureMessage(const WriteStatus& status) {
  if (!status.not_put_back.empty())
    return "Write failed at record " + Number(status.recno) + "; files may disagree!" +
           std::string(kPressAnyKey);
  return FailureText(status) + "." + std::string(kPressAnyKey);
}

// Differs from WriteFailureMessage only when the put-back failed.
std::string AppendFailureMessage(const WriteStatus& status) {
  if (!status.not_put_back.empty())
    return "Append failed at record " + Number(status.recno) + "; files not cut back!" +
           std::string(kPressAnyKey);
  return WriteFailureMessage(status);
}
