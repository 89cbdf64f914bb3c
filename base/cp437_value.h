#pragma once
// Values typed on the command line, or read from a listing, arrive as UTF-8; the
// records hold code page 437.

#include <optional>
#include <string>
#include <string_view>

// Why a text has no code-page-437 form.
enum class Cp437Fault {
  kNone,
  kBrokenUtf8,  // an invalid or cut UTF-8 sequence
  kControl,     // a control character, or the glyph that stands for one
  kNoByte,      // a character that code page 437 does not have
};

struct Cp437Text {
  std::string bytes;  // when fault is kNone
  Cp437Fault fault = Cp437Fault::kNone;
};

// The value's code-page-437 bytes, or the first fault found in it.
Cp437Text ConvertToCp437(std::string_view utf8);

// The value's code-page-437 bytes; nullopt when it holds a control byte, an
// invalid UTF-8 sequence or a character that has no printable CP437 byte.
std::optional<std::string> Cp437FromUtf8(std::string_view utf8);
