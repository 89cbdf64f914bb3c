#include "report/findings.h"

#include <algorithm>
#include <array>
#include <cassert>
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
constexpr bool KindWordsPlain() {
  for (const KindInfo& info : kKinds)
    for (const char ch : info.word)
      if ((ch < 'a' || ch > 'z') && ch != '-') return false;
  return true;
}
static_assert(KindWordsPlain(), "a kind's word is its own JSON text");

// A detail's words are printable ASCII, and so are the labels in it.
constexpr bool LabelsPrintable() {
  for (const FieldInfo& f : kFields)
    for (const char ch : BareLabel(f.label))
      if (ch < ' ' || ch > '~') return false;
  return true;
}
static_assert(LabelsPrintable(), "a label in a detail is its own glyphs");

std::string_view KindWord(FindingKind kind) {
  return kKinds[static_cast<size_t>(kind)].word;
}

// "Record N: ".
constexpr size_t kRecordRoom = 16 + kIntegerRoom;

// Each field's label as a detail names it, by its number; none for 0.
constexpr std::array<std::string_view, kFieldCount + 1> kBareLabels = [] {
  std::array<std::string_view, kFieldCount + 1> labels{};
  for (const FieldInfo& f : kFields) labels[static_cast<size_t>(f.number)] = BareLabel(f.label);
  return labels;
}();
constexpr std::string_view kName = "name", kHandle = "handle";

// A detail's room: the texts found, and enough for any kind's words, label and numbers.
constexpr size_t kDetailWordsRoom = 512;
size_t DetailRoom(const Finding& f) {
  return kDetailWordsRoom + f.text.size() + f.record_text.size();
}

// The parts of a detail, written in order into room made for all of them: texts as
// they are, numbers in decimal.
class DetailText {
 public:
  explicit DetailText(char* p) : p_(p) {}
  char* end() const { return p_; }

  // A text found may be empty with no bytes behind it, which memcpy may not be given.
  void Add(std::string_view text) { p_ = std::copy(text.begin(), text.end(), p_); }
  void Add(int64_t number) { p_ = PutInteger(p_, number); }
  template <typename... Parts>
  void AddAll(const Parts&... parts) {
    (Add(parts), ...);
  }

 private:
  char* p_;
};

// The detail of a finding, its values still CP437, written at p, which has the room
// of DetailRoom(f). Returns the end.
char* PutDetail(const Finding& f, char* p) {
  const std::string_view label = kBareLabels[static_cast<size_t>(f.field)];
  DetailText out(p);
  switch (f.kind) {
    case FindingKind::kIndexLength:
      out.AddAll("USERFILE.IDX holds ", f.number, " entries for ", f.whole, " records.");
      break;
    case FindingKind::kPartialEntry:
      out.AddAll("USERFILE.IDX ends in a partial entry of ", f.number, " bytes after ", f.whole,
                 " whole entries.");
      break;
    case FindingKind::kPartialRecord:
      out.AddAll("USERFILE.DAT ends in a partial record of ", f.number, " bytes after ", f.whole,
                 " whole records.");
      break;
    case FindingKind::kIndexName:
    case FindingKind::kIndexHandle:
      out.AddAll("the index ", f.field == 1 ? kName : kHandle, " \"", f.text,
                 "\" differs from the record's \"", f.record_text, "\".");
      break;
    case FindingKind::kIndexRecno:
      out.AddAll("the index entry's record number is ", f.number, ", not ", int64_t{f.record}, ".");
      break;
    case FindingKind::kSameName:
    case FindingKind::kSameHandle:
      out.AddAll("same ", f.field == 1 ? kName : kHandle, " as record ", f.number, " (\"", f.text,
                 "\").");
      break;
    case FindingKind::kNoName:
      out.Add("active user without a name.");
      break;
    case FindingKind::kNoPassword:
      // The password itself is never shown, only that there is none.
      out.Add("active, and has no password.");
      break;
    case FindingKind::kControlByte:
      out.AddAll("control byte in ", label, " (\"", f.text, "\").");
      break;
    case FindingKind::kCode:
      out.AddAll(label, " code ", f.number, " is out of range.");
      break;
    case FindingKind::kDate:
      out.AddAll(label, " \"", f.text, "\" is not a date.");
      break;
    case FindingKind::kNegative:
      out.AddAll(label, " is negative (", f.number, ").");
      break;
    case FindingKind::kNotFinite:
      out.AddAll(label, " is not a finite number (", NotFiniteText(f.real), ").");
      break;
    case FindingKind::kBirthDate:
      out.AddAll(label, " ", f.number, " is not ", f.low, " to ", f.high, ".");
      break;
    case FindingKind::kRecoveryPending:
      out.Add(
          "DRAV2.JNL holds a change a crash left unfinished; drav2 --recover makes it "
          "whole.");
      break;
    case FindingKind::kForeignJournal:
      out.Add(
          "DRAV2.JNL holds unfinished changes of another user file; no run that writes "
          "starts until it is moved back beside that file (drav2 --recover there makes "
          "them whole).");
      break;
    case FindingKind::kJournalUnreadable:
      out.Add(f.text);
      break;
  }
  assert(out.end() - p <= static_cast<ptrdiff_t>(DetailRoom(f)));
  return out.end();
}

