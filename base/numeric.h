#pragma once
// The one way text becomes a number: the longest leading part that reads as a
// decimal number (blanks, sign, digits, point, digits, exponent), 0 when there
// is none; computed exactly, then rounded half to even into the target type.

#include <cstddef>
#include <cstdint>
#include <string_view>

struct NumberText {
  double value = 0;   // +-inf when the digits overflow a double
  size_t length = 0;  // characters taken, leading blanks included; 0 when no number
};
NumberText ReadNumber(std::string_view text);

enum class Fit { kOk, kTooLow, kTooHigh, kNotFinite };
struct WholeNumber {
  int64_t value = 0;  // the rounded value when it fits a 64-bit integer
  Fit fit = Fit::kOk;
  bool ok() const { return fit == Fit::kOk; }
};
// Rounds half to even; fit says whether the result lies in [lo, hi]. Never wraps.
WholeNumber RoundToRange(double value, int64_t lo, int64_t hi);
// Shorthands over ReadNumber for the 16-bit numbers that record numbers,
// field numbers and network numbers are read as.
WholeNumber ReadInt16(std::string_view text);
// Half to even into single precision, limited to the largest finite float.
float RoundToReal32(double value);
