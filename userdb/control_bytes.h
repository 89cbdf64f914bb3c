#pragma once
// The audit's test for control bytes in a record's texts: a byte 1-31 or 127.
// Never-written members hold NUL, so NUL is not a control byte here.

#include <cstdint>
#include <cstring>
#include <string_view>

// Texts are added and the answer read once: every record's texts are tested and
// hardly any hold a control byte, so sixteen bytes go at a time and only the
// lowest of each lane is kept until the end.
class ControlByteTest {
 public:
  static constexpr size_t kPiece = 16;

  // REQUIRES: p points at kPiece bytes.
  void AddPiece(const char* p) {
    Bytes16 v;
    std::memcpy(&v, p, sizeof v);
    below_ = Lowest(below_, v - 1);  // 1-31 become 0-30; NUL becomes 255
    del_ = Lowest(del_, v ^ 127);    // 127 becomes 0
  }

  void Add(std::string_view text) {
    const size_t size = text.size();
    if (size < kPiece) {
      for (const char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        found_ = found_ || (byte >= 1 && byte < 32) || byte == 127;
      }
      return;
    }
    size_t i = 0;
#pragma GCC unroll 4
    for (; i + kPiece <= size; i += kPiece) AddPiece(text.data() + i);
    // The last piece overlaps the one before: a byte tested twice changes nothing.
    if (i < size) AddPiece(text.data() + size - kPiece);
  }

  bool Found() const {
    const Bytes16 hit = static_cast<Bytes16>(below_ < 31) | static_cast<Bytes16>(del_ == 0);
    uint64_t halves[2];
    std::memcpy(halves, &hit, sizeof hit);
    return found_ || (halves[0] | halves[1]) != 0;
  }

 private:
  // The compiler's vector type: one instruction per operation where the machine
  // has 16-byte registers, byte lanes otherwise.
  using Bytes16 = uint8_t __attribute__((vector_size(kPiece)));

  static Bytes16 Lowest(Bytes16 a, Bytes16 b) {
    return a < b ? a : b;
  }

  Bytes16 below_ = ~Bytes16{};
  Bytes16 del_ = ~Bytes16{};
  bool found_ = false;
};

inline bool HoldsControlByte(std::string_view text) {
  ControlByteTest test;
  test.Add(text);
  return test.Found();
}
