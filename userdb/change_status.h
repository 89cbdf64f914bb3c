#pragma once
// What became of a change to the database files, and the texts that say so.

#include <string>
#include <string_view>

inline constexpr std::string_view kDatName = "USERFILE.DAT";
inline constexpr std::string_view kIdxName = "USERFILE.IDX";
inline constexpr std::string_view kJnlName = "DRAV2.JNL";

enum class ChangeFault {
  kNone,
  kReadFailed,      // a read failed; nothing was written
  kPastTheEnd,      // the record (or entry) is no longer wholly in its file; what the
                    // change wrote was put back
  kNotTheOpenFile,  // the file's name no longer names the open file; nothing was written
  kStatFailed,      // the file's length or identity could not be read; nothing more was written
  kWriteFailed,     // a write or sync failed; what the change wrote was put back
  kSyncFailed,      // the closing sync of a change of many records failed; the writes stay
  kJournalFailed,   // DRAV2.JNL could not be written or synced; nothing of the change was
  kInterrupted,     // an ending signal came while the change waited for DRAV2.JNL's lock;
                    // nothing was written, and the signal is still pending
};

// The outcome of a change; on failure, the file and record it failed at.
struct [[nodiscard]] WriteStatus {
  ChangeFault fault = ChangeFault::kNone;
  std::string_view file;  // kDatName or kIdxName when !ok()
  int recno = 0;
  // kWriteFailed: the file that could not be put back too (the files may now
  // disagree); empty when everything was put back.
  std::string_view not_put_back;
  bool wrote_index = false;
  bool wrote_user = false;
  bool ok() const { return fault == ChangeFault::kNone; }
};

WriteStatus FailedAt(std::string_view file, int n, ChangeFault fault = ChangeFault::kWriteFailed);

// The failure as one clause without an ending: "Write to USERFILE.DAT failed at record
// 12", "Read from ...", "Record 5 is past the end of USERFILE.DAT", "USERFILE.IDX is no
// longer the file that was opened", "Status of USERFILE.DAT could not be read at record
// 5", "Write to ... failed at record 7; USERFILE.IDX not put back" (the put-back's clause
// after any of them), "Journal write failed; nothing was changed", "Stopped by signal
// while waiting for DRAV2.JNL". REQUIRES: !ok() and not kSyncFailed.
std::string FailureText(const WriteStatus& status);
// For the StatusLine: FailureText + ". Press any key to resume.", or, when the
// put-back failed too, "Write failed at record N; files may disagree! ...".
std::string WriteFailureMessage(const WriteStatus& status);
// The same for Append, whose put-back is the cut-back of both files.
std::string AppendFailureMessage(const WriteStatus& status);
