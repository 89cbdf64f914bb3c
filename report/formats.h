#pragma once
// The three forms of a listing's lines: tsv (the default), csv as RFC 4180
// quotes it, and JSON Lines, one object per record with the columns as keys.

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/words.h"
#include "board/networks.h"
#include "report/cells.h"
#include "report/columns.h"
#include "report/list_format.h"
#include "userdb/records.h"

// A JSON string of valid UTF-8 text, quotes around it, escaped as nlohmann's dump()
// escapes it with ensure_ascii off.
void AppendJsonText(std::string_view utf8, std::string& out);
// CP437 bytes as the JSON string of their glyphs: AppendJsonText of AppendGlyphs'
// text, in one pass.
void AppendJsonGlyphs(std::string_view cp437, std::string& out);

// RFC 4180: a value holding a comma, a quote or a line end is quoted, its quotes doubled.
void AppendCsvValue(std::string_view value, std::string& out);

// A listed real as JSON: the number dump() writes for its two decimals read as a double.
void AppendJsonReal(float value, std::string& out);

// Lines as the listing writes them. Room for a cell is made before it is written,
// so its bytes go in with no check of the size between them.
class ListText {
 public:
  std::string_view view() const { return {bytes_.data(), used_}; }
  size_t size() const { return used_; }
  void clear() { used_ = 0; }
  // Where at least n more bytes may be written; Take(end) keeps them up to end.
  char* Room(size_t n) {
    if (bytes_.size() - used_ < n) Grow(n);
    return bytes_.data() + used_;
  }
  void Take(const char* end) { used_ = static_cast<size_t>(end - bytes_.data()); }
  // How many bytes may be written at the end before Room must make more.
  size_t room() const { return bytes_.size() - used_; }

 private:
  void Grow(size_t n);

  std::string bytes_;  // its size is the room; the first used_ bytes are the text
  size_t used_ = 0;
};

// Room for an integer's digits and sign.
inline constexpr size_t kIntegerRoom = 24;

// The eight decimal digits of value < 10^8 as the bytes 0-9 of a word, its first
// digit in the lowest byte: each step splits every lane in two at once (x / 10^k by a
// multiply and a shift, exact over the lanes' ranges), with no branch on the length.
inline uint64_t EightDigits(uint64_t value) {
  const uint64_t fours = value / 10000 | (value % 10000) << 32;
  const uint64_t hundreds = (fours * 10486 >> 20) & 0x0000007F0000007Full;
  const uint64_t twos = hundreds | (fours - hundreds * 100) << 16;
  const uint64_t tens = (twos * 103 >> 10) & 0x000F000F000F000Full;
  return tens | (twos - tens * 10) << 8;
}

inline constexpr uint64_t kPowersOfTen[] = {1,      10,      100,      1000,     10000,
                                            100000, 1000000, 10000000, 100000000};

// value in decimal at p, which has kIntegerRoom bytes. Returns the end. Most counts
// are below 10^8: their digits are written as one word, the leading zeros shifted
// out. Inline, as the listing and the findings write one or more a line.
inline char* PutInteger(char* p, int64_t value) {
  constexpr int64_t kEightDigits = 100000000;
  if (value <= -kEightDigits || value >= kEightDigits)
    return std::to_chars(p, p + kIntegerRoom, value).ptr;
  if (value < 0) *p++ = '-';
  const auto magnitude = static_cast<uint64_t>(value < 0 ? -value : value);
  // The length from the bits' count, not from the digits, so what is written after
  // the number need not wait for them: 1233 / 4096 is just above log10(2). Or'ed with
  // 1, 0 has one digit, and no number crosses a power of ten by it.
  const uint64_t odd = magnitude | 1;
  const int below = std::bit_width(odd) * 1233 >> 12;
  const int length = below + 1 - (odd < kPowersOfTen[below]);
  uint64_t text = (EightDigits(magnitude) >> (8 * (8 - length))) + kByteOnes * '0';
  if constexpr (std::endian::native == std::endian::big) text = __builtin_bswap64(text);
  std::memcpy(p, &text, sizeof text);
  return p + length;
}

// AppendGlyphs and AppendJsonGlyphs into a listing's text, the room made first.
void AppendGlyphs(ListText& out, std::string_view cp437);
void AppendJsonGlyphs(std::string_view cp437, ListText& out);

// Writes a record's line as its cells are read, with no copy of them between.
class RowSink;

class ListWriter {
 public:
  ListWriter(ListFormat format, std::span<const Column> columns);
  ~ListWriter();

  // tsv and csv begin with the header row; json has none.
  void AppendHeader(std::string& out) const;
  // Record n's line. REQUIRES: user is a whole record.
  void AppendRow(int n, std::span<const uint8_t> user, bool deleted, const NetworkTable& networks,
                 ListText& out);
  void AppendRow(int n, const UserRecord& user, bool deleted, const NetworkTable& networks,
                 std::string& out);

 private:
  ListFormat format_;
  std::span<const Column> columns_;
  std::vector<CellStep> steps_;
  std::unique_ptr<RowSink> sink_;
  ListText line_;
};
