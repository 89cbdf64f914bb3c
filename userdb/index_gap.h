#pragma once
// An index that ends before the entry a change writes (after outside damage): the
// entry, and every entry between the index's end and it, is written as the rebuild
// makes them from their records, so nothing past the old end is left as zeros. The
// entries between are journaled with the change, so a crash leaves them wholly old
// or wholly new.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "userdb/change_status.h"
#include "userdb/journal.h"
#include "userdb/userfile.h"

// Where the index ends when a read of entry n brought only `got` of its bytes: just
// after them, or, with none, wherever the index ends before the entry. -1 when the
// whole entry was there. False when the index's length could not be read.
bool ShortIndexEnd(const UserDatabase& db, int n, size_t got, int64_t* end);

// The bytes of entry n from `from` on, as the rebuild makes them from user record n;
// the bytes before `from` came from the file and stay.
void CompleteEntry(std::span<uint8_t> entry, size_t from, std::span<const uint8_t> user, int n);

// The entries from the one the index's end `end` falls in up to entry n (not
// included), as the rebuild makes them, the bytes of a partial entry at the end
// kept: the index's end is then no longer short of entry n.
struct IndexGap {
  int64_t end = -1;            // the index's length before; -1: no gap
  int first = 0;               // the first entry of the gap
  std::vector<uint8_t> bytes;  // from IndexOffset(first); empty: no gap
  bool empty() const { return bytes.empty(); }
};

// Reads the records of the gap a stretch at a time. REQUIRES: the records before n
// are wholly in USERFILE.DAT.
WriteStatus ReadIndexGap(UserDatabase& db, int64_t end, int n, IndexGap* gap);

// One whole field per entry of the gap, as recovery reads the index: what lay past
// its end reads as zeros.
void AddGapFields(const IndexGap& gap, std::vector<JournalField>* fields);

// Writes the gap past the index's end. Not synced.
WriteStatus WriteIndexGap(UserDatabase& db, const IndexGap& gap, int n);
