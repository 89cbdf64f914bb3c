/*
 * Rewrites outside text one decoded character at a time, putting a plain mark in place of control
 * characters and broken UTF-8. One form yields code-page-437 bytes, which can be drawn back as
 * glyphs; the other stays in UTF-8.
 */
#include "base/safe_text.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "base/glyphs.h"
#include "base/utf8.h"

namespace {

bool IsControl(char32_t cp) {
  return cp < 32 || cp == 127;
}

char ShownByte(char32_t cp) {
  if (IsControl(cp)) return '.';
  const std::optional<uint8_t> byte = Cp437FromCodePoint(cp);
  // The byte found is tested again, so one in the control range is not passed on.
  if (!byte || *byte < 32 || *byte == 127) return '?';
  return static_cast<char>(*byte);
}

}  // namespace

std::string ShownForm(std::string_view text) {
  std::string out;
  while (!text.empty()) {
    const Utf8Char c = DecodeUtf8(text);
    out += c.status == Utf8Char::kChar ? ShownByte(c.cp) : '?';
    // At least one byte goes each time round, so the loop ends.
    text.remove_prefix(std::max<size_t>(c.length, 1));
  }
  return out;
}

std::string ShownUtf8(std::string_view text) {
  std::string out;
  for (char byte : ShownForm(text)) AppendGlyph(out, static_cast<uint8_t>(byte), true);
  return out;
}

std::string EchoedText(std::string_view text) {
  std::string out;
  while (!text.empty()) {
    const Utf8Char c = DecodeUtf8(text);
    const size_t length = std::max<size_t>(c.length, 1);
    if (c.status != Utf8Char::kChar) {
      out += '?';
    } else if (IsControl(c.cp) || (c.cp >= 0x80 && c.cp < 0xA0)) {
      out += '.';
    } else {
      out += text.substr(0, length);
    }
    text.remove_prefix(length);
  }
  return out;
}
