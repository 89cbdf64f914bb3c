#pragma once
// Text helpers for the ASCII letters and the blank, byte by byte: the code page's
// other characters are never changed.

#include <string>
#include <string_view>

// Trimming removes blanks (32) at both ends and nothing else, NUL bytes stay.
std::string Trim(std::string_view text);

// The one case fold of the program: a-z become A-Z (or A-Z become a-z); every
// other byte, and for a key code every other key, stays. Here in the header, so
// compile-time tables and the scans' inner loops fold the same way.
template <typename Ch>
constexpr Ch UpperAsciiChar(Ch ch) {
  return ch >= 'a' && ch <= 'z' ? static_cast<Ch>(ch - 'a' + 'A') : ch;
}
template <typename Ch>
constexpr Ch LowerAsciiChar(Ch ch) {
  return ch >= 'A' && ch <= 'Z' ? static_cast<Ch>(ch - 'A' + 'a') : ch;
}
// a and b are the same but for the case of their ASCII letters.
constexpr bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (LowerAsciiChar(a[i]) != LowerAsciiChar(b[i])) return false;
  return true;
}
std::string UpperAscii(std::string_view text);
std::string LowerAscii(std::string_view text);
// Blanks and NULs removed at both ends, as a view into text: how the listing and
// the audit read a member whose unused bytes may be either. Eight bytes at a time,
// since members are mostly padding.
std::string_view TrimBlanksAndNuls(std::string_view text);
