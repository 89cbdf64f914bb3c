/*
 * Trims and upper-cases without regard to locale: only spaces are cut and only a-z change.
 */
#include "platform/ascii.h"

std::string Trim(std::string_view text) {
  size_t first = text.find_first_not_of(' ');
  // substr would throw on npos, so empty and all-blank text leave here.
  if (first == std::string_view::npos) return "";
  size_t last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

std::string UpperAscii(std::string_view text) {
  std::string out(text);
  for (char& ch : out)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  return out;
}
