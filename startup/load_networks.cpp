#include "startup/load_networks.h"

#include <functional>
#include <string_view>

#include "base/files.h"

StepResult LoadNetworks(Console& console, const std::string& netpath, NetworkTable* networks) {
  FileLookup lookup;
  if (StepResult failed = LookUpForReading(console, 4, netpath, &lookup); !failed.ok())
    return failed;
  // Read line by line in both passes: a huge file costs time, never memory.
  auto lines = [&lookup](const std::function<void(std::string_view)>& visit) {
    return ForEachTextLine(lookup.path, kNetworkLineBytes, visit).ok();
  };
  if (!BuildNetworkTable(lines, networks)) return Aborted(netpath, " cannot be read.");
  return {};
}
