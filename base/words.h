#pragma once
// Eight bytes of a text as one word, for the loops that test texts a word at a
// time (the listing and the audit read mostly short, padded members). Byte i of
// the text is byte i of the word, from its low end.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

inline constexpr uint64_t kByteOnes = 0x0101010101010101ull;
inline constexpr uint64_t kByteHighs = 0x8080808080808080ull;

// The eight bytes at `at`.
inline uint64_t LoadWord(const char* at) {
  uint64_t x;
  std::memcpy(&x, at, sizeof x);
  if constexpr (std::endian::native == std::endian::big) x = __builtin_bswap64(x);
  return x;
}

// x's eight bytes at `at`, in the order LoadWord reads them.
inline void StoreWord(char* at, uint64_t x) {
  if constexpr (std::endian::native == std::endian::big) x = __builtin_bswap64(x);
  std::memcpy(at, &x, sizeof x);
}

// The n < 8 bytes at `at`, zeros above them, read without a byte past them.
inline uint64_t LoadShortWord(const char* at, size_t n) {
  if (n >= 4) {
    uint32_t low, high;
    std::memcpy(&low, at, 4);
    std::memcpy(&high, at + n - 4, 4);
    if constexpr (std::endian::native == std::endian::big) {
      low = __builtin_bswap32(low);
      high = __builtin_bswap32(high);
    }
    return low | static_cast<uint64_t>(high) << (8 * (n - 4));
  }
  if (n == 0) return 0;
  const auto byte = [&](size_t i) { return static_cast<uint64_t>(static_cast<uint8_t>(at[i])); };
  return byte(0) | byte(n / 2) << (8 * (n / 2)) | byte(n - 1) << (8 * (n - 1));
}

// The high bit of each byte of x that is not 0.
constexpr uint64_t NonZeroBytes(uint64_t x) {
  return (((x & ~kByteHighs) + ~kByteHighs) | x) & kByteHighs;
}

// Not 0 when a byte of x is ch (which bytes, only the lowest such is sure to tell).
constexpr uint64_t HasByte(uint64_t x, char ch) {
  const uint64_t v = x ^ (kByteOnes * static_cast<uint8_t>(ch));
  return (v - kByteOnes) & ~v & kByteHighs;
}

// Not 0 when a byte of x is below 32 or from 127 up: not printable ASCII.
constexpr uint64_t NotPrintableBytes(uint64_t x) {
  const uint64_t del = x ^ (kByteOnes * 127);
  return (((x - kByteOnes * 32) | x) & kByteHighs) | ((del - kByteOnes) & ~del & kByteHighs);
}

// The high bits of x's bytes gathered, byte i's as bit i: the eight bytes' tests as
// one byte, so the tests of a whole member fit in one word. The multiply moves each
// bit to its own place in the top byte, with nothing carried between them.
constexpr uint64_t GatherHighBits(uint64_t highs) {
  return ((highs >> 7) * 0x0102040810204080ull) >> 56;
}

// Where the lowest and the highest byte whose high bit `highs` sets lies. REQUIRES: highs != 0.
inline size_t LowestByte(uint64_t highs) {
  return static_cast<size_t>(std::countr_zero(highs)) / 8;
}
inline size_t HighestByte(uint64_t highs) {
  return static_cast<size_t>(63 - std::countl_zero(highs)) / 8;
}

// The low n bytes of a word set (all eight from n = 8 up).
inline uint64_t LowBytes(size_t n) {
  return n >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * n)) - 1;
}

// What `test` (a word's test, as NotPrintableBytes) finds in text's words, or'ed
// together: 0 when it finds nothing. The last word overlaps the one before it.
template <typename Test>
uint64_t FoundInWords(std::string_view text, Test test) {
  const char* const s = text.data();
  const size_t n = text.size();
  if (n < 8) return test(LoadShortWord(s, n)) & LowBytes(n);
  uint64_t found = 0;
  for (size_t i = 0; i + 8 < n; i += 8) found |= test(LoadWord(s + i));
  return found | test(LoadWord(s + n - 8));
}
