#pragma once
// The console without a terminal, for tests: keys come from a script and the
// pages are read directly from the model.

#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/console.h"
#include "terminal/keycode.h"

// Thrown when the program waits for a key that the script does not have:
// a test fails at once instead of hanging.
struct KeysExhausted : std::runtime_error {
  KeysExhausted()
      : std::runtime_error("the key script ran dry while the program waited for a key") {}
};

class ScriptedKeys : public KeySource {
 public:
  // Each character of text is one ordinary key.
  void Type(std::string_view text);
  // One key in the console's form: a single character, or NUL + scan code.
  void Key(std::string key) { queue_.push_back(std::move(key)); }
  void Extended(int scan) { Key(std::string(1, '\0') + static_cast<char>(scan)); }
  bool Empty() const { return queue_.empty(); }
  size_t Left() const { return queue_.size(); }

  std::string Poll() override;
  std::string Wait() override;

  // Called each time the program waits for a key, with the number of keys left,
  // so a test can see the screen as it stood at that wait.
  std::function<void(size_t left)> on_wait;

 private:
  std::deque<std::string> queue_;
};

// Counts beeps and flushes so tests can see them; shows nothing.
class NullDisplay : public Display {
 public:
  void Flush(const Console&) override { ++flushes; }
  void Beep() override { ++beeps; }
  int beeps = 0;
  int flushes = 0;
};

// A console with a key script: what every in-process test drives.
struct HeadlessConsole {
  ScriptedKeys keys;
  NullDisplay display;
  Console console{keys, display};
};
