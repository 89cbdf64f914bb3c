#pragma once
// Where two copies of a record differ, as runs of bytes: a change writes only these.

#include <cstdint>
#include <span>

struct ByteRun {
  int offset;
  int length;  // 0: no run
};

// The first run of bytes at or after `from` where `now` differs from `was`; bytes
// that agree are never inside a run, however short the gap. Walk them with
//   for (ByteRun r = NextDifferingRun(was, now, 0); r.length > 0;
//        r = NextDifferingRun(was, now, r.offset + r.length))
// REQUIRES: equal sizes.
ByteRun NextDifferingRun(std::span<const uint8_t> was, std::span<const uint8_t> now, int from);
