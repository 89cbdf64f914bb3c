// The numeric reader against strtod wherever both read the same language:
// blanks, sign, digits, point, digits, exponent (no hex, no inf or nan, no
// other white space). Both must take the same characters and give the same value.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/numeric.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

bool BothApply(const std::string& text) {
  for (char ch : text) {
    if (ch == '\0') return false;
    if (std::string_view("xXpPiInN\t\n\v\f\r").find(ch) != std::string_view::npos) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const NumberText ours = ReadNumber(text);
  Check(ours.length <= text.size());
  if (!BothApply(text)) return 0;

  char* end = nullptr;
  const double theirs = std::strtod(text.c_str(), &end);
  const size_t taken = static_cast<size_t>(end - text.c_str());
  // strtod takes blanks alone as nothing too; a bare sign or point is no number for either.
  Check(ours.length == taken);
  if (taken == 0) {
    Check(ours.value == 0);
    return 0;
  }
  // Below the normal range strtod may keep a subnormal where the reader gives 0;
  // every use of a number rounds both to 0.
  if (std::fpclassify(theirs) == FP_SUBNORMAL) {
    Check(ours.value == 0 || ours.value == theirs);
    return 0;
  }
  Check(ours.value == theirs);
  // Rounding: halves to the even neighbour, as the default rounding mode does.
  if (std::fabs(theirs) < 9e15) {
    const WholeNumber whole = RoundToRange(theirs, INT64_MIN, INT64_MAX);
    Check(whole.ok() && whole.value == static_cast<int64_t>(std::nearbyint(theirs)));
  }
  return 0;
}
