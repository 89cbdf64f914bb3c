#pragma once
// Where two copies of a record differ, as runs of bytes: a change writes only these.

#include <cstdint>
#include <span>
#include <vector>

struct ByteRun {
  int offset;
  int length;
};

// The runs of bytes where `now` differs from `was`, in order; bytes that agree are
// never inside a run, however short the gap. REQUIRES: equal sizes.
std::vector<ByteRun> DifferingRuns(std::span<const uint8_t> was, std::span<const uint8_t> now);
