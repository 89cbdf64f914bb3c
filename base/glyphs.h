#pragma once
// The code-page-437 glyph table: how each byte of a page is drawn, as UTF-8
// or, where the locale is not UTF-8, as an ASCII stand-in; and the way back
// from a typed character to its byte.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The UTF-8 form of the glyph of byte b; byte 0 is a blank. Never a control code.
std::string_view Cp437Glyph(uint8_t b);
// A printable ASCII character (32-126) that stands in for the glyph of byte b.
char Cp437Ascii(uint8_t b);
// Appends the glyph of byte b to out: UTF-8 when utf8, else the ASCII stand-in.
void AppendGlyph(std::string& out, uint8_t b, bool utf8);
// The byte whose glyph is code point cp, for a typed character. Control codes
// and the glyphs of bytes 0-31 have none, so a typed glyph never acts as a control key.
std::optional<uint8_t> Cp437FromCodePoint(char32_t cp);

// The capital of byte b where the code page holds both cases of the letter
// (a-z, and such as e-acute/E-acute, u-umlaut/U-umlaut, sigma/Sigma); else b itself.
uint8_t Cp437Upper(uint8_t b);
// Each byte of a CP437 text through Cp437Upper.
std::string UpperCp437(std::string_view cp437);

// Whether the locale the environment names (LC_ALL, else LC_CTYPE, else LANG;
// an empty value counts as unset) uses UTF-8.
bool IsUtf8Locale(const char* lc_all, const char* lc_ctype, const char* lang);
bool LocaleIsUtf8();  // of this process's environment
