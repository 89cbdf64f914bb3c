/*
 * Both case functions work on a copy, leaving the caller's text alone.
 */
#include "base/ascii.h"

#include <cstdint>
#include <cstring>

std::string Trim(std::string_view text) {
  size_t first = text.find_first_not_of(' ');
  // Empty or all-blank text ends here, so the search for last always succeeds.
  if (first == std::string_view::npos) return "";
  size_t last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

std::string UpperAscii(std::string_view text) {
  std::string out(text);
  for (char& ch : out) ch = UpperAsciiChar(ch);
  return out;
}

std::string LowerAscii(std::string_view text) {
  std::string out(text);
  for (char& ch : out) ch = LowerAsciiChar(ch);
  return out;
}
