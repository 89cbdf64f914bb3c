#include "report/findings.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>

#include "base/real_text.h"
#include "report/cells.h"
#include "report/formats.h"
#include "userdb/fields.h"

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
    {FindingKind::kForeignJournal, "foreign-journal",
     "journal of another user file with unfinished changes"},
    {FindingKind::kJournalUnreadable, "journal-unreadable", "journal that cannot be read"},
}};
constexpr bool KindsInOrder() {
  for (int i = 0; i < kFindingKinds; ++i)
    if (static_cast<int>(kKinds[i].kind) != i) return false;
  return true;
}
static_assert(KindsInOrder(), "kKinds lists every kind once, in the enum's order");

std::string_view KindWord(FindingKind kind) {
  return kKinds[static_cast<size_t>(kind)].word;
}

// The parts of a detail, appended in order: texts as they are, numbers in decimal.
void Add(std::string& out, std::string_view text) {
  out += text;
}
void Add(std::string& out, int64_t number) {
  char digits[24];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, number).ptr);
}
template <typename... Parts>
void AddAll(std::string& out, const Parts&... parts) {
  (Add(out, parts), ...);
}

// The detail of a finding, its values still CP437.
void AppendDetail(const Finding& f, std::string& out) {
  const std::string_view label = f.field != 0 ? BareLabel(Field(f.field).label) : "";
  switch (f.kind) {
    case FindingKind::kIndexLength:
      return AddAll(out, "USERFILE.IDX holds ", f.number, " entries for ", f.whole, " records.");
    case FindingKind::kPartialEntry:
      return AddAll(out, "USERFILE.IDX ends in a partial entry of ", f.number, " bytes after ",
                    f.whole, " whole entries.");
    case FindingKind::kPartialRecord:
      return AddAll(out, "USERFILE.DAT ends in a partial record of ", f.number, " bytes after ",
                    f.whole, " whole records.");
    case FindingKind::kIndexName:
    case FindingKind::kIndexHandle:
      return AddAll(out, "the index ", f.field == 1 ? "name" : "handle", " \"", f.text,
                    "\" differs from the record's \"", f.record_text, "\".");
    case FindingKind::kIndexRecno:
      return AddAll(out, "the index entry's record number is ", f.number, ", not ",
                    int64_t{f.record}, ".");
    case FindingKind::kSameName:
    case FindingKind::kSameHandle:
      return AddAll(out, "same ", f.field == 1 ? "name" : "handle", " as record ", f.number, " (\"",
                    f.text, "\").");
    case FindingKind::kNoName:
      return Add(out, "active user without a name.");
    case FindingKind::kNoPassword:
      // The password itself is never shown, only that there is none.
      return Add(out, "active, and has no password.");
    case FindingKind::kControlByte:
      return AddAll(out, "control byte in ", label, " (\"", f.text, "\").");
    case FindingKind::kCode:
      return AddAll(out, label, " code ", f.number, " is out of range.");
    case FindingKind::kDate:
      return AddAll(out, label, " \"", f.text, "\" is not a date.");
    case FindingKind::kNegative:
      return AddAll(out, label, " is negative (", f.number, ").");
    case FindingKind::kNotFinite:
      return AddAll(out, label, " is not a finite number (", NotFiniteText(f.real), ").");
    case FindingKind::kBirthDate:
      return AddAll(out, label, " ", f.number, " is not ", f.low, " to ", f.high, ".");
    case FindingKind::kRecoveryPending:
      return Add(out,
                 "DRAV2.JNL holds a change a crash left unfinished; drav2 --recover makes it "
                 "whole.");
    case FindingKind::kForeignJournal:
      return Add(out,
                 "DRAV2.JNL holds unfinished changes of another user file; no run that writes "
                 "starts until it is moved back beside that file (drav2 --recover there makes "
                 "them whole).");
    case FindingKind::kJournalUnreadable:
      return Add(out, f.text);
  }
}

constexpr std::string_view kColumns[] = {"Record", "Kind", "Field", "Detail"};

