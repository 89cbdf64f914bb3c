/*
 * Packs a key's one or two bytes into one number, 0 for no key.
 */
#include "terminal/keycode.h"

KeyCode KeyCodeOf(std::string_view key) {
  uint8_t low = key.size() > 0 ? static_cast<uint8_t>(key[0]) : 0;
  uint8_t high = key.size() > 1 ? static_cast<uint8_t>(key[1]) : 0;
  // Scan code 133 gives 133 << 8 = 34048, which KeyCode holds as -31488.
  return static_cast<KeyCode>(static_cast<uint16_t>(high << 8 | low));
}

KeyCode WaitKeyCode(Console& console) {
  return KeyCodeOf(console.WaitInKey());
}

KeyCode PollKeyCode(Console& console) {
  return KeyCodeOf(console.InKey());
}