// Bytes into a listing's text.
void Append(ListText& out, std::string_view text) {
  out.Take(std::copy(text.begin(), text.end(), out.Room(text.size())));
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
void AddNumberCell(DetailText& out, int value) {
  if (value != 0) out.Add(int64_t{value});
}

// A number column's value in JSON: null for none (0).
void AddJsonNumber(DetailText& out, int value) {
  if (value == 0) {
    out.Add("null");
  } else {
    out.Add(int64_t{value});
  }
}

// The room of a row's head: its two numbers, its kind's word and the separators or
// keys between them.
size_t HeadRoom(std::string_view kind) {
  return 2 * kIntegerRoom + kind.size() + 64;
}

}  // namespace

void FindingsWriter::AppendHeader(ListText& out) const {
  if (format_ != ListFormat::kTsv && format_ != ListFormat::kCsv) return;
  const bool csv = format_ == ListFormat::kCsv;
  for (size_t i = 0; i < std::size(kColumns); ++i) {
    if (i > 0) Append(out, csv ? "," : "\t");
    Append(out, kColumns[i]);
  }
  Append(out, csv ? "\r\n" : "\n");
}

void FindingsWriter::AppendFinding(const Finding& finding, ListText& out) const {
  if (!format_) {
    DetailText line(out.Room(kRecordRoom + DetailRoom(finding) + 1));
    if (finding.record != 0) line.AddAll("Record ", int64_t{finding.record}, ": ");
    // A detail is mostly printable ASCII: it is written in place, and written again
    // as glyphs only when a value holds a byte that has none of its own. Its words,
    // labels and numbers are printable ASCII; only the texts found may not be.
    char* const detail = line.end();
    char* end = PutDetail(finding, detail);
    const bool printable = AllPrintable(finding.text) &&
                           (finding.record_text.empty() || AllPrintable(finding.record_text));
    if (!printable) {
      glyphs_.assign(detail, end);
      out.Take(detail);
      AppendGlyphs(out, glyphs_);
      end = out.Room(1);
    }
    *end++ = '\n';
    out.Take(end);
    return;
  }
  detail_.clear();
  detail_.Take(PutDetail(finding, detail_.Room(DetailRoom(finding))));
  const std::string_view detail = detail_.view();
  const std::string_view kind = KindWord(finding.kind);
  DetailText head(out.Room(HeadRoom(kind)));
  switch (*format_) {
    case ListFormat::kTsv:
      AddNumberCell(head, finding.record);
      head.AddAll("\t", kind, "\t");
      AddNumberCell(head, finding.field);
      head.Add("\t");
      out.Take(head.end());
      AppendGlyphs(out, detail);
      Append(out, "\n");
      return;
    case ListFormat::kCsv:
      AddNumberCell(head, finding.record);
      head.AddAll(",", kind, ",");
      AddNumberCell(head, finding.field);
      head.Add(",");
      out.Take(head.end());
      glyphs_.clear();
      AppendGlyphs(glyphs_, detail);
      quoted_.clear();
      AppendCsvValue(glyphs_, quoted_);
      Append(out, quoted_);
      Append(out, "\r\n");
      return;
    case ListFormat::kJson:
      // As the library's dump() writes the object of the four columns; the kinds'
      // words hold nothing it escapes.
      head.AddAll("{\"", kColumns[0], "\":");
      AddJsonNumber(head, finding.record);
      head.AddAll(",\"", kColumns[1], "\":\"", kind, "\",\"", kColumns[2], "\":");
      AddJsonNumber(head, finding.field);
      head.AddAll(",\"", kColumns[3], "\":");
      out.Take(head.end());
      AppendJsonGlyphs(detail, out);
      Append(out, "}\n");
      return;
  }
}

void FindingsWriter::AppendSummary(const AuditResult& result, ListText& out) const {
  if (format_) return;
  std::string summary = AuditKindLines(result);
  (summary += AuditSummaryLine(result)) += '\n';
  // The mend never deletes the index, whose rebuild would bring every deleted user back.
  const auto found = [&](FindingKind kind) {
    return result.by_kind[static_cast<size_t>(kind)] != 0;
  };
  const bool partial = found(FindingKind::kPartialEntry);
  const bool short_index = result.entries < result.records;
  if (found(FindingKind::kIndexName) || found(FindingKind::kIndexHandle) ||
      found(FindingKind::kIndexRecno) || (short_index && !partial))
    summary += "Run drav2 --fix-index to mend the index; deleted users stay deleted.\n";
  // --fix-index leaves a partial entry, the entries after it and those past the user
  // file's end, since the board adds a user's entry before its record.
  if (partial || result.entries > result.records) summary += IndexEndAdvice(result);
  Append(out, summary);
}

std::string FindingText(const Finding& finding) {
  ListText line;
  DetailText head(line.Room(kRecordRoom + DetailRoom(finding)));
  if (finding.record != 0) head.AddAll("Record ", int64_t{finding.record}, ": ");
  line.Take(PutDetail(finding, head.end()));
  return std::string(line.view());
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
