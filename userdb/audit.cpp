#include "userdb/audit.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <span>
#include <vector>

#include "base/ascii.h"
#include "base/real_text.h"
#include "userdb/control_bytes.h"
#include "userdb/dates.h"
#include "userdb/fields.h"
#include "userdb/format.h"
#include "userdb/name_keys.h"
#include "userdb/stretches.h"
#include "userdb/verify.h"

namespace {

// Each kind's word in a machine-readable report and its text in the summary.
struct KindInfo {
  FindingKind kind;
  std::string_view word;
  std::string_view summary;
};
constexpr std::array<KindInfo, kFindingKinds> kKinds = {{
    {FindingKind::kIndexLength, "index-length", "index with more or fewer entries than records"},
    {FindingKind::kPartialEntry, "partial-entry", "partial entry at the end of the index"},
    {FindingKind::kPartialRecord, "partial-record", "partial record at the end of the user file"},
    {FindingKind::kIndexName, "index-name", "index name differs from the record"},
    {FindingKind::kIndexHandle, "index-handle", "index handle differs from the record"},
    {FindingKind::kIndexRecno, "index-record", "index record number differs"},
    {FindingKind::kSameName, "same-name", "same name"},
    {FindingKind::kSameHandle, "same-handle", "same handle"},
    {FindingKind::kNoName, "no-name", "active user without a name"},
    {FindingKind::kNoPassword, "no-password", "active user without a password"},
    {FindingKind::kControlByte, "control-byte", "control byte in a text"},
    {FindingKind::kCode, "code", "video or listings code out of range"},
    {FindingKind::kDate, "date", "date that is not a date"},
    {FindingKind::kNegative, "negative", "negative count"},
    {FindingKind::kNotFinite, "not-finite", "real that is not finite"},
    {FindingKind::kBirthDate, "birth-date", "birth date that cannot be"},
    {FindingKind::kRecoveryPending, "recovery-pending", "change a crash left unfinished"},
}};
constexpr bool KindsInOrder() {
  for (int i = 0; i < kFindingKinds; ++i)
    if (static_cast<int>(kKinds[i].kind) != i) return false;
  return true;
}
static_assert(KindsInOrder(), "kKinds lists every kind once, in the enum's order");

const KindInfo& Info(FindingKind kind) {
  return kKinds[static_cast<size_t>(kind)];
}

std::string_view TextOf(std::span<const uint8_t> rec, const Member& m) {
  return std::string_view(reinterpret_cast<const char*>(rec.data() + m.offset), m.width);
}

// A member's value as a finding shows it, as --list shows a text: trimmed.
std::string_view Shown(std::span<const uint8_t> rec, const Member& m) {
  return TrimBlanksAndNuls(TextOf(rec, m));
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
  int codes;   // video and listings: how many codes have words; else 0
  bool count;  // held at 0 or more
  bool real;   // held finite
};

std::vector<FieldCheck> FieldChecks() {
  std::vector<FieldCheck> checks;
  for (const FieldInfo& f : kFields) {
    const bool count =
        std::find(kCountFields.begin(), kCountFields.end(), f.number) != kCountFields.end();
    FieldCheck check{&f,
                     std::string(BareLabel(f.label)),
                     ChecksControlBytes(f),
                     IsDateField(f),
                     CodeCount(f.kind),
                     count,
                     f.kind == FieldKind::kReal};
    if (check.control_bytes || check.date || check.codes > 0 || check.count || check.real)
      checks.push_back(check);
  }
  return checks;
}

std::vector<FieldCheck> ValueChecks(const std::vector<FieldCheck>& checks) {
  std::vector<FieldCheck> values;
  for (const FieldCheck& check : checks)
    if (check.date || check.codes > 0 || check.count || check.real) values.push_back(check);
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

// Where the 16-byte pieces that cover the runs begin, the last of a run overlapping
// the one before: a record's runs are then tested in one loop. A run shorter than a
// piece stays in `runs`, to be tested on its own.
std::vector<int> ControlPieces(std::vector<Member>& runs) {
  constexpr int kPiece = static_cast<int>(ControlByteTest::kPiece);
  std::vector<int> pieces;
  std::vector<Member> short_runs;
  for (const Member& run : runs) {
    if (run.width < kPiece) {
      short_runs.push_back(run);
      continue;
    }
    for (int at = 0; at + kPiece <= run.width; at += kPiece) pieces.push_back(run.offset + at);
    if (run.width % kPiece != 0) pieces.push_back(run.offset + run.width - kPiece);
  }
  runs = short_runs;
  return pieces;
}

// A finding's detail, built in place: a pass may report one for every record.
// The texts are the pass's own, the field table's labels and members of at most
// 40 bytes, below the room.
class DetailText {
 public:
  void Add(std::string_view text) {
    const size_t size = std::min(text.size(), sizeof bytes_ - size_);
    std::memcpy(bytes_ + size_, text.data(), size);
    size_ += size;
  }
  // Record numbers and members' values: they fit 32 bits, which are written faster.
  void Add(int64_t number) {
    const auto value = static_cast<int32_t>(number);
    size_ =
        static_cast<size_t>(std::to_chars(bytes_ + size_, std::end(bytes_), value).ptr - bytes_);
  }
  std::string_view text() const { return std::string_view(bytes_, size_); }

 private:
  char bytes_[256];
  size_t size_ = 0;
};

class Audit {
 public:
  Audit(const std::function<void(const Finding&)>& report, int records)
      : report_(report),
        checks_(FieldChecks()),
        value_checks_(ValueChecks(checks_)),
        short_runs_(ControlRuns(checks_)),
        control_pieces_(ControlPieces(short_runs_)),
        names_(records),
        handles_(records) {}

  int findings() const { return findings_; }
  const std::array<int, kFindingKinds>& by_kind() const { return by_kind_; }

  // Counts the finding and hands it on.
  void Report(int n, FindingKind kind, int field, std::string_view detail) {
    ++findings_;
    ++by_kind_[static_cast<size_t>(kind)];
    report_(Finding{n, kind, field, detail});
  }

  void CheckAgreement(std::span<const uint8_t> entry, std::span<const uint8_t> user, int n) {
    const EntryAgreement agrees = CompareEntry(entry, user, n);
    if (!agrees.name) {
      ReportRecord(n, FindingKind::kIndexName, 1, "the index name \"", Shown(entry, im::name),
                   "\" differs from the record's \"", Shown(user, um::name), "\".");
    }
    if (!agrees.handle) {
      ReportRecord(n, FindingKind::kIndexHandle, 3, "the index handle \"", Shown(entry, im::handle),
                   "\" differs from the record's \"", Shown(user, um::handle), "\".");
    }
    if (!agrees.recno) {
      ReportRecord(n, FindingKind::kIndexRecno, 0, "the index entry's record number is ",
                   GetInt(entry, im::recno), ", not ", n, ".");
    }
  }

  // The names and handles of a stretch of records, keyed and hashed ahead, so the
  // table's cache misses overlap instead of coming one record at a time.
  void PrepareStretch(std::span<const uint8_t> users) {
    const size_t count = users.size() / kUserRecordSize;
    if (prepared_.size() < count) prepared_.resize(count);
    for (size_t i = 0; i < count; ++i) {
      const std::span<const uint8_t> user = users.subspan(i * kUserRecordSize, kUserRecordSize);
      Prepared& p = prepared_[i];
      p.name = MakeNameKey(user.data() + um::name.offset);
      p.handle = MakeNameKey(user.data() + um::handle.offset);
      names_.Prefetch(p.name);
      handles_.Prefetch(p.handle);
    }
  }

  // Active record n, the i-th of the stretch prepared last.
  void CheckActive(std::span<const uint8_t> user, size_t i, int n) {
    const Prepared& p = prepared_[i];
    if (p.name.empty()) ReportRecord(n, FindingKind::kNoName, 1, "active user without a name.");
    CheckSeen(names_, p.name, n, FindingKind::kSameName, user, um::name);
    CheckSeen(handles_, p.handle, n, FindingKind::kSameHandle, user, um::handle);
    // The password itself is never shown, only that there is none.
    if (Shown(user, um::password).empty())
      ReportRecord(n, FindingKind::kNoPassword, kPasswordField, "active, and has no password.");
  }

  void CheckFields(std::span<const uint8_t> user, int n) {
    // The checked texts lie in a few runs; field by field only where a run holds one.
    ControlByteTest runs;
    const char* record = reinterpret_cast<const char*>(user.data());
#pragma GCC unroll 4
    for (const int at : control_pieces_) runs.AddPiece(record + at);
    for (const Member& run : short_runs_) runs.Add(TextOf(user, run));
    const bool control = runs.Found();
    for (const FieldCheck& check : control ? checks_ : value_checks_) {
      const Member& m = check.field->member;
      const int field = check.field->number;
      if (check.control_bytes && HoldsControlByte(TextOf(user, m))) {
        ReportRecord(n, FindingKind::kControlByte, field, "control byte in ", check.label, " (\"",
                     Shown(user, m), "\").");
      }
      if (check.date && !IsUnsetDate(TextOf(user, m)) && !StoredDate(TextOf(user, m))) {
        ReportRecord(n, FindingKind::kDate, field, check.label, " \"", Shown(user, m),
                     "\" is not a date.");
      }
      if (check.codes > 0) {
        const int64_t code = GetInt(user, m);
        if (code < 0 || code >= check.codes)
          ReportRecord(n, FindingKind::kCode, field, check.label, " code ", code,
                       " is out of range.");
      }
      if (check.count) {
        const int64_t value = GetInt(user, m);
        if (value < 0)
          ReportRecord(n, FindingKind::kNegative, field, check.label, " is negative (", value,
                       ").");
      }
      if (check.real) {
        const float value = GetReal(user, m);
        if (!std::isfinite(value)) {
          ReportRecord(n, FindingKind::kNotFinite, field, check.label, " is not a finite number (",
                       NotFiniteText(value), ").");
        }
      }
    }
    CheckBirthDate(user, n);
  }

 private:
  // All three 0 is a birth date never given; else each part must be one that can be.
  void CheckBirthDate(std::span<const uint8_t> user, int n) {
    const FieldInfo &month = Field(kBirthMonthField), &day = Field(kBirthDayField),
                    &year = Field(kBirthYearField);
    const int64_t m = GetInt(user, month.member), d = GetInt(user, day.member),
                  y = GetInt(user, year.member);
    if (m == 0 && d == 0 && y == 0) return;
    if (m < 1 || m > 12) BirthPart(n, month, m, "1 to 12");
    if (d < 1 || d > 31) BirthPart(n, day, d, "1 to 31");
    // The year's range is what its four-digit field shows.
    if (y < 0 || y > 9999) BirthPart(n, year, y, "0 to 9999");
  }
  void BirthPart(int n, const FieldInfo& f, int64_t value, std::string_view range) {
    ReportRecord(n, FindingKind::kBirthDate, f.number, BareLabel(f.label), " ", value, " is not ",
                 range, ".");
  }

  template <typename... Parts>
  void ReportRecord(int n, FindingKind kind, int field, const Parts&... parts) {
    DetailText detail;
    (detail.Add(parts), ...);
    Report(n, kind, field, detail.text());
  }

  // The key against the keys seen before; blank names and handles are not compared.
  void CheckSeen(FirstRecords& seen, const NameKey& key, int n, FindingKind kind,
                 std::span<const uint8_t> user, const Member& m) {
    if (key.empty()) return;
    const int first = seen.FirstOrAdd(key, n);
    if (first == 0) return;
    const bool name = kind == FindingKind::kSameName;
    ReportRecord(n, kind, name ? 1 : 3, name ? "same name as record " : "same handle as record ",
                 first, " (\"", Shown(user, m), "\").");
  }

  struct Prepared {
    NameKey name;
    NameKey handle;
  };

  const std::function<void(const Finding&)>& report_;
  const std::vector<FieldCheck> checks_;
  const std::vector<FieldCheck> value_checks_;  // the dates, codes, counts and reals
  std::vector<Member> short_runs_;              // the runs shorter than a piece
  const std::vector<int> control_pieces_;
  int findings_ = 0;
  std::array<int, kFindingKinds> by_kind_{};
  std::vector<Prepared> prepared_;
  FirstRecords names_;
  FirstRecords handles_;
};

AuditResult Failed(const WriteStatus& failure) {
  AuditResult result;
  result.status = Status::Failure(FailureText(failure));
  return result;
}

}  // namespace

std::string_view FindingKindWord(FindingKind kind) {
  return Info(kind).word;
}

AuditResult AuditDatabase(UserDatabase& db, const std::function<void(const Finding&)>& report) {
  const FileExtent extent = MeasureFiles(db);
  if (!extent.failure.ok()) return Failed(extent.failure);
  const int records = extent.records;

  Audit audit(report, records);
  if (extent.entries != records) {
    audit.Report(0, FindingKind::kIndexLength, 0,
                 "USERFILE.IDX holds " + std::to_string(extent.entries) + " entries for " +
                     std::to_string(records) + " records.");
  }
  if (const int64_t partial = extent.idx_length % kIndexRecordSize; partial != 0) {
    audit.Report(0, FindingKind::kPartialEntry, 0,
                 "USERFILE.IDX ends in a partial entry of " + std::to_string(partial) +
                     " bytes after " + std::to_string(extent.entries) + " whole entries.");
  }
  if (const int64_t partial = extent.dat_length % kUserRecordSize; partial != 0) {
    audit.Report(0, FindingKind::kPartialRecord, 0,
                 "USERFILE.DAT ends in a partial record of " + std::to_string(partial) +
                     " bytes after " + std::to_string(records) + " whole records.");
  }

  StretchReader reader(db, extent, 1, records);
  while (reader.Next()) {
    const RecordStretch& stretch = reader.stretch();
    audit.PrepareStretch(stretch.users);
    for (int n = stretch.first; n < stretch.first + stretch.count; ++n) {
      const std::span<const uint8_t> user = stretch.User(n);
      // A record past the end of a short index has no deleted marker: it counts as active.
      const bool deleted = stretch.Deleted(n);
      if (stretch.HasEntry(n)) audit.CheckAgreement(stretch.Entry(n), user, n);
      if (!deleted) audit.CheckActive(user, static_cast<size_t>(n - stretch.first), n);
      audit.CheckFields(user, n);
    }
  }
  if (!reader.failure().ok()) return Failed(reader.failure());
  AuditResult result;
  result.findings = audit.findings();
  result.by_kind = audit.by_kind();
  result.records = records;
  return result;
}

std::string FindingText(const Finding& finding) {
  if (finding.record == 0) return std::string(finding.detail);
  return "Record " + std::to_string(finding.record) + ": " + std::string(finding.detail);
}

std::string AuditKindLines(const AuditResult& result) {
  std::string lines;
  for (const KindInfo& info : kKinds) {
    const int count = result.by_kind[static_cast<size_t>(info.kind)];
    if (count == 0) continue;
    char number[16];
    std::snprintf(number, sizeof number, "%5d ", count);
    (lines += number).append(info.summary) += '\n';
  }
  return lines;
}

std::string AuditSummaryLine(const AuditResult& result) {
  const std::string count = result.findings == 0 ? "No" : std::to_string(result.findings);
  return count + " findings in " + std::to_string(result.records) + " records.";
}
