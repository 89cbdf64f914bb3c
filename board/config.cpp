#include "board/config.h"

#include <span>

#include "platform/dospath.h"
#include "platform/files.h"
#include "startup/failure.h"
#include "startup/state.h"
#include "userdb/records.h"
#include "userdb/userfile.h"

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
  if (file.Length() < bytes_used) return Aborted(name, " is too short.");
  return {};
}

}  // namespace

std::string SysPaths::datapath() const {
  return GetText(bytes, cfg::datapath);
}

int16_t MainConfig::defaultsecurity() const {
  return static_cast<int16_t>(GetInt(bytes, cfg::defaultsecurity));
}

int16_t MainConfig::defaulttimeperday() const {
  return static_cast<int16_t>(GetInt(bytes, cfg::defaulttimeperday));
}

StepResult LoadSysPaths(ProgramState& state) {
  return ReadConfigRecord(state.console, 2, "SYSPATHS.CFG", state.syspaths.bytes,
                          cfg::datapath.offset + cfg::datapath.width);
}

void BuildDataPaths(ProgramState& state) {
  DataPaths& paths = state.paths;
  paths.datadir = Trim(state.syspaths.datapath());
  paths.idxpath = paths.datadir + "\\" + std::string(kIdxName);
  paths.datpath = paths.datadir + "\\" + std::string(kDatName);
  paths.netpath = paths.datadir + "\\NETWORKS.LST";
  paths.logpath = paths.datadir + "\\BBS.LOG";
  paths.cfgpath = "MAIN.CFG";
}

StepResult LoadMainConfig(ProgramState& state) {
  return ReadConfigRecord(state.console, 3, state.paths.cfgpath, state.mainconfig.bytes,
                          cfg::defaulttimeperday.offset + cfg::defaulttimeperday.width);
}
