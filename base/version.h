#pragma once
// The program's version, shown by --version, the start-up banner, the title
// bar and the help screen. Its last two characters are the code-page-437
// glyphs E1h and FDh.

#include <string_view>

inline constexpr std::string_view kVersion = "v2.00\xE1\xFD";
