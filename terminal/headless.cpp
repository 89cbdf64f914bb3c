/*
 * Serves scripted keys in order; a wait calls on_wait before the empty check, so the hook can
 * still add a key.
 */
#include "terminal/headless.h"

void ScriptedKeys::Type(std::string_view text) {
  for (char ch : text) queue_.emplace_back(1, ch);
}

std::string ScriptedKeys::Poll() {
  if (queue_.empty()) return "";
  std::string key = std::move(queue_.front());
  queue_.pop_front();
  return key;
}

std::string ScriptedKeys::Wait() {
  if (on_wait) on_wait(queue_.size());
  if (queue_.empty()) throw KeysExhausted();
  return Poll();
}
