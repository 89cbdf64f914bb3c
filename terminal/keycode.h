#pragma once
// Key codes: one key as a 16-bit number, the first character in the low byte
// and the scan code of an extended key in the high byte.

#include <cstdint>
#include <string_view>

#include "terminal/console.h"

using KeyCode = int16_t;

// REQUIRES: key is "", one character, or NUL + scan code.
KeyCode KeyCodeOf(std::string_view key);
// Blocks (in poll(2), via the console) until a key comes; never 0.
KeyCode WaitKeyCode(Console& console);
// 0 at once when no key is waiting.
KeyCode PollKeyCode(Console& console);

// Scan codes of the PC keyboard, for the key decoder and for key scripts.
namespace scan {
constexpr int kF1 = 59, kF10 = 68, kHome = 71, kUp = 72, kPgUp = 73, kLeft = 75, kRight = 77,
              kEnd = 79, kDown = 80, kPgDn = 81, kIns = 82, kDel = 83, kCtrlLeft = 115,
              kCtrlRight = 116, kF11 = 133, kF12 = 134;
}

namespace key {
constexpr KeyCode kBackspace = 8, kTab = 9, kEnter = 13, kCtrlQ = 17, kCtrlY = 25, kEsc = 27;
constexpr KeyCode Extended(int scan_code) {
  return static_cast<KeyCode>(scan_code << 8);
}
constexpr KeyCode kHome = Extended(scan::kHome), kUp = Extended(scan::kUp),
                  kLeft = Extended(scan::kLeft), kRight = Extended(scan::kRight),
                  kEnd = Extended(scan::kEnd), kDown = Extended(scan::kDown),
                  kIns = Extended(scan::kIns), kDel = Extended(scan::kDel),
                  kCtrlLeft = Extended(scan::kCtrlLeft), kCtrlRight = Extended(scan::kCtrlRight);
}  // namespace key
