#pragma once
// The BBS's network list, NETWORKS.LST: number, value, name per line.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct NetworkTable {
  // Entry n at [n - 1]; entry 1 is always "VirtualNET".
  std::vector<int> netvalue{1};
  std::vector<std::string> netname{"VirtualNET"};
  int size() const { return static_cast<int>(netname.size()); }
  // Any 16-bit number: the entry's name, or "" outside 1..size.
  std::string Name(int n) const;
};

// A name is cut to what the screen can show; a line is read from its first
// kNetworkLineBytes bytes, so the file may be of any size.
inline constexpr size_t kNetworkNameBytes = 80;
inline constexpr size_t kNetworkLineBytes = 1024;

// Hands every line of the file to visit, once per call; false when the file cannot be read.
using NetworkLines = std::function<bool(const std::function<void(std::string_view)>& visit)>;

// The table the lines of NETWORKS.LST define: sized by the largest number
// (at most 999) in a first pass over the lines, filled in a second by the lines
// whose number is 2..size and value not 0. Only the table is kept.
bool BuildNetworkTable(const NetworkLines& lines, NetworkTable* table);
NetworkTable BuildNetworkTable(const std::vector<std::string>& lines);
