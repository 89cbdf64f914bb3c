/*
 * Converts UTF-8 text to CP437, one code point at a time. The first malformed sequence, or the
 * first character without a printable CP437 byte, refuses the whole text, so no shortened value
 * comes back. Empty text converts to an empty string, not to nullopt.
 */
#include "batch/cp437_value.h"

#include <cstdint>

#include "platform/glyphs.h"

namespace {

// Decodes one UTF-8 sequence at text[i]; nullopt when it is not well formed
// (overlong forms and surrogates included).
std::optional<char32_t> DecodeUtf8(std::string_view text, size_t& i) {
  const auto lead = static_cast<uint8_t>(text[i]);
  int extra = 0;
  char32_t cp = 0;
  if (lead < 0x80) {
    ++i;
    return lead;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1, cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2, cp = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3, cp = lead & 0x07;
  } else {
    return std::nullopt;
  }
  // The last continuation byte would be at i + extra, so a sequence cut off by the end of the text
  // is refused before it is read.
  if (i + extra >= text.size()) return std::nullopt;
  for (int k = 1; k <= extra; ++k) {
    const auto byte = static_cast<uint8_t>(text[i + k]);
    if ((byte & 0xC0) != 0x80) return std::nullopt;
    cp = cp << 6 | (byte & 0x3F);
  }
  // Indexed by the number of continuation bytes. E0 80 80 decodes to 0, which is below 0x800 and
  // so refused as overlong.
  static constexpr char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
  if (cp < kSmallest[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    return std::nullopt;
  }
  i += extra + 1;
  return cp;
}

// Printable bytes only: the glyphs of 0-31 and of 127 stand for control codes.
std::optional<char> Cp437Byte(char32_t cp) {
  const std::optional<uint8_t> byte = Cp437FromCodePoint(cp);
  if (!byte || *byte < 32 || *byte == 127) return std::nullopt;
  return static_cast<char>(*byte);
}

}  // namespace

std::optional<std::string> Cp437FromUtf8(std::string_view utf8) {
  std::string out;
  size_t i = 0;
  while (i < utf8.size()) {
    const std::optional<char32_t> cp = DecodeUtf8(utf8, i);
    if (!cp) return std::nullopt;
    const std::optional<char> byte = Cp437Byte(*cp);
    if (!byte) return std::nullopt;
    out += *byte;
  }
  return out;
}
