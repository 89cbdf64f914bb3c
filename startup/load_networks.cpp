#include "startup/load_networks.h"

#include <vector>

#include "platform/files.h"

StepResult LoadNetworks(Console& console, const std::string& netpath, NetworkTable* networks) {
  FileLookup lookup;
  if (StepResult failed = LookUpForReading(console, 4, netpath, &lookup); !failed.ok())
    return failed;
  std::vector<std::string> lines;
  if (!ReadTextLines(lookup.path, &lines).ok()) return Aborted(netpath, " cannot be read.");
  *networks = BuildNetworkTable(lines);
  return {};
}
