#include "userdb/audit.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "platform/ascii.h"
#include "userdb/dates.h"
#include "userdb/fields.h"
#include "userdb/format.h"
#include "userdb/stretches.h"

namespace {

std::string_view TextOf(std::span<const uint8_t> rec, const Member& m) {
  return std::string_view(reinterpret_cast<const char*>(rec.data() + m.offset), m.width);
}

// How names and handles are compared for sameness: NUL as blank, trimmed,
// upper-cased. Into a buffer the pass reuses, so a record costs no allocation.
void NameKey(std::string_view text, std::string& key) {
  const std::string_view trimmed = TrimBlanksAndNuls(text);
  key.resize(trimmed.size());
  for (size_t i = 0; i < trimmed.size(); ++i) {
    const char ch = trimmed[i];
    key[i] = ch == '\0' ? ' ' : (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 32) : ch;
  }
}

// Never-written members hold NUL, so NUL is not a control byte here: 1-31 and 127 are.
// Eight bytes at a time: every record's texts are tested, and hardly any hold one.
bool HoldsControlByte(std::string_view text) {
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    uint64_t x;
    std::memcpy(&x, text.data() + i, 8);
    // A byte 1-31 (the high bit clear, the low seven above 0 and below 32), or 127.
    const uint64_t low = x & kLow7;
    const uint64_t between = (kOnes * (127 + 32) - low) & ~x & (low + kOnes * 127) & kHigh;
    const uint64_t del = x ^ kLow7;
    const uint64_t is_del = (del - kOnes) & ~del & kHigh;
    if ((between | is_del) != 0) return true;
  }
  for (; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte >= 1 && byte < 32) || byte == 127) return true;
  }
  return false;
}

bool IsDateField(const FieldInfo& f) {
  return f.member.offset == um::laston.offset || f.member.offset == um::expdate.offset;
}

// Macros may hold control bytes, flags are letters: only these texts are checked.
bool ChecksControlBytes(const FieldInfo& f) {
  return f.kind == FieldKind::kText && !IsDateField(f) && f.member.width != 0;
}

// What each field is checked for, read off the field table once for the pass.
struct FieldCheck {
  const FieldInfo* field;
  std::string label;
  bool control_bytes;
  bool date;
  int codes;  // video and listings: how many codes have words; else 0
};

std::vector<FieldCheck> FieldChecks() {
  std::vector<FieldCheck> checks;
  for (const FieldInfo& f : kFields) {
    FieldCheck check{&f, std::string(BareLabel(f.label)), ChecksControlBytes(f), IsDateField(f),
                     CodeCount(f.kind)};
    if (check.control_bytes || check.date || check.codes > 0) checks.push_back(check);
  }
  return checks;
}

std::vector<FieldCheck> ValueChecks(const std::vector<FieldCheck>& checks) {
  std::vector<FieldCheck> values;
  for (const FieldCheck& check : checks)
    if (check.date || check.codes > 0) values.push_back(check);
  return values;
}

// The members whose control bytes are checked, joined where they lie back to back.
std::vector<Member> ControlRuns(const std::vector<FieldCheck>& checks) {
  std::vector<Member> members;
  for (const FieldCheck& check : checks)
    if (check.control_bytes) members.push_back(check.field->member);
  std::sort(members.begin(), members.end(),
            [](const Member& a, const Member& b) { return a.offset < b.offset; });
  std::vector<Member> runs;
  for (const Member& m : members) {
    if (!runs.empty() && runs.back().offset + runs.back().width == m.offset) {
      runs.back().width += m.width;
    } else {
      runs.push_back({"run", m.offset, m.width, Encoding::kText});
    }
  }
  return runs;
}

// The record where each name (or handle) was seen first. The pass meets up to
// 32767 of each, so a key is kept once, in a slot of its first record, and the
// table holds 4-byte slots: a node per key, or wide slots, would cost more in
// cache misses than reading the files.
class FirstRecords {
 public:
  explicit FirstRecords(int records)
      // Left uninitialised: only the slots of first records are ever written or read.
      : keys_(new char[static_cast<size_t>(records + 1) * kMostKey]), lengths_(records + 1) {
    size_t size = 16;
    while (size < 2 * static_cast<size_t>(records)) size *= 2;
    slots_.resize(size);
  }

