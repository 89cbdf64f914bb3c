// The one-item entry over an arbitrary key script at an arbitrary place: it
// writes only its own row, never past column 80, and the value it gives holds
// only typed characters and fits the row.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "screen/primitives.h"
#include "terminal/headless.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

// Input: the row and the column, then the keys (a NUL and the next byte make an extended key).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  HeadlessConsole headless;
  Console& console = headless.console;
  console.SetMode(ConsoleMode::kFullScreen);
  const int row = 1 + data[0] % kRows;
  const int col = 1 + data[1] % kCols;
  for (size_t i = 2; i < size; ++i) {
    if (data[i] == 0 && i + 1 < size) {
      headless.keys.Extended(data[++i]);
    } else {
      headless.keys.Key(std::string(1, static_cast<char>(data[i])));
    }
  }
  const Page before = console.Shown();
  console.Locate(row, col);
  std::string value;
  bool returned = false;
  try {
    value = ConsoleInput(console);
    returned = true;
  } catch (const KeysExhausted&) {
  }
  if (returned) {
    Check(value.size() <= static_cast<size_t>(kCols));
    for (char ch : value) Check(static_cast<unsigned char>(ch) >= 32);
  }
  const Page& after = console.Shown();
  for (int r = 1; r <= kRows; ++r) {
    if (r == row) continue;
    Check(after.Text(r) == before.Text(r));
  }
  Check(after.row == row);
  return 0;
}
