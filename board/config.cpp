/*
 * Reads members out of the raw configuration records and derives the data file paths. Names are
 * joined with backslashes, since these are DOS forms.
 */
#include "board/config.h"

#include "base/ascii.h"
#include "userdb/journal.h"
#include "userdb/records.h"
#include "userdb/userfile.h"

std::string SysPaths::datapath() const {
  return GetText(bytes, cfg::datapath);
}

int16_t MainConfig::defaultsecurity() const {
  // The member is two bytes wide, so narrowing the result of GetInt loses nothing.
  return static_cast<int16_t>(GetInt(bytes, cfg::defaultsecurity));
}

int16_t MainConfig::defaulttimeperday() const {
  return static_cast<int16_t>(GetInt(bytes, cfg::defaulttimeperday));
}

DataPaths BuildDataPaths(const SysPaths& syspaths) {
  DataPaths paths;
  // Trimmed first, because every path below except cfgpath is built on it.
  paths.datadir = Trim(syspaths.datapath());
  paths.idxpath = paths.datadir + "\\" + std::string(kIdxName);
  paths.datpath = paths.datadir + "\\" + std::string(kDatName);
  paths.netpath = paths.datadir + "\\NETWORKS.LST";
  paths.logpath = paths.datadir + "\\BBS.LOG";
  paths.jnlpath = paths.datadir + "\\" + std::string(kJournalName);
  paths.cfgpath = "MAIN.CFG";
  return paths;
}
