#pragma once
// Key codes: one key as a 16-bit number, the first character in the low byte
// and the scan code of an extended key in the high byte.

#include <cstdint>
#include <string_view>

#include "platform/console.h"

using KeyCode = int16_t;

// REQUIRES: key is "", one character, or NUL + scan code.
KeyCode KeyCodeOf(std::string_view key);
// Blocks (in poll(2), via the console) until a key comes; never 0.
KeyCode WaitKeyCode(Console& console);
// 0 at once when no key is waiting.
KeyCode PollKeyCode(Console& console);

namespace key {
constexpr KeyCode kBackspace = 8, kTab = 9, kEnter = 13, kCtrlQ = 17, kCtrlY = 25, kEsc = 27;
constexpr KeyCode Extended(int scan) {
  return static_cast<KeyCode>(scan << 8);
}
constexpr KeyCode kHome = Extended(71), kUp = Extended(72), kLeft = Extended(75),
                  kRight = Extended(77), kEnd = Extended(79), kDown = Extended(80),
                  kIns = Extended(82), kDel = Extended(83), kCtrlLeft = Extended(115),
                  kCtrlRight = Extended(116);
}  // namespace key
