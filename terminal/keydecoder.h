#pragma once
// Turns the bytes a terminal sends into keys in the console's form: one
// character, or NUL + scan code. Escape sequences may arrive split across
// reads; an Esc that nothing follows within the delay is the Esc key.

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

constexpr int kDefaultEscDelayMs = 100;

// The Esc delay that ESCDELAY asks for, in milliseconds (unset or invalid: the default).
int EscDelayFrom(const char* value);

class KeyDecoder {
 public:
  explicit KeyDecoder(int esc_delay_ms = kDefaultEscDelayMs) : delay_ms_(esc_delay_ms) {}

  // Bytes read from the terminal at time now (milliseconds on a steady clock).
  void Feed(std::string_view bytes, int64_t now);
  // The next complete key, or "" when none is complete at time now.
  // Byte 26 (Ctrl-Z) comes out as a key like the others; the session acts on it.
  std::string Next(int64_t now);
  // Milliseconds from now until an incomplete sequence is given up as keys; -1 when none waits.
  int WaitMs(int64_t now) const;
  // Forgets everything not yet decoded.
  void Clear() {
    pending_.clear();
    ready_.clear();
  }

 private:
  std::string Decode(bool timed_out);
  enum class Step { kKey, kDropped, kWait };
  Step DecodeByte(std::string& key);
  Step DecodeEscape(bool timed_out, std::string& key);
  Step DecodeCharacter(bool timed_out, std::string& key);

  int delay_ms_;
  std::string pending_;
  std::deque<std::string> ready_;
  int64_t last_feed_ = 0;
};
