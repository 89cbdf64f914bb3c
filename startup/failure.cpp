#include "startup/failure.h"

StepResult Aborted(std::string_view path, std::string_view problem) {
  return StepResult{std::string(path) + std::string(problem) + " Program aborted.", ""};
}

namespace {

// Which Linux path a DOS path was looked for under, and how its drive maps:
// "(looked for /BBS/DATA/NETWORKS.LST; DRAV_DRIVE_C is not set, so C: is /)".
std::string LookedFor(std::string_view dospath, const std::string& tried) {
  std::string text = "(looked for " + tried;
  if (const std::string mapping = DriveMapping(dospath); !mapping.empty())
    text += "; " + mapping;
  else if (!tried.starts_with('/'))
    text += " in the current directory";
  return text + ")";
}

bool IsDosPath(std::string_view path) {
  return path.find_first_of("\\/:") != std::string_view::npos;
}

// A file that is not there: when its directory is not there either, that is said
// instead, so a wrong data directory is not reported as a missing NETWORKS.LST.
StepResult Missing(const FileLookup& lookup, std::string_view dospath) {
  const size_t slash = dospath.find_last_of("\\/");
  if (slash != std::string_view::npos && slash > 0) {
    const std::string_view dir = dospath.substr(0, slash);
    if (const ResolvedPath found = ResolveDosPath(dir); found.status == ResolvedPath::kMissing) {
      StepResult result = Aborted("Data directory " + std::string(dir), " not found.");
      result.detail = LookedFor(dir, found.path);
      return result;
    }
  }
  StepResult result = Aborted(dospath, " not found.");
  if (IsDosPath(dospath)) result.detail = LookedFor(dospath, lookup.path);
  return result;
}

}  // namespace

StepResult LookupFailure(const FileLookup& lookup, std::string_view dospath) {
  switch (lookup.status) {
    case FileLookup::kReadable:
      return {};
    case FileLookup::kMissing:
      return Missing(lookup, dospath);
    case FileLookup::kUnreadable:
      return Aborted(dospath, " cannot be read.");
    case FileLookup::kAmbiguous: {
      StepResult result = Aborted(dospath, " matches more than one file.");
      for (const std::string& name : lookup.matches)
        result.detail += (result.detail.empty() ? "" : "  ") + name;
      return result;
    }
  }
  return {};
}

StepResult LookUpForReading(Console& console, int row, const std::string& dospath,
                            FileLookup* found) {
  console.Locate(row, 1);
  console.PrintLine("Checking for " + dospath);
  *found = FileExists(dospath);
  if (StepResult failed = LookupFailure(*found, dospath); !failed.ok()) return failed;
  console.Locate(row, 1);
  console.PrintLine("Opening, reading & closing " + dospath);
  return {};
}
