#pragma once
// The terminal bell, rung at most once per kBellGapMs: a pasted megabyte of keys
// the line editor refuses would otherwise ring a million times and take seconds.

#include <cstdint>

inline constexpr int64_t kBellGapMs = 100;

class BellGate {
 public:
  // True when a bell asked for at now_ms (a steady clock) is to be sent.
  bool Ring(int64_t now_ms) {
    if (rung_ && now_ms - last_ < kBellGapMs) return false;
    rung_ = true;
    last_ = now_ms;
    return true;
  }

 private:
  bool rung_ = false;
  int64_t last_ = 0;
};
