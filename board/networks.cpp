/*
 * Parses comma-separated lines into parallel arrays of values and names, reading the same source
 * twice. The source must therefore replay its lines from the start on each call. If the first run
 * fails, the caller's table is untouched; if the second fails, it has already been resized and may
 * be partly filled, and the bool result is what tells.
 */
#include "board/networks.h"

#include <optional>
#include <string_view>

#include "base/numeric.h"

namespace {

constexpr int kMaxNetworks = 999;

struct NetworkLine {
  std::optional<int> number;  // none without a comma, or outside 16 bits
  int value = 0;
  std::string name;
};

std::optional<int> Read16(std::string_view text) {
  WholeNumber n = ReadInt16(text);
  if (!n.ok()) return std::nullopt;
  return static_cast<int>(n.value);
}

NetworkLine SplitLine(std::string_view line) {
  NetworkLine out;
  size_t first = line.find(',');
  if (first == std::string_view::npos) return out;
  out.number = Read16(line.substr(0, first));
  std::string_view rest = line.substr(first + 1);
  size_t second = rest.find(',');
  // A line with one comma keeps its number but has value 0, so "120,5" can stretch the table to
  // 120 entries without filling one.
  if (second == std::string_view::npos) return out;
  out.value = Read16(rest.substr(0, second)).value_or(0);
  // Commas after the second belong to the name.
  out.name = std::string(rest.substr(second + 1, kNetworkNameBytes));
  return out;
}

}  // namespace

std::string NetworkTable::Name(int n) const {
  if (n < 1 || n > size()) return "";
  return netname[n - 1];
}

bool BuildNetworkTable(const NetworkLines& lines, NetworkTable* table) {
  // Starting at 1 guarantees the element that the writes to index 0 below need, even with no
  // lines.
  int largest = 1;
  const bool sized = lines([&largest](std::string_view line) {
    NetworkLine split = SplitLine(line);
    if (split.number && *split.number > largest) largest = *split.number;
  });
  if (!sized) return false;
  if (largest > kMaxNetworks) largest = kMaxNetworks;

  table->netvalue.assign(largest, 0);
  table->netname.assign(largest, "");
  table->netvalue[0] = 1;
  table->netname[0] = "VirtualNET";
  return lines([table, largest](std::string_view line) {
    NetworkLine split = SplitLine(line);
    // When a number repeats, the last line with a nonzero value wins.
    if (!split.number || *split.number < 2 || *split.number > largest || split.value == 0) return;
    table->netvalue[*split.number - 1] = split.value;
    table->netname[*split.number - 1] = std::move(split.name);
  });
}

NetworkTable BuildNetworkTable(const std::vector<std::string>& lines) {
  NetworkTable table;
  BuildNetworkTable(
      [&lines](const std::function<void(std::string_view)>& visit) {
        for (const std::string& line : lines) visit(line);
        return true;
      },
      &table);
  return table;
}
