/*
 * Moves values between C++ types and a record's bytes at each member's offset, low byte first
 * whatever the machine's order. A real goes through SetInt as its 32-bit pattern, so both kinds
 * share one byte order.
 */
#include "userdb/records.h"

#include <cstring>

#include "base/ascii.h"

void SetInt(std::span<uint8_t> rec, const Member& m, int64_t value) {
  uint8_t* p = rec.data() + m.offset;
  // Unsigned, so a negative value keeps its two's complement bytes: -2 in an int16 is stored as FE
  // FF.
  auto bits = static_cast<uint64_t>(value);
  for (int i = 0; i < m.width; ++i) p[i] = static_cast<uint8_t>(bits >> (8 * i));
}

double NumberOf(std::span<const uint8_t> rec, const Member& m) {
  if (m.encoding == Encoding::kReal32) return GetReal(rec, m);
  return static_cast<double>(GetInt(rec, m));
}

void SetReal(std::span<uint8_t> rec, const Member& m, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  SetInt(rec, Member{m.name, m.offset, 4, Encoding::kInt32}, bits);
}

std::string GetText(std::span<const uint8_t> rec, const Member& m) {
  return std::string(reinterpret_cast<const char*>(rec.data() + m.offset), m.width);
}

void SetText(std::span<uint8_t> rec, const Member& m, std::string_view text) {
  uint8_t* p = rec.data() + m.offset;
  for (int i = 0; i < m.width; ++i)
    p[i] = i < static_cast<int>(text.size()) ? static_cast<uint8_t>(text[i]) : ' ';
}

bool IsDeleted(const IndexRecord& entry) {
  const char* handle = reinterpret_cast<const char*>(entry.bytes.data() + im::handle.offset);
  return IsDeletedHandle(std::string_view(handle, im::handle.width));
}

int64_t RecordCountForLength(int64_t length) {
  // Exact integer form of rounding length / 1048 half to even.
  int64_t whole = length / kUserRecordSize;
  int64_t rest = length % kUserRecordSize;
  if (2 * rest > kUserRecordSize) return whole + 1;
  // Exactly half, a rest of 524, goes to the even count: length 524 gives 0, while 1572 (one
  // record and a half) gives 2.
  if (2 * rest == kUserRecordSize) return whole % 2 == 0 ? whole : whole + 1;
  return whole;
}
