#pragma once
// INT, TERM and HUP are held while a change to the data files is written and
// acted on right after it, so no record is left half-changed.

class HeldSignals {
 public:
  HeldSignals();
  ~HeldSignals();
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;
};
