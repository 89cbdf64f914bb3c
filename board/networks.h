#pragma once
// The BBS's network list, NETWORKS.LST: number, value, name per line.

#include <string>
#include <vector>

struct NetworkTable {
  // Entry n at [n - 1]; entry 1 is always "VirtualNET".
  std::vector<int> netvalue{1};
  std::vector<std::string> netname{"VirtualNET"};
  int size() const { return static_cast<int>(netname.size()); }
  // Any 16-bit number: the entry's name, or "" outside 1..size.
  std::string Name(int n) const;
};

// The table the lines of NETWORKS.LST define: sized by the largest number
// (at most 999), filled by the lines whose number is 2..size and value not 0.
NetworkTable BuildNetworkTable(const std::vector<std::string>& lines);
