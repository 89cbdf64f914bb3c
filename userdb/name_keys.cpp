#include "userdb/name_keys.h"

#include <bit>
#include <cstring>

#include "base/glyphs.h"

namespace {

// Eight bytes at a time, each byte in its own lane: every name and handle of the
// file is keyed, and most of their bytes are padding.
constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHigh = 0x8080808080808080ull;
constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;

// The first byte in the lowest lane whatever the machine's byte order.
uint64_t LoadLittle(const uint8_t* p) {
  uint64_t x;
  std::memcpy(&x, p, sizeof x);
  if constexpr (std::endian::native == std::endian::big) x = __builtin_bswap64(x);
  return x;
}

void StoreLittle(uint64_t x, uint8_t* p) {
  if constexpr (std::endian::native == std::endian::big) x = __builtin_bswap64(x);
  std::memcpy(p, &x, sizeof x);
}

// Bit 5 cleared: a-z fall on A-Z, and NUL and the blank both on 0; bytes that
// are not the same may fall together too, which the comparison after a hash's
// match tells apart.
constexpr uint64_t kFold = ~(kOnes * 0x20);

// The high bit of each lane whose byte is not 0.
uint64_t NonZeroBytes(uint64_t x) {
  return (((x & kLow7) + kLow7) | x) & kHigh;
}

// The high bit of each lane whose byte is A-Z.
uint64_t UpperLetters(uint64_t x) {
  const uint64_t low = x & kLow7;
  const uint64_t from_a = low + kOnes * (0x80 - 'A');      // high bit: low >= 'A'
  const uint64_t past_z = low + kOnes * (0x80 - 'Z' - 1);  // high bit: low > 'Z'
  return from_a & ~past_z & ~x & kHigh;
}

// The lanes of x below `count`; count may lie outside 0-8.
uint64_t FirstLanes(uint64_t x, int count) {
  if (count <= 0) return 0;
  if (count >= 8) return x;
  return x & ((uint64_t{1} << (8 * count)) - 1);
}

// Each word by its own multiplier, so the five products come at once rather than
// one after the other; the last steps carry the high bits down to the slot's.
uint64_t FoldedHash(const std::array<uint64_t, 5>& w) {
  uint64_t h = (w[0] & kFold) * 0x9E3779B97F4A7C15ull + (w[1] & kFold) * 0xBF58476D1CE4E5B9ull +
               (w[2] & kFold) * 0x94D049BB133111EBull + (w[3] & kFold) * 0xD6E8FEB86659FD93ull +
               (w[4] & kFold) * 0xC2B2AE3D27D4EB4Full;
  h ^= h >> 32;
  h *= 0x9E3779B97F4A7C15ull;
  return h ^ (h >> 29);
}

// Eight bytes of two keys that fold alike are the same key where they differ
// only as a letter's two cases, or as NUL and the blank.
bool SameWord(uint64_t a, uint64_t b) {
  const uint64_t differ = a ^ b;
  if (differ == 0) return true;
  if ((differ & kFold) != 0) return false;
  const uint64_t folded = a & kFold;
  const uint64_t allowed = UpperLetters(folded) | (~NonZeroBytes(folded) & kHigh);
  return (NonZeroBytes(differ) & ~allowed) == 0;
}

}  // namespace

NameKey MakeNameKey(const uint8_t* text) {
  NameKey key;
  // The words holding more than padding, as bits: no branch on a name's length.
  uint64_t high = 0;
  unsigned held = 0;
#pragma GCC unroll 5
  for (int i = 0; i < 5; ++i) {
    key.words[i] = LoadLittle(text + 8 * i);
    high |= key.words[i];
    held |= static_cast<unsigned>((key.words[i] & kFold) != 0) << i;
  }
  if (held == 0) return NameKey{};
  const int last = std::bit_width(held) - 1;
  const int end = 8 * last + (std::bit_width(key.words[last] & kFold) + 7) / 8;
  key.length = end;
  // The code page's accented letter pairs fall together here, the rare way round:
  // the few names that hold a byte above 127 are keyed by their capitals, which are
  // never a blank or a NUL, so the padding lies where it did.
  uint8_t capitals[40];
  if ((high & kHigh) != 0) {
    for (int i = 0; i < 40; ++i) capitals[i] = text[i] < 0x80 ? text[i] : Cp437Upper(text[i]);
    text = capitals;
    for (int i = 0; i < 5; ++i) key.words[i] = LoadLittle(text + 8 * i);
  }
  if ((key.words[0] & kFold & 0xFF) == 0) {
    // Leading padding is rare: the text is moved to the front byte by byte.
    int first = 0;
    while ((key.words[first / 8] & kFold) == 0) first += 8;
    first += std::countr_zero(key.words[first / 8] & kFold) / 8;
    key.first = first;
    key.length = end - first;
    uint8_t moved[40] = {};
    std::memcpy(moved, text + first, static_cast<size_t>(key.length));
    for (int i = 0; i < 5; ++i) key.words[i] = LoadLittle(moved + 8 * i);
  }
  key.hash = FoldedHash(key.words);
  return key;
}

namespace {

constexpr size_t kHeader = 3;  // first record, two bytes; length, one
constexpr int kPlaceBits = 21;
constexpr uint32_t kPlaceMask = (uint32_t{1} << kPlaceBits) - 1;

}  // namespace

FirstRecords::FirstRecords(int records)
    // Room for a whole 40-byte key behind the last: keys are written and read in words.
    : keys_(static_cast<uint8_t*>(
          std::calloc(static_cast<size_t>(records) * (kHeader + 40) + 40 + 8, 1))) {
  static_assert(32767 * (kHeader + 40) < kPlaceMask);
  if (!keys_) throw std::bad_alloc();
  size_t size = 16;
  while (size < 2 * static_cast<size_t>(records)) size *= 2;
  slots_.resize(size);
}

bool FirstRecords::Holds(size_t at, const NameKey& key) const {
  const uint8_t* stored = keys_.get() + at;
  if (stored[2] != key.length) return false;
  for (int i = 0; 8 * i < key.length; ++i) {
    const int lanes = key.length - 8 * i;
    if (!SameWord(FirstLanes(LoadLittle(stored + kHeader + 8 * i), lanes),
                  FirstLanes(key.words[i], lanes)))
      return false;
  }
  return true;
}

int FirstRecords::FirstOrAdd(const NameKey& key, int n) {
  const auto tag = static_cast<uint32_t>(key.hash >> (64 - (32 - kPlaceBits))) << kPlaceBits;
  const size_t mask = slots_.size() - 1;
  for (size_t i = key.hash & mask;; i = (i + 1) & mask) {
    const uint32_t slot = slots_[i];
    if (slot == 0) {
      uint8_t* stored = keys_.get() + used_;
      stored[0] = static_cast<uint8_t>(n);
      stored[1] = static_cast<uint8_t>(n >> 8);
      stored[2] = static_cast<uint8_t>(key.length);
      for (int w = 0; w < 5; ++w) StoreLittle(key.words[w], stored + kHeader + 8 * w);
      slots_[i] = tag | static_cast<uint32_t>(used_ + 1);
      used_ += kHeader + static_cast<size_t>(key.length);
      return 0;
    }
    if ((slot & ~kPlaceMask) == tag) {
      const size_t at = (slot & kPlaceMask) - 1;
      if (Holds(at, key)) return keys_[at] | keys_[at + 1] << 8;
    }
  }
}
