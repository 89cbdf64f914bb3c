#include "userdb/byte_runs.h"

#include <cstring>

ByteRun NextDifferingRun(std::span<const uint8_t> was, std::span<const uint8_t> now, int from) {
  const int size = static_cast<int>(was.size());
  int i = from;
  // Blocks at a time: a change of many records spends its time comparing copies
  // that mostly agree.
  while (i + 64 <= size && std::memcmp(was.data() + i, now.data() + i, 64) == 0) i += 64;
  while (i + 8 <= size && std::memcmp(was.data() + i, now.data() + i, 8) == 0) i += 8;
  while (i < size && was[i] == now[i]) ++i;
  const int start = i;
  while (i < size && was[i] != now[i]) ++i;
  return {start, i - start};
}
