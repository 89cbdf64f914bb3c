#include "startup/failure.h"

StepResult Aborted(std::string_view path, std::string_view problem) {
  return StepResult{std::string(path) + std::string(problem) + " Program aborted.", ""};
}

StepResult LookupFailure(const FileLookup& lookup, std::string_view dospath) {
  switch (lookup.status) {
    case FileLookup::kReadable:
      return {};
    case FileLookup::kMissing:
      return Aborted(dospath, " not found.");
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
