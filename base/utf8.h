#pragma once
// Reading UTF-8, as the terminal and the shell send it: well-formed sequences
// only, so overlong forms, surrogates and code points past U+10FFFF are refused.

#include <cstddef>
#include <string_view>

struct Utf8Char {
  enum Status { kChar, kIncomplete, kInvalid } status = kInvalid;
  char32_t cp = 0;  // kChar: the code point
  // kChar: the sequence's bytes. kInvalid: the bytes to skip (the lead and the
  // continuation bytes before the fault, or the whole ill-formed sequence).
  // kIncomplete: all of text, a beginning that more bytes may complete.
  size_t length = 0;
};

// The sequence at the start of text. REQUIRES: text is not empty.
Utf8Char DecodeUtf8(std::string_view text);