// What mends an index end that --fix-index leaves: the index cut by hand to the
// entries that have a whole record, then the missing ones added by --fix-index.
std::string IndexEndAdvice(const AuditResult& result) {
  const int64_t kept = std::min<int64_t>(result.entries, result.records);
  const std::string cut =
      "(truncate -s " + std::to_string(kept * kIndexRecordSize) + " USERFILE.IDX)";
  const std::string to =
      kept < result.records
          ? "its " + std::to_string(kept) + " whole entries " + cut +
                ", then run drav2 --fix-index to add the rest.\n"
          : "its first " + std::to_string(kept) + " entries, one for each record " + cut + ".\n";
  return "--fix-index leaves the end of the index as it is: the board may be adding a user.\n"
         "If it stays so while the board is stopped, cut USERFILE.IDX to " +
         to;
}

// A number column's value in tsv and csv: empty for none (0).
void AddNumberCell(std::string& out, int value) {
  if (value != 0) Add(out, int64_t{value});
}

// A number column's value in JSON: null for none (0).
void AddJsonNumber(std::string& out, int value) {
  if (value == 0) {
    out += "null";
  } else {
    Add(out, int64_t{value});
  }
}

}  // namespace

void FindingsWriter::AppendHeader(std::string& out) const {
  if (format_ != ListFormat::kTsv && format_ != ListFormat::kCsv) return;
  const bool csv = format_ == ListFormat::kCsv;
  for (size_t i = 0; i < std::size(kColumns); ++i) {
    if (i > 0) out += csv ? ',' : '\t';
    out += kColumns[i];
  }
  out += csv ? "\r\n" : "\n";
}

void FindingsWriter::AppendFinding(const Finding& finding, std::string& out) const {
  if (!format_) {
    if (finding.record != 0) AddAll(out, "Record ", int64_t{finding.record}, ": ");
    // A detail is mostly printable ASCII: it is written in place, and written again
    // as glyphs only when a value holds a byte that has none of its own.
    const size_t start = out.size();
    AppendDetail(finding, out);
    if (!AllPrintable(std::string_view(out).substr(start))) {
      detail_.assign(out, start);
      out.resize(start);
      AppendGlyphs(out, detail_);
    }
    out += '\n';
    return;
  }
  detail_.clear();
  AppendDetail(finding, detail_);
  const std::string_view kind = KindWord(finding.kind);
  switch (*format_) {
    case ListFormat::kTsv:
      AddNumberCell(out, finding.record);
      AddAll(out, "\t", kind, "\t");
      AddNumberCell(out, finding.field);
      out += '\t';
      AppendGlyphs(out, detail_);
      out += '\n';
      return;
    case ListFormat::kCsv:
      AddNumberCell(out, finding.record);
      AddAll(out, ",", kind, ",");
      AddNumberCell(out, finding.field);
      out += ',';
      glyphs_.clear();
      AppendGlyphs(glyphs_, detail_);
      AppendCsvValue(glyphs_, out);
      out += "\r\n";
      return;
    case ListFormat::kJson:
      // As the library's dump() writes the object of the four columns.
      AddAll(out, "{\"", kColumns[0], "\":");
      AddJsonNumber(out, finding.record);
      AddAll(out, ",\"", kColumns[1], "\":");
      AppendJsonText(kind, out);
      AddAll(out, ",\"", kColumns[2], "\":");
      AddJsonNumber(out, finding.field);
      AddAll(out, ",\"", kColumns[3], "\":");
      AppendJsonGlyphs(detail_, out);
      out += "}\n";
      return;
  }
}

void FindingsWriter::AppendSummary(const AuditResult& result, std::string& out) const {
  if (format_) return;
  out += AuditKindLines(result);
  (out += AuditSummaryLine(result)) += '\n';
  // The mend never deletes the index, whose rebuild would bring every deleted user back.
  const auto found = [&](FindingKind kind) {
    return result.by_kind[static_cast<size_t>(kind)] != 0;
  };
  const bool partial = found(FindingKind::kPartialEntry);
  const bool short_index = result.entries < result.records;
  if (found(FindingKind::kIndexName) || found(FindingKind::kIndexHandle) ||
      found(FindingKind::kIndexRecno) || (short_index && !partial))
    out += "Run drav2 --fix-index to mend the index; deleted users stay deleted.\n";
  // --fix-index leaves a partial entry, the entries after it and those past the user
  // file's end, since the board adds a user's entry before its record.
  if (partial || result.entries > result.records) out += IndexEndAdvice(result);
}

std::string FindingText(const Finding& finding) {
  std::string line;
  if (finding.record != 0) AddAll(line, "Record ", int64_t{finding.record}, ": ");
  AppendDetail(finding, line);
  return line;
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
