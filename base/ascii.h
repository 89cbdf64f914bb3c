#pragma once
// Text helpers for the ASCII letters and the blank, byte by byte: the code page's
// other characters are never changed.

#include <string>
#include <string_view>

// Trimming removes blanks (32) at both ends and nothing else, NUL bytes stay.
std::string Trim(std::string_view text);
// a-z become A-Z; every other byte stays.
std::string UpperAscii(std::string_view text);
// Blanks and NULs removed at both ends, as a view into text: how the listing and
// the audit read a member whose unused bytes may be either. Eight bytes at a time,
// since members are mostly padding.
std::string_view TrimBlanksAndNuls(std::string_view text);
