#include "userdb/audit.h"

#include <algorithm>
#include <array>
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
constexpr bool ChecksControlBytes(const FieldInfo& f) {
  return f.kind == FieldKind::kText && !IsDateField(f) && f.member.width != 0;
}

constexpr bool IsCountField(const FieldInfo& f) {
  return std::find(kCountFields.begin(), kCountFields.end(), f.number) != kCountFields.end();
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
    FieldCheck check{&f,
                     ChecksControlBytes(f),
                     IsDateField(f),
                     CodeCount(f.kind),
                     IsCountField(f),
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

std::vector<FieldCheck> DateChecks(const std::vector<FieldCheck>& checks) {
  std::vector<FieldCheck> dates;
  for (const FieldCheck& check : checks)
    if (check.date) dates.push_back(check);
  return dates;
}

// Up to N values made at compile time, and how many there are.
template <typename T, size_t N>
struct BoundedList {
  std::array<T, N> values{};
  size_t size = 0;
  constexpr void Add(T value) { values[size++] = value; }
};

// The values `make` lists, as an array of exactly their number, so a loop over them is
// unrolled with each offset a constant.
template <auto make>
constexpr auto ExactArray() {
  constexpr auto made = make();
  std::array<typename decltype(made.values)::value_type, made.size> kept{};
  for (size_t i = 0; i < made.size; ++i) kept[i] = made.values[i];
  return kept;
}

// Each count's last, most significant byte.
constexpr BoundedList<int, kFieldCount> CountTops() {
  BoundedList<int, kFieldCount> tops;
  for (const FieldInfo& f : kFields)
    if (IsCountField(f)) tops.Add(f.member.offset + f.member.width - 1);
  return tops;
}

// Each real's two bytes that hold its exponent: where they begin.
constexpr BoundedList<int, kFieldCount> RealTops() {
  BoundedList<int, kFieldCount> tops;
  for (const FieldInfo& f : kFields)
    if (f.kind == FieldKind::kReal) tops.Add(f.member.offset + f.member.width - 2);
  return tops;
}

// The members whose control bytes are checked, in byte order, joined where they
// lie back to back.
constexpr BoundedList<Member, kFieldCount> ControlRuns() {
  BoundedList<Member, kFieldCount> members;
  for (const FieldInfo& f : kFields)
    if (ChecksControlBytes(f)) members.Add(f.member);
  std::sort(members.values.begin(), members.values.begin() + members.size,
            [](const Member& a, const Member& b) { return a.offset < b.offset; });
  BoundedList<Member, kFieldCount> runs;
  for (size_t i = 0; i < members.size; ++i) {
    const Member& m = members.values[i];
    Member* last = runs.size > 0 ? &runs.values[runs.size - 1] : nullptr;
    if (last != nullptr && last->offset + last->width == m.offset) {
      last->width += m.width;
    } else {
      runs.Add({"run", m.offset, m.width, Encoding::kText});
    }
  }
  return runs;
}

constexpr int kPiece = static_cast<int>(ControlByteTest::kPiece);

// Where the 16-byte pieces that cover the runs begin, the last of a run overlapping
// the one before: a record's runs are then tested in one loop.
constexpr BoundedList<int, kUserRecordSize / kPiece + kFieldCount> ControlPieces() {
  BoundedList<int, kUserRecordSize / kPiece + kFieldCount> pieces;
  const BoundedList<Member, kFieldCount> runs = ControlRuns();
  for (size_t i = 0; i < runs.size; ++i) {
    const Member& run = runs.values[i];
    if (run.width < kPiece) continue;
    for (int at = 0; at + kPiece <= run.width; at += kPiece) pieces.Add(run.offset + at);
    if (run.width % kPiece != 0) pieces.Add(run.offset + run.width - kPiece);
  }
  return pieces;
}

// The runs shorter than a piece, each tested on its own.
constexpr BoundedList<Member, kFieldCount> ShortControlRuns() {
  BoundedList<Member, kFieldCount> short_runs;
  const BoundedList<Member, kFieldCount> runs = ControlRuns();
  for (size_t i = 0; i < runs.size; ++i)
    if (runs.values[i].width < kPiece) short_runs.Add(runs.values[i]);
  return short_runs;
}

// The dates' members: each holds a date or none.
constexpr BoundedList<Member, kFieldCount> DateMembers() {
  BoundedList<Member, kFieldCount> dates;
  for (const FieldInfo& f : kFields)
    if (IsDateField(f)) dates.Add(f.member);
  return dates;
}

constexpr auto kCountTops = ExactArray<CountTops>();
constexpr auto kRealTops = ExactArray<RealTops>();
constexpr auto kControlPieces = ExactArray<ControlPieces>();
constexpr auto kShortControlRuns = ExactArray<ShortControlRuns>();
constexpr auto kDateMembers = ExactArray<DateMembers>();

// A date member holds a date or none. Both are asked, with no branch between them:
// neither way is the rule, and the width is the same for both dates.
constexpr size_t kDateWidth = 6;
static_assert(std::all_of(kDateMembers.begin(), kDateMembers.end(),
                          [](const Member& m) { return m.width == kDateWidth; }));
bool DateOrUnset(std::span<const uint8_t> user, const Member& m) {
  const std::string_view six(reinterpret_cast<const char*>(user.data() + m.offset), kDateWidth);
  const bool date = IsStoredDate(six);
  const bool unset = IsUnsetDate(six);
  return date || unset;
}

// Whether a record's codes, counts and reals are all fine, told from a few bytes each
// with no branch between them: most records' are, and then only their dates need a
// look of their own. A count is negative where its top byte's high bit is set; a real
// is not finite where its exponent's eight bits are all set.
class NumbersGlance {
 public:
  explicit NumbersGlance(const std::vector<FieldCheck>& checks) {
    for (const FieldCheck& check : checks)
      if (check.codes > 0) codes_.push_back({check.field->member, check.codes});
  }

  bool AllFine(std::span<const uint8_t> user) const {
    const uint8_t* p = user.data();
    unsigned sign = 0;
#pragma GCC unroll 16
    for (const int top : kCountTops) sign |= p[top];
    bool fine = (sign & 0x80) == 0;
#pragma GCC unroll 16
    for (const int at : kRealTops) {
      const unsigned exponent = (p[at + 1] & 0x7Fu) << 1 | p[at] >> 7;
      fine &= exponent != 0xFF;
    }
    for (const auto& [member, codes] : codes_) {
      const int64_t code = GetInt(user, member);
      fine &= code >= 0 && code < codes;
    }
    return fine;
  }

 private:
  std::vector<std::pair<Member, int>> codes_;
};

// The i-th record and entry of a stretch, as its User() and Entry() give them, taken
// where the loop over every record asks for them.
std::span<const uint8_t> UserAt(const RecordStretch& stretch, size_t i) {
  return std::span(stretch.users).subspan(i * kUserRecordSize, kUserRecordSize);
}
std::span<const uint8_t> EntryAt(const RecordStretch& stretch, size_t i) {
  return std::span(stretch.index).subspan(i * kIndexRecordSize, kIndexRecordSize);
}

class Audit {
 public:
  Audit(const std::function<void(const Finding&)>& report, int records)
      : report_(report),
        checks_(FieldChecks()),
        value_checks_(ValueChecks(checks_)),
        date_checks_(DateChecks(checks_)),
        numbers_(checks_),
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

  // Which records of a stretch are deleted, and the active ones' names and handles
  // keyed and hashed ahead, so the table's cache misses overlap instead of coming
  // one record at a time.
  void PrepareStretch(const RecordStretch& stretch) {
    const auto count = static_cast<size_t>(stretch.count);
    if (prepared_.size() < count) prepared_.resize(count);
    for (size_t i = 0; i < count; ++i) {
      const int n = stretch.first + static_cast<int>(i);
      Prepared& p = prepared_[i];
      // A record past the end of a short index has no deleted marker: it counts as active.
      p.deleted = stretch.Deleted(n);
      if (p.deleted) continue;
      const uint8_t* user = UserAt(stretch, i).data();
      p.name = MakeNameKey(user + um::name.offset);
      p.handle = MakeNameKey(user + um::handle.offset);
      names_.Prefetch(p.name);
      handles_.Prefetch(p.handle);
    }
  }

  // Whether the i-th record of the stretch prepared last is deleted.
  bool Deleted(size_t i) const { return prepared_[i].deleted; }

  // Active record n, the i-th of the stretch prepared last.
  void CheckActive(std::span<const uint8_t> user, size_t i, int n) {
    const Prepared& p = prepared_[i];
    if (p.name.empty()) Report({.record = n, .kind = FindingKind::kNoName, .field = 1});
    CheckSeen(names_, p.name, n, FindingKind::kSameName, user, um::name);
    CheckSeen(handles_, p.handle, n, FindingKind::kSameHandle, user, um::handle);
    // The password itself is never shown, only that there is none.
    if (OnlyBlanksAndNuls(TextOf(user, um::password)))
      Report({.record = n, .kind = FindingKind::kNoPassword, .field = kPasswordField});
  }

  void CheckFields(std::span<const uint8_t> user, int n) {
    // The checked texts lie in a few runs; field by field only where a run holds one.
    ControlByteTest runs;
    const char* record = reinterpret_cast<const char*>(user.data());
#pragma GCC unroll 32
    for (const int at : kControlPieces) runs.AddPiece(record + at);
    for (const Member& run : kShortControlRuns) runs.Add(TextOf(user, run));
    const bool control = runs.Found();
    const bool numbers = !control && numbers_.AllFine(user);
    // Most records: nothing but the birth date can be amiss.
    if (numbers && std::all_of(kDateMembers.begin(), kDateMembers.end(),
                               [&](const Member& m) { return DateOrUnset(user, m); }))
      return CheckBirthDate(user, n);
    // Every check in field order where one of them may find something; else the dates'.
    const std::vector<FieldCheck>& checks = control   ? checks_
                                            : numbers ? date_checks_
                                                      : value_checks_;
    for (const FieldCheck& check : checks) {
      const Member& m = check.field->member;
      const int field = check.field->number;
      if (check.control_bytes && HoldsControlByte(TextOf(user, m)))
        Report({.record = n,
                .kind = FindingKind::kControlByte,
                .field = field,
                .text = Shown(user, m)});
      if (check.date && !DateOrUnset(user, m))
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
    // The key knows where the text lies between its padding: as Shown() trims it.
    const char* text = reinterpret_cast<const char*>(user.data() + m.offset + key.first);
    Report({.record = n,
            .kind = kind,
            .field = name ? 1 : 3,
            .text = std::string_view(text, static_cast<size_t>(key.length)),
            .number = first});
  }

  struct Prepared {
    bool deleted;
    NameKey name;
    NameKey handle;
  };

  const std::function<void(const Finding&)>& report_;
  const std::vector<FieldCheck> checks_;
  const std::vector<FieldCheck> value_checks_;  // the dates, codes, counts and reals
  const std::vector<FieldCheck> date_checks_;
  const NumbersGlance numbers_;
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
    audit.PrepareStretch(stretch);
    for (int n = stretch.first; n < stretch.first + stretch.count; ++n) {
      const auto i = static_cast<size_t>(n - stretch.first);
      const std::span<const uint8_t> user = UserAt(stretch, i);
      if (stretch.HasEntry(n)) audit.CheckAgreement(EntryAt(stretch, i), user, n);
      if (!audit.Deleted(i)) audit.CheckActive(user, i, n);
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
