#include "base/ascii.h"

#include <cstdint>
#include <cstring>

#include "base/words.h"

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

namespace {

// The high bit of each byte of x that is neither a blank nor a NUL: with bit 5
// cleared those two are the bytes that are 0.
uint64_t KeptBytes(uint64_t x) {
  return NonZeroBytes(x & ~(kByteOnes * ' '));
}

}  // namespace

std::string_view TrimBlanksAndNuls(std::string_view text) {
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
