/*
 * Masks control bytes in a copy, leaving the length and bytes from 128 up unchanged.
 */
#include "batch/safe_text.h"

std::string DotControlBytes(std::string_view text) {
  std::string out(text);
  for (char& ch : out) {
    const auto byte = static_cast<unsigned char>(ch);
    if (byte < 32 || byte == 127) ch = '.';
  }
  return out;
}
