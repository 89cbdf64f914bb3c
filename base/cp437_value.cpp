#include "base/cp437_value.h"

#include <cstdint>

#include "base/glyphs.h"
#include "base/utf8.h"

namespace {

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
    const Utf8Char c = DecodeUtf8(utf8.substr(i));
    if (c.status != Utf8Char::kChar) return std::nullopt;
    const std::optional<char> byte = Cp437Byte(c.cp);
    if (!byte) return std::nullopt;
    out += *byte;
    i += c.length;
  }
  return out;
}
