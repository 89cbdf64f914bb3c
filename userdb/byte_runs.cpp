#include "userdb/byte_runs.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {
uint64_t Word(const uint8_t* at) {
  uint64_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}
}  // namespace

ByteRun NextDifferingRun(std::span<const uint8_t> was, std::span<const uint8_t> now, int from) {
  const int size = static_cast<int>(was.size());
  const uint8_t* a = was.data();
  const uint8_t* b = now.data();
  int i = from;
  // A change of many records spends its time comparing copies that mostly agree: a
  // rest that agrees is found by one memcmp, blocks that agree are passed over by
  // memcmp too, many bytes at once; then eight bytes at a time, the first differing
  // byte found from the XOR of the words (little-endian: the lowest set bit).
  if (i >= size || std::memcmp(a + i, b + i, static_cast<size_t>(size - i)) == 0)
    return {std::max(i, size), 0};
  constexpr int kBlock = 64;
  while (i + kBlock <= size && std::memcmp(a + i, b + i, kBlock) == 0) i += kBlock;
  for (; i + 8 <= size; i += 8) {
    if (const uint64_t diff = Word(a + i) ^ Word(b + i); diff != 0) {
      if constexpr (std::endian::native == std::endian::little) i += std::countr_zero(diff) / 8;
      break;
    }
  }
  while (i < size && a[i] == b[i]) ++i;
  const int start = i;
  while (i < size && a[i] != b[i]) ++i;
  return {start, i - start};
}
