#pragma once
// Text for a stream gathered into stretches, so a long listing takes one write
// call a stretch rather than one a line.

#include <cstddef>
#include <cstdio>
#include <string>

inline constexpr size_t kOutputStretch = 64 * 1024;

// Writes the whole buffer to out and empties it; false when the write fell short.
bool WriteOutAndClear(std::string& buffer, std::FILE* out);
