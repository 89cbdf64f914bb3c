#include "userdb/audit.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <iterator>
#include <span>
#include <vector>

#include "userdb/control_bytes.h"
#include "userdb/dates.h"
#include "userdb/fields.h"
#include "userdb/format.h"
#include "userdb/name_keys.h"
#include "userdb/stretches.h"

namespace {

std::string_view TextOf(std::span<const uint8_t> rec, const Member& m) {
  return std::string_view(reinterpret_cast<const char*>(rec.data() + m.offset), m.width);
}

// Two 40-byte members: a compare of known length, which the compiler does inline.
bool SameText(std::span<const uint8_t> a, const Member& ma, std::span<const uint8_t> b,
              const Member& mb) {
  static_assert(im::name.width == 40 && im::handle.width == 40 && um::name.width == 40 &&
                um::handle.width == 40);
  return std::memcmp(a.data() + ma.offset, b.data() + mb.offset, 40) == 0;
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

// A finding's line, built in place: a pass may report one for every record.
// The texts are the pass's own and the field table's labels, far below the room.
class FindingLine {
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
  Audit(const std::function<void(std::string_view)>& report, int records)
      : report_(report),
        checks_(FieldChecks()),
        value_checks_(ValueChecks(checks_)),
        short_runs_(ControlRuns(checks_)),
        control_pieces_(ControlPieces(short_runs_)),
        names_(records),
        handles_(records) {}

  int findings() const { return findings_; }

  // Counts the finding and hands it on.
  void Report(std::string_view text) {
    ++findings_;
    report_(text);
  }

  // deleted: the entry's handle is the deleted marker.
  void CheckAgreement(std::span<const uint8_t> entry, std::span<const uint8_t> user, int n,
                      bool deleted) {
    if (!SameText(entry, im::name, user, um::name))
      ReportRecord(n, "index name differs from the record.");
    if (!deleted && !SameText(entry, im::handle, user, um::handle))
      ReportRecord(n, "index handle differs from the record.");
    if (const int64_t recno = GetInt(entry, im::recno); recno != n)
      ReportRecord(n, "index record number is ", recno, ".");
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

  // Record n, the i-th of the stretch prepared last.
  void CheckSameness(size_t i, int n) {
    const Prepared& p = prepared_[i];
    if (p.name.empty()) ReportRecord(n, "active user without a name.");
    CheckSeen(names_, p.name, n, "same name as record ");
    CheckSeen(handles_, p.handle, n, "same handle as record ");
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
      if (check.control_bytes && HoldsControlByte(TextOf(user, m)))
        ReportRecord(n, "control byte in ", check.label, ".");
      if (check.date && !IsUnsetDate(TextOf(user, m)) && !StoredDate(TextOf(user, m)))
        ReportRecord(n, check.label, " is not a date.");
      if (check.codes > 0) {
        const int64_t code = GetInt(user, m);
        if (code < 0 || code >= check.codes)
          ReportRecord(n, check.label, " code ", code, " is out of range.");
      }
    }
  }

 private:
  template <typename... Parts>
  void ReportRecord(int n, const Parts&... parts) {
    FindingLine line;
    line.Add("Record ");
    line.Add(n);
    line.Add(": ");
    (line.Add(parts), ...);
    Report(line.text());
  }

  // The key against the keys seen before; blank names and handles are not compared.
  void CheckSeen(FirstRecords& seen, const NameKey& key, int n, std::string_view finding) {
    if (key.empty()) return;
    if (const int first = seen.FirstOrAdd(key, n); first != 0) ReportRecord(n, finding, first, ".");
  }

  struct Prepared {
    NameKey name;
    NameKey handle;
  };

  const std::function<void(std::string_view)>& report_;
  const std::vector<FieldCheck> checks_;
  const std::vector<FieldCheck> value_checks_;  // the dates and codes only
  std::vector<Member> short_runs_;              // the runs shorter than a piece
  const std::vector<int> control_pieces_;
  int findings_ = 0;
  std::vector<Prepared> prepared_;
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
