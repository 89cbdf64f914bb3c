#include "userdb/audit.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>
#include <utility>
#include <vector>

#include "base/ascii.h"
#include "userdb/control_bytes.h"
#include "userdb/dates.h"
#include "userdb/fields.h"
#include "userdb/format.h"
#include "userdb/name_keys.h"
#include "userdb/stretches.h"
#include "userdb/verify.h"

namespace {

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
    FieldCheck check{&f,    ChecksControlBytes(f),     IsDateField(f), CodeCount(f.kind),
                     count, f.kind == FieldKind::kReal};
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

std::vector<FieldCheck> DateChecks(const std::vector<FieldCheck>& checks) {
  std::vector<FieldCheck> dates;
  for (const FieldCheck& check : checks)
    if (check.date) dates.push_back(check);
  return dates;
}

// Whether a record's codes, counts and reals are all fine, told from a few bytes each
// with no branch between them: most records' are, and then only their dates need a
// look of their own. A count is negative where its top byte's high bit is set; a real
// is not finite where its exponent's eight bits are all set.
class NumbersGlance {
 public:
  explicit NumbersGlance(const std::vector<FieldCheck>& checks) {
    for (const FieldCheck& check : checks) {
      const Member& m = check.field->member;
      if (check.count) count_tops_.push_back(m.offset + m.width - 1);
      if (check.real) real_tops_.push_back(m.offset + m.width - 2);
      if (check.codes > 0) codes_.push_back({m, check.codes});
    }
  }

  bool AllFine(std::span<const uint8_t> user) const {
    unsigned sign = 0;
    for (const int top : count_tops_) sign |= user[static_cast<size_t>(top)];
    bool fine = (sign & 0x80) == 0;
    for (const int at : real_tops_) {
      const unsigned exponent =
          (user[static_cast<size_t>(at) + 1] & 0x7Fu) << 1 | user[static_cast<size_t>(at)] >> 7;
      fine &= exponent != 0xFF;
    }
    for (const auto& [member, codes] : codes_) {
      const int64_t code = GetInt(user, member);
      fine &= code >= 0 && code < codes;
    }
    return fine;
  }

 private:
  std::vector<int> count_tops_;  // each count's last, most significant byte
  std::vector<int> real_tops_;   // each real's two bytes that hold its exponent
  std::vector<std::pair<Member, int>> codes_;
};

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

class Audit {
 public:
  Audit(const std::function<void(const Finding&)>& report, int records)
      : report_(report),
        checks_(FieldChecks()),
        value_checks_(ValueChecks(checks_)),
        date_checks_(DateChecks(checks_)),
        numbers_(checks_),
        short_runs_(ControlRuns(checks_)),
        control_pieces_(ControlPieces(short_runs_)),
        names_(records),
        handles_(records) {}

  int findings() const { return findings_; }
  const std::array<int, kFindingKinds>& by_kind() const { return by_kind_; }

  // Counts the finding and hands it on.
  void Report(const Finding& finding) {
    ++findings_;
    ++by_kind_[static_cast<size_t>(finding.kind)];
    report_(finding);
  }

  void CheckAgreement(std::span<const uint8_t> entry, std::span<const uint8_t> user, int n) {
    const EntryAgreement agrees = CompareEntry(entry, user, n);
    if (!agrees.name) {
      Report({.record = n,
              .kind = FindingKind::kIndexName,
              .field = 1,
              .text = Shown(entry, im::name),
              .record_text = Shown(user, um::name)});
    }
    if (!agrees.handle) {
      Report({.record = n,
              .kind = FindingKind::kIndexHandle,
              .field = 3,
              .text = Shown(entry, im::handle),
              .record_text = Shown(user, um::handle)});
    }
    if (!agrees.recno)
      Report({.record = n, .kind = FindingKind::kIndexRecno, .number = GetInt(entry, im::recno)});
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
    if (p.name.empty()) Report({.record = n, .kind = FindingKind::kNoName, .field = 1});
    CheckSeen(names_, p.name, n, FindingKind::kSameName, user, um::name);
    CheckSeen(handles_, p.handle, n, FindingKind::kSameHandle, user, um::handle);
    // The password itself is never shown, only that there is none.
    if (Shown(user, um::password).empty())
      Report({.record = n, .kind = FindingKind::kNoPassword, .field = kPasswordField});
  }

