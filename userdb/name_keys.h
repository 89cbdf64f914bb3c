#pragma once
// How the audit finds names and handles seen before: each is keyed as it is
// compared (NUL as blank, trimmed, upper-cased, the code page's accented
// letter pairs too) and looked up in one table
// holding, per key, the record that had it first.

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

// A name or handle as it stands, blanks and NULs trimmed off both ends: eight
// bytes to a word (the first in the lowest lane), followed by padding (blanks,
// NULs or zeros). Its hash is that of the folded text, where the keys the audit
// counts as the same agree and the padding is all zeros.
struct NameKey {
  std::array<uint64_t, 5> words{};
  int first = 0;  // where the text, trimmed, begins among the 40 bytes
  int length = 0;
  uint64_t hash = 0;
  bool empty() const { return length == 0; }
};

// REQUIRES: text points at the 40 bytes of a name or handle.
NameKey MakeNameKey(const uint8_t* text);

// The record where each key was seen first. Every page of memory costs a fault,
// dearer here than a probe, so a slot is four bytes and each key is kept once,
// packed behind the keys before it.
class FirstRecords {
 public:
  explicit FirstRecords(int records);

  // Brings the slot the key's search starts at into the cache ahead of FirstOrAdd.
  void Prefetch(const NameKey& key) const {
    __builtin_prefetch(&slots_[key.hash & (slots_.size() - 1)]);
  }

  // The record that had `key` first; 0 when it is new, and then it is n's.
  // REQUIRES: !key.empty(), 1 <= n <= records, at most `records` calls.
  int FirstOrAdd(const NameKey& key, int n);

 private:
  struct Free {
    void operator()(uint8_t* p) const { std::free(p); }
  };

  bool Holds(size_t at, const NameKey& key) const;

  // 0: empty; else the key's place in keys_ plus one (the low 21 bits) under the
  // top 11 bits of its hash.
  std::vector<uint32_t> slots_;
  // Per key: its first record (two bytes), its length (one), its bytes as they
  // stand, compared as the same only on a hash's match. Zeroed
  // by the system as pages are first touched, so reading past the last key reads zeros.
  std::unique_ptr<uint8_t[], Free> keys_;
  size_t used_ = 0;
};
