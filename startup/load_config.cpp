#include "startup/load_config.h"

#include <span>

#include "base/files.h"

namespace {

// Reads the first record of a configuration file into bytes, with progress on
// row `row`. A file shorter than the bytes this program uses is refused; one
// shorter than its record is read with the rest as zeros.
StepResult ReadConfigRecord(Console& console, int row, const std::string& name,
                            std::span<uint8_t> bytes, int64_t bytes_used) {
  FileLookup lookup;
  if (StepResult failed = LookUpForReading(console, row, name, &lookup); !failed.ok())
    return failed;
  RecordFile file;
  if (!file.Open(lookup.path, false).ok() || !file.ReadAt(0, bytes).ok())
    return Aborted(name, " cannot be read.");
  const int64_t length = file.Length();
  if (length < 0) return Aborted(name, " cannot be read.");
  if (length < bytes_used) return Aborted(name, " is too short.");
  return {};
}

}  // namespace

StepResult LoadSysPaths(Console& console, SysPaths* syspaths) {
  return ReadConfigRecord(console, 2, "SYSPATHS.CFG", syspaths->bytes, kSysPathsBytesUsed);
}

StepResult LoadMainConfig(Console& console, const std::string& cfgpath, MainConfig* mainconfig) {
  return ReadConfigRecord(console, 3, cfgpath, mainconfig->bytes, kMainConfigBytesUsed);
}
