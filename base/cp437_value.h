#pragma once
// Values typed on the command line arrive as UTF-8; the records hold code page 437.

#include <optional>
#include <string>
#include <string_view>

// The value's code-page-437 bytes; nullopt when it holds a control byte, an
// invalid UTF-8 sequence or a character that has no printable CP437 byte.
std::optional<std::string> Cp437FromUtf8(std::string_view utf8);
