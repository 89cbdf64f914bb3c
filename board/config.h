#pragma once
// The BBS's own configuration: the path record SYSPATHS.CFG, the main record
// MAIN.CFG (two defaults), and the data paths derived from them.

#include <array>
#include <cstdint>
#include <string>

#include "userdb/records.h"

// The members of the two records that this program reads.
namespace cfg {
inline constexpr Member datapath{"datapath", 80, 40, Encoding::kText};
inline constexpr Member defaultsecurity{"defaultsecurity", 298, 2, Encoding::kInt16};
inline constexpr Member defaulttimeperday{"defaulttimeperday", 300, 2, Encoding::kInt16};
}  // namespace cfg

struct SysPaths {
  std::array<uint8_t, 360> bytes{};
  std::string datapath() const;  // bytes 80-119 as stored
};

struct MainConfig {
  std::array<uint8_t, 368> bytes{};
  int16_t defaultsecurity() const;    // bytes 298-299
  int16_t defaulttimeperday() const;  // bytes 300-301
};

// A record is refused when the file ends before the last byte this program reads.
inline constexpr int64_t kSysPathsBytesUsed = cfg::datapath.offset + cfg::datapath.width;
inline constexpr int64_t kMainConfigBytesUsed =
    cfg::defaulttimeperday.offset + cfg::defaulttimeperday.width;

// DOS forms, as the messages show them; base/dospath.h maps them to Linux.
struct DataPaths {
  std::string datadir;
  std::string idxpath;
  std::string datpath;
  std::string netpath;
  std::string logpath;
  std::string jnlpath;  // DRAV2.JNL, the journal of the changes drav2 makes
  std::string cfgpath = "MAIN.CFG";
};

// The data directory is datapath without its blanks at both ends; MAIN.CFG is
// always taken from the current directory.
DataPaths BuildDataPaths(const SysPaths& syspaths);
