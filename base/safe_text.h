#pragma once
// Outside text in the forms that may be logged and shown.

#include <string>
#include <string_view>

inline constexpr std::string_view kPasswordMask = "********";

// UTF-8 text as the board shows it: each character as its code-page-437 byte,
// every control byte (below 32, and 127) as ".", and a character that has no
// printable CP437 byte, or a broken UTF-8 sequence, as "?".
std::string ShownForm(std::string_view text);

// ShownForm drawn back as UTF-8 glyphs: for a message written straight to
// standard error, where the board's bytes would not read.
std::string ShownUtf8(std::string_view text);

// Outside text echoed in a message on either stream: each character as typed, in
// UTF-8, but every control character (C0, DEL and C1) as "." and a broken UTF-8
// sequence as "?", so no escape sequence reaches the terminal.
std::string EchoedText(std::string_view text);