  static size_t Hash(std::string_view key) { return std::hash<std::string_view>{}(key); }
  // Brings the slot the key's search starts at into the cache ahead of FirstOrAdd.
  void Prefetch(size_t hash) const { __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]); }

  // The record that had `key` first; 0 when it is new, and then it is n's.
  // REQUIRES: hash is Hash(key), 1 <= n <= records, key at most 40 bytes, n above every
  // n before.
  int FirstOrAdd(std::string_view key, size_t hash, int n) {
    const auto tag = static_cast<uint16_t>(hash >> 48);
    for (size_t i = hash & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
      Slot& slot = slots_[i];
      if (slot.recno == 0) {
        slot = {tag, static_cast<uint16_t>(n)};
        std::memcpy(keys_.get() + static_cast<size_t>(n) * kMostKey, key.data(), key.size());
        lengths_[n] = static_cast<uint8_t>(key.size());
        return 0;
      }
      if (slot.tag == tag && KeyOf(slot.recno) == key) return slot.recno;
    }
  }

 private:
  static constexpr size_t kMostKey = 40;  // a name or handle is 40 bytes
  struct Slot {
    uint16_t tag = 0;    // the key's hash, its top bits
    uint16_t recno = 0;  // 0: empty; record numbers end at 32767
  };

  std::string_view KeyOf(int n) const {
    return std::string_view(keys_.get() + static_cast<size_t>(n) * kMostKey, lengths_[n]);
  }

  std::vector<Slot> slots_;
  std::unique_ptr<char[]> keys_;
  std::vector<uint8_t> lengths_;
};

class Audit {
 public:
  Audit(const std::function<void(std::string_view)>& report, int records)
      : report_(report),
        checks_(FieldChecks()),
        value_checks_(ValueChecks(checks_)),
        control_runs_(ControlRuns(checks_)),
        names_(records),
        handles_(records) {}

  int findings() const { return findings_; }

  // Counts the finding and hands it on; the line is built in a reused buffer.
  void Report(std::string_view text) {
    ++findings_;
    report_(text);
  }

  // deleted: the entry's handle is the deleted marker.
  void CheckAgreement(std::span<const uint8_t> entry, std::span<const uint8_t> user, int n,
                      bool deleted) {
    if (TextOf(entry, im::name) != TextOf(user, um::name))
      ReportRecord(n, "index name differs from the record.");
    if (!deleted && TextOf(entry, im::handle) != TextOf(user, um::handle))
      ReportRecord(n, "index handle differs from the record.");
    if (const int64_t recno = GetInt(entry, im::recno); recno != n)
      ReportRecord(n, "index record number is ", std::to_string(recno), ".");
  }

  // The names and handles of a stretch of records, keyed and hashed ahead, so the
  // table's cache misses overlap instead of coming one record at a time.
  void PrepareStretch(std::span<const uint8_t> users) {
    const size_t count = users.size() / kUserRecordSize;
    if (prepared_.size() < count) prepared_.resize(count);
    for (size_t i = 0; i < count; ++i) {
      const std::span<const uint8_t> user = users.subspan(i * kUserRecordSize, kUserRecordSize);
      Prepared& p = prepared_[i];
      NameKey(TextOf(user, um::name), p.name);
      NameKey(TextOf(user, um::handle), p.handle);
      p.name_hash = FirstRecords::Hash(p.name);
      p.handle_hash = FirstRecords::Hash(p.handle);
      names_.Prefetch(p.name_hash);
      handles_.Prefetch(p.handle_hash);
    }
  }

  // Record n, the i-th of the stretch prepared last.
  void CheckSameness(size_t i, int n) {
    const Prepared& p = prepared_[i];
    if (p.name.empty()) ReportRecord(n, "active user without a name.");
    CheckSeen(names_, p.name, p.name_hash, n, "same name as record ");
    CheckSeen(handles_, p.handle, p.handle_hash, n, "same handle as record ");
  }

