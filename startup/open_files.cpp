/*
 * Opens the index and the user file for the rest of the program, showing progress on fixed console
 * rows. The look-up of the index picks the path: one that is there is opened at once, while a
 * missing one is only noted, since its rebuild needs the user file open and the record count
 * first. A failure returns early as a StepResult, and after a rebuild its detail also names what
 * was left on disk. Database handles, browse position and log all live in the ProgramState passed
 * in.
 */
#include "startup/open_files.h"

#include <filesystem>
#include <string>
#include <vector>

#include "base/dospath.h"
#include "board/log.h"
#include "startup/failure.h"
#include "startup/state.h"
#include "userdb/opendb.h"
#include "userdb/rebuild.h"

namespace {

// Turns an open result into a step result that callers test with ok(); kOk gives the empty,
// successful one. dospath is the name shown to the user, not the path found on disk.
StepResult OpenFailure(OpenResult result, const std::string& dospath) {
  switch (result) {
    case OpenResult::kOk:
      return {};
    case OpenResult::kNotWritable:
      return Aborted(dospath, " cannot be opened for writing.");
    case OpenResult::kForeignLink:
      return Aborted(dospath, " is a symbolic link owned by another user; not followed.");
    case OpenResult::kTooManyRecords:
      return Aborted(dospath, " holds more than 32767 records.");
    case OpenResult::kRebuildFailed:
      return Aborted(dospath, " could not be rebuilt.");
  }
  // Reached only by a value without a case above, and it counts as success, so a new enumerator
  // needs its own message in the switch.
  return {};
}

// The full name, so it can be found whatever directory the reader is in.
std::string Where(const std::string& path) {
  // With an error code absolute() reports failure here instead of throwing, and the path is then
  // told as given. The tidying works on the text alone: /a/b/../c becomes /a/c without a look at
  // the disk.
  std::error_code ec;
  const std::filesystem::path full = std::filesystem::absolute(path, ec);
  return ec ? path : full.lexically_normal().string();
}

std::string RebuiltIndexLeft(const std::string& path) {
  return "The rebuilt index " + Where(path) + " is left behind.";
}

// What a rebuild made and could not remove, and where.
std::string LeftBehind(const RebuildReport& report) {
  // An empty string means nothing was left, which Joined then drops without a stray separator.
  switch (report.left) {
    case RebuildReport::Left::kNothing:
      return "";
    case RebuildReport::Left::kTemporaryFile:
      return "The temporary file " + Where(report.left_path) + " is left behind.";
    case RebuildReport::Left::kRebuiltIndex:
      return RebuiltIndexLeft(report.left_path);
  }
  return "";
}

// Two spaces part the sentences only when both are there: "" and "B." give "B.", "A." and "B."
// give "A.  B.".
std::string Joined(const std::string& a, const std::string& b) {
  return a.empty() ? b : b.empty() ? a : a + "  " + b;
}

}  // namespace

StepResult OpenUserDatabase(ProgramState& state) {
  Console& console = state.console;
  const DataPaths& paths = state.paths;

  console.Locate(5, 1);
  console.PrintLine("Checking for " + paths.idxpath);
  FileLookup idx = FileExists(paths.idxpath);
  // Only a missing index leads to a rebuild; every other status goes through LookupFailure below.
  const bool rebuild = idx.status == FileLookup::kMissing;
  if (rebuild) {
    console.Locate(7, 1);
    console.Color(12, 0);
    console.PrintLine(paths.idxpath + " not found. Will rebuild it.");
    console.Color(7, 0);
  } else {
    // Anything there that is not a readable file is never rebuilt over.
    if (StepResult failed = LookupFailure(idx, paths.idxpath); !failed.ok()) return failed;
    console.Locate(5, 1);
    console.PrintLine("Prepping index file: " + paths.idxpath);
    if (StepResult failed = OpenFailure(OpenIndexFile(state.db, idx.path), paths.idxpath);
        !failed.ok())
      return failed;
  }

  console.Locate(6, 1);
  console.PrintLine("Checking for " + paths.datpath);
  FileLookup dat = FileExists(paths.datpath);
  if (StepResult failed = LookupFailure(dat, paths.datpath); !failed.ok()) return failed;
  console.Locate(6, 1);
  console.PrintLine("Prepping user file: " + paths.datpath);
  int count = 0;
  if (StepResult failed = OpenFailure(OpenUserFile(state.db, dat.path, &count), paths.datpath);
      !failed.ok())
    return failed;
  state.browse.count = count;
  state.browse.current = count > 0 ? 1 : 0;

  if (rebuild) {
    console.Locate(8, 1);
    console.Color(14, 0);
    console.PrintLine("Re-building index file. Please stand by.");
    // Sends the notice out before the rebuild, which returns only when it is done.
    console.Flush();
    RebuildReport report;
    const OpenResult rebuilt = RebuildIndex(state.db, count, idx.path, &report);
    if (StepResult failed = OpenFailure(rebuilt, paths.idxpath); !failed.ok()) {
      if (report.directory_not_synced) failed.detail = "The data directory could not be synced.";
      failed.detail = Joined(failed.detail, LeftBehind(report));
      return failed;
    }
    // The board may have made a case variant meanwhile (userfile.idx): then the
    // two programs would go on with different indexes.
    if (std::vector<std::string> names = NamesIgnoringCase(idx.path); names.size() > 1) {
      // The names were gathered before this removal, so the failure below still carries every
      // spelling found.
      const bool removed = RemoveRebuiltIndex(state.db, idx.path);
      StepResult failed = LookupFailure({FileLookup::kAmbiguous, "", names}, paths.idxpath);
      if (!removed) failed.detail = Joined(failed.detail, RebuiltIndexLeft(idx.path));
      failed.detail = Joined(failed.detail, LeftBehind(report));
      return failed;
    }
    // The index is whole and in place; a second name of it is said, and the start-up goes on.
    if (report.left != RebuildReport::Left::kNothing) {
      console.Color(12, 0);
      console.SetRowStream(RowStream::kError);
      console.PrintLine(LeftBehind(report));
      console.SetRowStream(RowStream::kOutput);
      console.Color(7, 0);
    }
    // Logged only after the checks above, so a rebuild that failed or was taken back leaves no
    // such line.
    LogLine(state.log, IndexRebuiltLine());
  }
  return {};
}
