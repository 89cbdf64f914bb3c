#include "base/ascii.h"

#include <cstdint>
#include <cstring>

std::string Trim(std::string_view text) {
  size_t first = text.find_first_not_of(' ');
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

std::string_view TrimBlanksAndNuls(std::string_view text) {
  // A word holds nothing but 0x20 and 0x00 bytes when no other bit is set.
  constexpr uint64_t kNotBlank = ~0x2020202020202020ull;
  auto padding = [&](size_t at) {
    uint64_t x;
    std::memcpy(&x, text.data() + at, 8);
    return (x & kNotBlank) == 0;
  };
  auto blank = [](char ch) { return ch == ' ' || ch == '\0'; };
  size_t first = 0, last = text.size();
  while (last - first >= 8 && padding(last - 8)) last -= 8;
  while (last > first && blank(text[last - 1])) --last;
  while (last - first >= 8 && padding(first)) first += 8;
  while (first < last && blank(text[first])) ++first;
  return text.substr(first, last - first);
}
