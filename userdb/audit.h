#pragma once
// --check: one read-only pass over USERFILE.IDX and USERFILE.DAT that reports
// every finding, where Verify stops at the first disagreement. It repairs nothing.

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

#include "base/status.h"
#include "userdb/userfile.h"

// What a finding is about, in the order the summary counts them.
enum class FindingKind {
  kIndexLength,      // the index holds more or fewer whole entries than records
  kPartialEntry,     // the index ends in part of an entry
  kPartialRecord,    // the user file ends in part of a record
  kIndexName,        // an entry's name is not its record's
  kIndexHandle,      // an active entry's handle is not its record's
  kIndexRecno,       // an entry's record number is not its place
  kSameName,         // an earlier active user has the name
  kSameHandle,       // an earlier active user has the handle
  kNoName,           // an active user without a name
  kNoPassword,       // an active user without a password
  kControlByte,      // a control byte in a text field
  kCode,             // a video or listings code without a word
  kDate,             // a date field that holds no date
  kNegative,         // a count below 0
  kNotFinite,        // a real that is not a number or infinite
  kBirthDate,        // a month, day or year of birth that cannot be
  kRecoveryPending,  // DRAV2.JNL holds a change a crash left unfinished
  kForeignJournal,   // DRAV2.JNL is another user file's and holds unfinished changes
  // DRAV2.JNL is there, but no run that may write can use it; the finding's text says
  // why as start-up says it: "DATA\DRAV2.JNL cannot be read."
  kJournalUnreadable,
};
inline constexpr int kFindingKinds = static_cast<int>(FindingKind::kJournalUnreadable) + 1;

// One finding, as values; report/ words it. Its texts are CP437 bytes as the record
// holds them, trimmed.
struct Finding {
  int record = 0;  // 0: a finding about a whole file
  FindingKind kind = FindingKind::kIndexLength;
  int field = 0;               // the field the finding is about; 0: none
  std::string_view text = {};  // the text found: the entry's name or handle, a name, a field's
  std::string_view record_text = {};  // kIndexName, kIndexHandle: the record's, which differs
  // The number found: the index's whole entries, a partial's bytes, the entry's record
  // number, the earlier record with the name or handle, a code, a count, a birth part.
  int64_t number = 0;
  // kIndexLength, kPartialRecord: the whole records; kPartialEntry: the whole entries.
  int64_t whole = 0;
  int64_t low = 0;  // kBirthDate: the range the part must lie in
  int64_t high = 0;
  float real = 0;  // kNotFinite: the value
};

struct [[nodiscard]] AuditResult {
  Status status;  // a failure: "Read from USERFILE.DAT failed at record 12"
  int findings = 0;
  std::array<int, kFindingKinds> by_kind{};
  int records = 0;      // whole records of USERFILE.DAT; a partial one is a finding
  int64_t entries = 0;  // whole entries of USERFILE.IDX; a partial one is a finding
};

// Each finding goes to `report` as it is found: the two files' lengths first,
// then record by record. Reads in stretches; memory grows only with the names
// and handles it has seen. REQUIRES: db.idx and db.dat open.
AuditResult AuditDatabase(UserDatabase& db, const std::function<void(const Finding&)>& report);
