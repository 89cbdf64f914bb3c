#include "startup/open_files.h"

#include <string>
#include <vector>

#include "board/log.h"
#include "platform/dospath.h"
#include "startup/failure.h"
#include "startup/state.h"
#include "userdb/opendb.h"
#include "userdb/rebuild.h"

namespace {

StepResult OpenFailure(OpenResult result, const std::string& dospath) {
  switch (result) {
    case OpenResult::kOk:
      return {};
    case OpenResult::kNotWritable:
      return Aborted(dospath, " cannot be opened for writing.");
    case OpenResult::kTooManyRecords:
      return Aborted(dospath, " holds more than 32767 records.");
    case OpenResult::kRebuildFailed:
      return Aborted(dospath, " could not be rebuilt.");
  }
  return {};
}

}  // namespace

StepResult OpenUserDatabase(ProgramState& state) {
  Console& console = state.console;
  const DataPaths& paths = state.paths;

  console.Locate(5, 1);
  console.PrintLine("Checking for " + paths.idxpath);
  FileLookup idx = FileExists(paths.idxpath);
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
    console.Flush();
    if (StepResult failed = OpenFailure(RebuildIndex(state.db, count, idx.path), paths.idxpath);
        !failed.ok())
      return failed;
    // The board may have made a case variant meanwhile (userfile.idx): then the
    // two programs would go on with different indexes.
    if (std::vector<std::string> names = NamesIgnoringCase(idx.path); names.size() > 1) {
      RemoveRebuiltIndex(state.db, idx.path);
      return LookupFailure({FileLookup::kAmbiguous, "", names}, paths.idxpath);
    }
    LogLine(state.log, IndexRebuiltLine());
  }
  return {};
}
