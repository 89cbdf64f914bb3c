#pragma once
// Text helpers for the ASCII letters and the blank, byte by byte: the code page's
// other characters are never changed.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/words.h"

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

// The high bit of each byte of x that is neither a blank nor a NUL: with bit 5
// cleared those two are the bytes that are 0.
inline uint64_t KeptBytes(uint64_t x) {
  return NonZeroBytes(x & ~(kByteOnes * ' '));
}

// Nothing but blanks and NULs: a member never filled in. A word at a time.
inline bool OnlyBlanksAndNuls(std::string_view text) {
  return FoundInWords(text, [](uint64_t x) { return KeptBytes(x); }) == 0;
}

// Blanks and NULs removed at both ends, as a view into text: how the listing and
// the audit read a member whose unused bytes may be either. Eight bytes at a time,
// since members are mostly padding; inline, as those passes trim every member.
inline std::string_view TrimBlanksAndNuls(std::string_view text) {
  const char* const s = text.data();
  const size_t n = text.size();
  if (n < 8) {
    const uint64_t kept = KeptBytes(LoadShortWord(s, n));
    if (kept == 0) return {};
    const size_t first = LowestByte(kept);
    return text.substr(first, HighestByte(kept) + 1 - first);
  }
  // From the end a word at a time, the last one overlapping the text's first word;
  // then from the start, up to the word that holds the last kept byte.
  size_t last = n;
  // Macros are long and mostly padding: four words at a time while they are.
  while (last >= 32 &&
         (KeptBytes(LoadWord(s + last - 8)) | KeptBytes(LoadWord(s + last - 16)) |
          KeptBytes(LoadWord(s + last - 24)) | KeptBytes(LoadWord(s + last - 32))) == 0)
    last -= 32;
  if (last == 0) return {};
  for (;;) {
    const size_t at = last >= 8 ? last - 8 : 0;
    const uint64_t kept = KeptBytes(LoadWord(s + at));
    if (kept != 0) {
      last = at + HighestByte(kept) + 1;
      break;
    }
    if (at == 0) return {};
    last = at;
  }
  for (size_t first = 0;; first += 8) {
    const size_t at = first + 8 <= last ? first : (last >= 8 ? last - 8 : 0);
    const uint64_t kept = KeptBytes(LoadWord(s + at));
    if (kept != 0) {
      const size_t from = at + LowestByte(kept);
      return text.substr(from, last - from);
    }
  }
}
