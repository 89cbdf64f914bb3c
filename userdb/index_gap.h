#pragma once
// An index that ends before the entry a change writes (after outside damage): the
// entry, and every entry between the index's end and it, is written as the rebuild
// makes it from its record, so nothing past the old end is left as zeros.

#include <cstddef>
#include <cstdint>
#include <span>

#include "userdb/change_status.h"
#include "userdb/userfile.h"

// Where the index ends when a read of entry n brought only `got` of its bytes: just
// after them, or, with none, wherever the index ends before the entry. -1 when the
// whole entry was there. False when the index's length could not be read.
bool ShortIndexEnd(const UserDatabase& db, int n, size_t got, int64_t* end);

// The bytes of entry n from `from` on, as the rebuild makes them from user record n;
// the bytes before `from` came from the file and stay.
void CompleteEntry(std::span<uint8_t> entry, size_t from, std::span<const uint8_t> user, int n);

// Writes the index from byte `from` up to the start of entry n with the entries the
// rebuild would make there, their records read a stretch at a time. REQUIRES: the
// records before n are wholly in USERFILE.DAT. Not synced.
WriteStatus FillIndexGap(UserDatabase& db, int64_t from, int n);
