/*
 * Decodes UTF-8 one character at a time and maps each to a byte, stopping at the first fault; the
 * optional-returning form wraps this and drops the reason.
 */
#include "base/cp437_value.h"

#include <cstdint>

#include "base/glyphs.h"
#include "base/utf8.h"

Cp437Text ConvertToCp437(std::string_view utf8) {
  Cp437Text out;
  for (size_t i = 0; i < utf8.size();) {
    const Utf8Char c = DecodeUtf8(utf8.substr(i));
    // Each fault returns a fresh result, so bytes already gathered in out never reach the caller.
    if (c.status != Utf8Char::kChar) return {"", Cp437Fault::kBrokenUtf8};
    if (c.cp < 32 || c.cp == 127) return {"", Cp437Fault::kControl};
    const std::optional<uint8_t> byte = Cp437FromCodePoint(c.cp);
    if (!byte) return {"", Cp437Fault::kNoByte};
    // Printable bytes only: the glyphs of 0-31 and of 127 stand for control codes.
    if (*byte < 32 || *byte == 127) return {"", Cp437Fault::kControl};
    out.bytes += static_cast<char>(*byte);
    i += c.length;
  }
  return out;
}

std::optional<std::string> Cp437FromUtf8(std::string_view utf8) {
  Cp437Text text = ConvertToCp437(utf8);
  if (text.fault != Cp437Fault::kNone) return std::nullopt;
  return std::move(text.bytes);
}
