/*
 * Passes the buffer to fwrite and empties it even after a short write.
 */
#include "platform/output_stretch.h"

bool WriteOutAndClear(std::string& buffer, std::FILE* out) {
  const bool written = std::fwrite(buffer.data(), 1, buffer.size(), out) == buffer.size();
  buffer.clear();
  return written;
}