  void CheckFields(std::span<const uint8_t> user, int n) {
    // The checked texts lie in a few runs; field by field only where a run holds one.
    ControlByteTest runs;
    const char* record = reinterpret_cast<const char*>(user.data());
#pragma GCC unroll 4
    for (const int at : control_pieces_) runs.AddPiece(record + at);
    for (const Member& run : short_runs_) runs.Add(TextOf(user, run));
    const bool control = runs.Found();
    // Every check in field order where one of them may find something; else the dates'.
    const std::vector<FieldCheck>& checks = control                  ? checks_
                                            : numbers_.AllFine(user) ? date_checks_
                                                                     : value_checks_;
    for (const FieldCheck& check : checks) {
      const Member& m = check.field->member;
      const int field = check.field->number;
      if (check.control_bytes && HoldsControlByte(TextOf(user, m)))
        Report({.record = n,
                .kind = FindingKind::kControlByte,
                .field = field,
                .text = Shown(user, m)});
      if (check.date && !IsUnsetDate(TextOf(user, m)) && !StoredDate(TextOf(user, m)))
        Report({.record = n, .kind = FindingKind::kDate, .field = field, .text = Shown(user, m)});
      if (check.codes > 0) {
        const int64_t code = GetInt(user, m);
        if (code < 0 || code >= check.codes)
          Report({.record = n, .kind = FindingKind::kCode, .field = field, .number = code});
      }
      if (check.count) {
        const int64_t value = GetInt(user, m);
        if (value < 0)
          Report({.record = n, .kind = FindingKind::kNegative, .field = field, .number = value});
      }
      if (check.real) {
        const float value = GetReal(user, m);
        if (!std::isfinite(value))
          Report({.record = n, .kind = FindingKind::kNotFinite, .field = field, .real = value});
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
    BirthPart(n, month, m, 1, 12);
    BirthPart(n, day, d, 1, 31);
    // The year's range is what its four-digit field shows.
    BirthPart(n, year, y, 0, 9999);
  }
  void BirthPart(int n, const FieldInfo& f, int64_t value, int64_t low, int64_t high) {
    if (value >= low && value <= high) return;
    Report({.record = n,
            .kind = FindingKind::kBirthDate,
            .field = f.number,
            .number = value,
            .low = low,
            .high = high});
  }

  // The key against the keys seen before; blank names and handles are not compared.
  void CheckSeen(FirstRecords& seen, const NameKey& key, int n, FindingKind kind,
                 std::span<const uint8_t> user, const Member& m) {
    if (key.empty()) return;
    const int first = seen.FirstOrAdd(key, n);
    if (first == 0) return;
    const bool name = kind == FindingKind::kSameName;
    Report({.record = n,
            .kind = kind,
            .field = name ? 1 : 3,
            .text = Shown(user, m),
            .number = first});
  }

  struct Prepared {
    NameKey name;
    NameKey handle;
  };

  const std::function<void(const Finding&)>& report_;
  const std::vector<FieldCheck> checks_;
  const std::vector<FieldCheck> value_checks_;  // the dates, codes, counts and reals
  const std::vector<FieldCheck> date_checks_;
  const NumbersGlance numbers_;
  std::vector<Member> short_runs_;  // the runs shorter than a piece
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

AuditResult AuditDatabase(UserDatabase& db, const std::function<void(const Finding&)>& report) {
  const FileExtent extent = MeasureFiles(db);
  if (!extent.failure.ok()) return Failed(extent.failure);
  const int records = extent.records;

  Audit audit(report, records);
  if (extent.entries != records)
    audit.Report({.kind = FindingKind::kIndexLength, .number = extent.entries, .whole = records});
  if (const int64_t partial = extent.idx_length % kIndexRecordSize; partial != 0)
    audit.Report({.kind = FindingKind::kPartialEntry, .number = partial, .whole = extent.entries});
  if (const int64_t partial = extent.dat_length % kUserRecordSize; partial != 0)
    audit.Report({.kind = FindingKind::kPartialRecord, .number = partial, .whole = records});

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
  result.entries = extent.entries;
  return result;
}
