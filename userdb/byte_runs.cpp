#include "userdb/byte_runs.h"

std::vector<ByteRun> DifferingRuns(std::span<const uint8_t> was, std::span<const uint8_t> now) {
  std::vector<ByteRun> runs;
  const int size = static_cast<int>(was.size());
  for (int i = 0; i < size;) {
    if (was[i] == now[i]) {
      ++i;
      continue;
    }
    const int start = i;
    while (i < size && was[i] != now[i]) ++i;
    runs.push_back({start, i - start});
  }
  return runs;
}
