/*
 * Decodes one UTF-8 sequence: the lead byte gives the length, each continuation byte adds six
 * bits, and the finished code point is checked against what that length may hold.
 */
#include "base/utf8.h"

#include <cstdint>

namespace {

// Length of the sequence that lead byte b starts; 0 when b starts none.
size_t SequenceLength(uint8_t b) {
  if (b < 0x80) return 1;
  // C0 and C1 could only begin overlong forms.
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 0;
}

}  // namespace

Utf8Char DecodeUtf8(std::string_view text) {
  const auto lead = static_cast<uint8_t>(text[0]);
  const size_t length = SequenceLength(lead);
  if (length == 0) return {Utf8Char::kInvalid, 0, 1};
  if (length == 1) return {Utf8Char::kChar, lead, 1};
  // Drops the length marker: a two-byte lead keeps its low 5 bits, a four-byte lead 3.
  char32_t cp = lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    if (i >= text.size()) return {Utf8Char::kIncomplete, 0, i};
    const auto b = static_cast<uint8_t>(text[i]);
    if ((b & 0xC0) != 0x80) return {Utf8Char::kInvalid, 0, i};
    cp = cp << 6 | (b & 0x3F);
  }
  constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kLeast[length] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
    return {Utf8Char::kInvalid, 0, length};
  return {Utf8Char::kChar, cp, length};
}
