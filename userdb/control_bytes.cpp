#include "userdb/control_bytes.h"

#include <cstdint>
#include <cstring>

namespace {

// The compiler's vector type: one instruction per operation where the machine has
// 16-byte registers, byte lanes otherwise.
using Bytes16 = uint8_t __attribute__((vector_size(16)));

// All ones in the lanes of the 16 bytes at p that hold 1-31 or 127.
Bytes16 ControlLanes(const char* p) {
  Bytes16 v;
  std::memcpy(&v, p, sizeof v);
  return reinterpret_cast<Bytes16>(static_cast<Bytes16>(v - 1) < 31) |
         reinterpret_cast<Bytes16>(v == 127);
}

bool AnyLane(Bytes16 v) {
  uint64_t halves[2];
  std::memcpy(halves, &v, sizeof v);
  return (halves[0] | halves[1]) != 0;
}

}  // namespace

bool HoldsControlByte(std::string_view text) {
  const size_t size = text.size();
  if (size < sizeof(Bytes16)) {
    for (const char ch : text) {
      const auto byte = static_cast<unsigned char>(ch);
      if ((byte >= 1 && byte < 32) || byte == 127) return true;
    }
    return false;
  }
  Bytes16 found{};
  size_t i = 0;
  for (; i + sizeof(Bytes16) <= size; i += sizeof(Bytes16)) found |= ControlLanes(text.data() + i);
  // The last piece overlaps the one before: a byte tested twice changes nothing.
  if (i < size) found |= ControlLanes(text.data() + size - sizeof(Bytes16));
  return AnyLane(found);
}