  void CheckFields(std::span<const uint8_t> user, int n) {
    // The checked texts lie in a few runs; field by field only where a run holds one.
    const bool control =
        std::any_of(control_runs_.begin(), control_runs_.end(),
                    [&](const Member& run) { return HoldsControlByte(TextOf(user, run)); });
    for (const FieldCheck& check : control ? checks_ : value_checks_) {
      const Member& m = check.field->member;
      if (check.control_bytes && HoldsControlByte(TextOf(user, m)))
        ReportRecord(n, "control byte in ", check.label, ".");
      if (check.date && !IsUnsetDate(TextOf(user, m)) && !StoredDate(TextOf(user, m)))
        ReportRecord(n, check.label, " is not a date.");
      if (check.codes > 0) {
        const int64_t code = GetInt(user, m);
        if (code < 0 || code >= check.codes)
          ReportRecord(n, check.label, " code ", std::to_string(code), " is out of range.");
      }
    }
  }

 private:
  template <typename... Parts>
  void ReportRecord(int n, const Parts&... parts) {
    line_ = "Record ";
    line_ += std::to_string(n);
    line_ += ": ";
    (line_.append(parts), ...);
    Report(line_);
  }

  // The key against the keys seen before; blank names and handles are not compared.
  void CheckSeen(FirstRecords& seen, const std::string& key, size_t hash, int n,
                 std::string_view finding) {
    if (key.empty()) return;
    if (const int first = seen.FirstOrAdd(key, hash, n); first != 0)
      ReportRecord(n, finding, std::to_string(first), ".");
  }

  struct Prepared {
    std::string name;
    std::string handle;
    size_t name_hash = 0;
    size_t handle_hash = 0;
  };

  const std::function<void(std::string_view)>& report_;
  const std::vector<FieldCheck> checks_;
  const std::vector<FieldCheck> value_checks_;  // the dates and codes only
  const std::vector<Member> control_runs_;
  int findings_ = 0;
  std::vector<Prepared> prepared_;
  std::string line_;
  FirstRecords names_;
  FirstRecords handles_;
};

AuditResult Failed(const WriteStatus& failure) {
  AuditResult result;
  result.ok = false;
  result.failure = FailureText(failure);
  return result;
}

}  // namespace

AuditResult AuditDatabase(UserDatabase& db, const std::function<void(std::string_view)>& report) {
  const FileExtent extent = MeasureFiles(db);
  if (!extent.failure.ok()) return Failed(extent.failure);
  const int records = extent.records;

  Audit audit(report, records);
  if (extent.idx_length != static_cast<int64_t>(records) * kIndexRecordSize) {
    audit.Report("USERFILE.IDX holds " + std::to_string(extent.entries) + " entries for " +
                 std::to_string(records) + " records.");
  }
  if (const int64_t partial = extent.idx_length % kIndexRecordSize; partial != 0)
    audit.Report("USERFILE.IDX ends in a partial entry of " + std::to_string(partial) + " bytes.");
  if (const int64_t partial = extent.dat_length % kUserRecordSize; partial != 0)
    audit.Report("USERFILE.DAT ends in a partial record of " + std::to_string(partial) + " bytes.");

  StretchReader reader(db, extent, 1, records);
  while (reader.Next()) {
    const RecordStretch& stretch = reader.stretch();
    audit.PrepareStretch(stretch.users);
    for (int n = stretch.first; n < stretch.first + stretch.count; ++n) {
      const std::span<const uint8_t> user = stretch.User(n);
      // A record past the end of a short index has no deleted marker: it counts as active.
      const bool deleted = stretch.Deleted(n);
      if (stretch.HasEntry(n)) audit.CheckAgreement(stretch.Entry(n), user, n, deleted);
      if (!deleted) audit.CheckSameness(static_cast<size_t>(n - stretch.first), n);
      audit.CheckFields(user, n);
    }
  }
  if (!reader.failure().ok()) return Failed(reader.failure());
  AuditResult result;
  result.findings = audit.findings();
  result.records = records;
  return result;
}

std::string AuditSummaryLine(const AuditResult& result) {
  const std::string count = result.findings == 0 ? "No" : std::to_string(result.findings);
  return count + " findings in " + std::to_string(result.records) + " records.";
}
