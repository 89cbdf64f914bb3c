#include "userdb/audit.h"

#include <algorithm>
#include <span>
#include <unordered_map>

#include "platform/ascii.h"
#include "userdb/dates.h"
#include "userdb/fields.h"
#include "userdb/format.h"
#include "userdb/scan.h"

namespace {

std::string RecordText(int n) {
  return "Record " + std::to_string(n) + ": ";
}

std::string Label(const FieldInfo& f) {
  return std::string(BareLabel(f.label));
}

std::string_view TextOf(std::span<const uint8_t> rec, const Member& m) {
  return std::string_view(reinterpret_cast<const char*>(rec.data() + m.offset), m.width);
}

// How names and handles are compared for sameness: NUL as blank, trimmed, upper-cased.
std::string NameKey(std::string_view text) {
  std::string key(text);
  std::replace(key.begin(), key.end(), '\0', ' ');
  return UpperAscii(Trim(key));
}

// Never-written members hold NUL, so NUL is not a control byte here.
bool HoldsControlByte(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char ch) {
    const auto byte = static_cast<unsigned char>(ch);
    return (byte >= 1 && byte < 32) || byte == 127;
  });
}

bool IsDateField(const FieldInfo& f) {
  return f.member.offset == um::laston.offset || f.member.offset == um::expdate.offset;
}

// Macros may hold control bytes, flags are letters: only these texts are checked.
bool ChecksControlBytes(const FieldInfo& f) {
  return f.kind == FieldKind::kText && !IsDateField(f) && f.member.width != 0;
}

class Audit {
 public:
  explicit Audit(const std::function<void(std::string_view)>& report) : report_(report) {}

  void Report(const std::string& line) {
    ++findings_;
    report_(line);
  }
  int findings() const { return findings_; }

  void CheckAgreement(std::span<const uint8_t> entry, std::span<const uint8_t> user, int n) {
    if (TextOf(entry, im::name) != TextOf(user, um::name))
      Report(RecordText(n) + "index name differs from the record.");
    const std::string_view handle = TextOf(entry, im::handle);
    if (handle != TextOf(user, um::handle) && !IsDeletedHandle(handle))
      Report(RecordText(n) + "index handle differs from the record.");
    if (const int64_t recno = GetInt(entry, im::recno); recno != n)
      Report(RecordText(n) + "index record number is " + std::to_string(recno) + ".");
  }

  void CheckSameness(std::span<const uint8_t> user, int n) {
    const std::string name = NameKey(TextOf(user, um::name));
    if (name.empty()) Report(RecordText(n) + "active user without a name.");
    CheckSeen(names_, name, n, "name");
    CheckSeen(handles_, NameKey(TextOf(user, um::handle)), n, "handle");
  }

  void CheckFields(std::span<const uint8_t> user, int n) {
    for (const FieldInfo& f : kFields) {
      if (ChecksControlBytes(f) && HoldsControlByte(TextOf(user, f.member)))
        Report(RecordText(n) + "control byte in " + Label(f) + ".");
      if (IsDateField(f)) CheckDate(user, f, n);
      if (CodeCount(f.kind) > 0) CheckCode(user, f, CodeCount(f.kind), n);
    }
  }

 private:
  void CheckSeen(std::unordered_map<std::string, int>& seen, const std::string& key, int n,
                 std::string_view what) {
    if (key.empty()) return;  // blank names and handles are not compared
    const auto [it, first] = seen.emplace(key, n);
    if (!first)
      Report(RecordText(n) + "same " + std::string(what) + " as record " +
             std::to_string(it->second) + ".");
  }

  void CheckDate(std::span<const uint8_t> user, const FieldInfo& f, int n) {
    const std::string_view date = TextOf(user, f.member);
    if (!IsUnsetDate(date) && !StoredDate(date))
      Report(RecordText(n) + Label(f) + " is not a date.");
  }

  void CheckCode(std::span<const uint8_t> user, const FieldInfo& f, int codes, int n) {
    const int64_t code = GetInt(user, f.member);
    if (code < 0 || code >= codes)
      Report(RecordText(n) + Label(f) + " code " + std::to_string(code) + " is out of range.");
  }

  const std::function<void(std::string_view)>& report_;
  int findings_ = 0;
  std::unordered_map<std::string, int> names_;
  std::unordered_map<std::string, int> handles_;
};

AuditResult Failed(std::string_view file, int n) {
  AuditResult result;
  result.ok = false;
  result.failure = FailureText(FailedAt(file, n, ChangeFault::kReadFailed));
  return result;
}

}  // namespace

AuditResult AuditDatabase(UserDatabase& db, const std::function<void(std::string_view)>& report) {
  const int64_t dat_length = db.dat.Length();
  const int64_t idx_length = db.idx.Length();
  if (dat_length < 0) return Failed(kDatName, 1);
  if (idx_length < 0) return Failed(kIdxName, 1);
  const int records =
      static_cast<int>(std::min<int64_t>(dat_length / kUserRecordSize, kMaxRecords));
  const int64_t entries = idx_length / kIndexRecordSize;

  Audit audit(report);
  if (idx_length != static_cast<int64_t>(records) * kIndexRecordSize) {
    audit.Report("USERFILE.IDX holds " + std::to_string(entries) + " entries for " +
                 std::to_string(records) + " records.");
  }
  if (const int64_t partial = idx_length % kIndexRecordSize; partial != 0)
    audit.Report("USERFILE.IDX ends in a partial entry of " + std::to_string(partial) + " bytes.");
  if (const int64_t partial = dat_length % kUserRecordSize; partial != 0)
    audit.Report("USERFILE.DAT ends in a partial record of " + std::to_string(partial) + " bytes.");

  const int with_entry = static_cast<int>(std::min<int64_t>(entries, records));
  BlockReader index_reader(db.idx, kIndexRecordSize, std::max(with_entry, 1));
  BlockReader user_reader(db.dat, kUserRecordSize, std::max(records, 1));
  for (int n = 1; n <= records; ++n) {
    const uint8_t* user_bytes = user_reader.Record(n);
    if (user_bytes == nullptr) return Failed(kDatName, n);
    const std::span<const uint8_t> user(user_bytes, kUserRecordSize);
    bool deleted = false;
    if (n <= with_entry) {
      const uint8_t* entry_bytes = index_reader.Record(n);
      if (entry_bytes == nullptr) return Failed(kIdxName, n);
      const std::span<const uint8_t> entry(entry_bytes, kIndexRecordSize);
      audit.CheckAgreement(entry, user, n);
      deleted = IsDeletedHandle(TextOf(entry, im::handle));
    }
    // A record past the end of a short index has no deleted marker: it counts as active.
    if (!deleted) audit.CheckSameness(user, n);
    audit.CheckFields(user, n);
  }
  AuditResult result;
  result.findings = audit.findings();
  result.records = records;
  return result;
}

std::string AuditSummaryLine(const AuditResult& result) {
  const std::string count = result.findings == 0 ? "No" : std::to_string(result.findings);
  return count + " findings in " + std::to_string(result.records) + " records.";
}
