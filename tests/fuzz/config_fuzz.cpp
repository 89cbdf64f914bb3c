// The board's files as start-up reads them, each from arbitrary bytes:
// NETWORKS.LST gives a table of 1 to 999 entries whose first is VirtualNET and
// whose names fit the screen; SYSPATHS.CFG gives data paths built from the
// trimmed data directory; MAIN.CFG gives the two defaults from their bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/ascii.h"
#include "base/dospath.h"
#include "base/files.h"
#include "board/config.h"
#include "board/networks.h"
#include "startup/load_config.h"
#include "startup/load_networks.h"
#include "terminal/headless.h"
#include "tests/fuzz/in_board.h"
#include "tests/support/temp_dir.h"
#include "tools/bbsgen/bbsgen.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// The files go into a directory of the target's own; nothing outside it is touched.
struct FuzzBoard {
  FuzzBoard() { fault::Confine(dir.path()); }
  TempDir dir;
};

const std::string& Board() {
  static const FuzzBoard board;
  return board.dir.path();
}

void CheckNetworks(Console& console) {
  NetworkTable table;
  if (!LoadNetworks(console, "NETWORKS.LST", &table).ok()) return;
  Check(table.size() >= 1 && table.size() <= 999);
  Check(table.netvalue.size() == table.netname.size());
  Check(table.Name(1) == "VirtualNET" && table.netvalue[0] == 1);
  for (int n = 2; n <= table.size(); ++n) {
    Check(table.netname[n - 1].size() <= kNetworkNameBytes);
    if (table.netvalue[n - 1] == 0) Check(table.netname[n - 1].empty());
  }
  for (int n : {-32768, -1, 0, table.size() + 1, 32767}) Check(table.Name(n).empty());
}

void CheckSysPaths(Console& console) {
  SysPaths syspaths;
  if (!LoadSysPaths(console, &syspaths).ok()) return;
  const DataPaths paths = BuildDataPaths(syspaths);
  Check(paths.datadir == Trim(syspaths.datapath()));
  Check(paths.idxpath == paths.datadir + "\\USERFILE.IDX");
  Check(paths.datpath == paths.datadir + "\\USERFILE.DAT");
  Check(paths.netpath == paths.datadir + "\\NETWORKS.LST");
  Check(paths.logpath == paths.datadir + "\\BBS.LOG");
  Check(paths.cfgpath == "MAIN.CFG");
  // Looking the paths up reads only directories; the seam keeps it inside the board.
  FileExists(paths.idxpath);
  FileExists(paths.netpath);
}

void CheckMainConfig(Console& console, const std::vector<uint8_t>& bytes) {
  MainConfig config;
  if (!LoadMainConfig(console, "MAIN.CFG", &config).ok()) return;
  Check(bytes.size() >= static_cast<size_t>(kMainConfigBytesUsed));
  Check(config.defaultsecurity() == static_cast<int16_t>(bytes[298] | bytes[299] << 8));
  Check(config.defaulttimeperday() == static_cast<int16_t>(bytes[300] | bytes[301] << 8));
}

}  // namespace

// Input: one byte choosing the file, then the file's bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const InBoard in_board(Board());
  const std::vector<uint8_t> bytes(data + 1, data + size);
  static const char* const kNames[] = {"NETWORKS.LST", "SYSPATHS.CFG", "MAIN.CFG"};
  const int which = data[0] % 3;
  Check(WriteFileBytes(kNames[which], bytes));
  HeadlessConsole headless;
  switch (which) {
    case 0:
      CheckNetworks(headless.console);
      break;
    case 1:
      CheckSysPaths(headless.console);
      break;
    case 2:
      CheckMainConfig(headless.console, bytes);
      break;
  }
  return 0;
}
