/*
 * Finds what an edited listing changes against the base listing it is compared with, and returns
 * the changes by record together with the reasons for those refused. The base is read first,
 * keeping a hash and a line number for each record; the file is read next, and its rows whose hash
 * differs are held. Only if there are such rows is the base read again, to compare them cell by
 * cell. Builder carries the state from pass to pass, so the order of the passes matters. A fault
 * in the base ends the work with a message, while faults in the file's lines are gathered as
 * refusals.
 */
#include "report/listing_edits.h"

#include <algorithm>
#include <map>
#include <optional>

#include "base/safe_text.h"
#include "report/formats.h"
#include "report/listing_reader.h"

namespace {

constexpr std::string_view kActive = "active", kDeleted = "deleted";

std::string Line(int line) {
  return "line " + std::to_string(line);
}

// FNV-1a over the cells' bytes. The byte mixed in after each cell marks its end, so that "ab", "c"
// and "a", "bc" are not the same input.
uint64_t RowHash(const std::vector<std::string>& cells) {
  uint64_t h = 14695981039346656037ull;
  auto mix = [&h](uint8_t b) {
    h ^= b;
    h *= 1099511628211ull;
  };
  for (const std::string& cell : cells) {
    for (const char ch : cell) mix(static_cast<uint8_t>(ch));
    mix(0x1f);
  }
  return h;
}

// A record number as the listing writes it: digits, 1 to 32767.
int RecordNumber(std::string_view cell) {
  // At most five digits reach stoi, so it cannot overflow. The result 0 stands for no record:
  // "40000" gives 0, while "007" gives 7.
  if (cell.empty() || cell.size() > 5 || cell.find_first_not_of("0123456789") != cell.npos)
    return 0;
  const int n = std::stoi(std::string(cell));
  return n <= kMaxRecords ? n : 0;
}

// The columns a header names, each by the name the listing heads it with.
std::variant<std::vector<Column>, std::string> HeaderColumns(
    const std::vector<std::string>& names) {
  std::vector<Column> columns;
  for (const std::string& name : names) {
    std::variant<std::vector<Column>, ColumnsError> read =
        name == "Record" || name == "Status" ? std::variant<std::vector<Column>, ColumnsError>{}
                                             : ReadColumns(name);
    if (name == "Record") {
      columns.push_back({ColumnKind::kRecord, nullptr, name});
      continue;
    }
    if (name == "Status") {
      columns.push_back({ColumnKind::kStatus, nullptr, name});
      continue;
    }
    const auto* got = std::get_if<std::vector<Column>>(&read);
    // ReadColumns puts Record and Status first; field 10 gives two columns.
    const auto it = got ? std::find_if(got->begin() + 2, got->end(),
                                       [&](const Column& c) { return c.header == name; })
                        : std::vector<Column>::const_iterator();
    // The header must match exactly, so a name that ReadColumns accepts but heads differently is
    // refused as well.
    if (!got || it == got->end()) return EchoedText(name) + " is not a column of a listing.";
    columns.push_back(*it);
  }
  const auto record = std::count_if(columns.begin(), columns.end(),
                                    [](const Column& c) { return c.kind == ColumnKind::kRecord; });
  if (record != 1) return std::string("the Record column is missing.");
  return columns;
}

// Returns columns.size() when no column is of the kind; CompareBaseRow tests status_col against
// that size, as a listing may lack Status.
size_t IndexOf(const std::vector<Column>& columns, ColumnKind kind) {
  for (size_t i = 0; i < columns.size(); ++i)
    if (columns[i].kind == kind) return i;
  return columns.size();
}

// What the base's first pass keeps of each record.
struct BaseRows {
  // Both vectors are indexed by the record number itself, with slot 0 unused. A hash means
  // something only where the line is not 0.
  std::vector<uint64_t> hash = std::vector<uint64_t>(kMaxRecords + 1);
  std::vector<int> line = std::vector<int>(kMaxRecords + 1);  // 0: not in the base
};

// Holds sources by reference, so they must outlive it. A set failure concerns the base and
// outweighs the refusals, which concern the edited file.
struct Builder {
  explicit Builder(const ListingSources& s) : sources(s) {}

  const ListingSources& sources;
  std::vector<std::string> header;
  std::vector<Column> columns;
  size_t record_col = 0, status_col = 0;
  BaseRows base;
  std::map<int, ListingRow> edited;  // the rows the edit changed, by record
  std::vector<std::pair<int, std::string>> refusals;
  std::optional<std::string> failure;
  std::map<int, RecordEdits> records;
  int cells = 0;

  // The line is kept beside the text because refusals from two passes are later sorted by it.
  void Refuse(int line, std::string text) { refusals.emplace_back(line, std::move(text)); }

  std::string BaseFault(int line, std::string_view what) const {
    return "drav2: --base " + EchoedText(sources.base) + ", " + Line(line) + ": " +
           std::string(what);
  }

  void ReadBaseHeader(const ListingRow& row) {
    header = row.cells;
    std::variant<std::vector<Column>, std::string> read = HeaderColumns(header);
    if (auto* fault = std::get_if<std::string>(&read)) {
      failure = BaseFault(row.line, *fault);
      return;
    }
    columns = std::get<std::vector<Column>>(std::move(read));
    record_col = IndexOf(columns, ColumnKind::kRecord);
    status_col = IndexOf(columns, ColumnKind::kStatus);
  }

  void HashBaseRow(const ListingRow& row) {
    // The callbacks return nothing to the reader, so rows may still come after a fault; the first
    // fault is the one reported, and without a good header record_col cannot be relied on.
    if (failure) return;
    // The count is checked before record_col is used as an index into the row.
    if (row.cells.size() != header.size()) {
      failure = BaseFault(row.line, std::to_string(row.cells.size()) + " cells; the header has " +
                                        std::to_string(header.size()) + ".");
      return;
    }
    const int n = RecordNumber(row.cells[record_col]);
    if (n == 0 || base.line[n] != 0) {
      failure = BaseFault(row.line, n == 0 ? "its Record is not a record number."
                                           : "its Record is on an earlier line too.");
      return;
    }
    base.line[n] = row.line;
    base.hash[n] = RowHash(row.cells);
  }

  // Names and order must both equal the base's, since cells are later compared by position.
  void CheckFileHeader(const ListingRow& row) {
    if (row.cells == header) return;
    std::string why;
    if (row.cells.size() != header.size()) {
      why = std::to_string(row.cells.size()) + " columns; the base has " +
            std::to_string(header.size()) + ".";
    } else {
      // The headers differ but are equally long, so this stops at a differing column before the
      // end.
      size_t i = 0;
      while (row.cells[i] == header[i]) ++i;
      why = "column " + std::to_string(i + 1) + " is \"" + EchoedText(row.cells[i]) +
            "\" where the base has \"" + EchoedText(header[i]) + "\".";
    }
    Refuse(row.line, Line(row.line) + ": " + why);
    // Keeps FileRow from refusing the rows too, whose cells cannot be matched to columns.
    header_refused = true;
  }

  void FileRow(const ListingRow& row) {
    if (header_refused) return;
    if (row.cells.size() != header.size()) {
      Refuse(row.line, Line(row.line) + ": " + std::to_string(row.cells.size()) +
                           " cells; the header has " + std::to_string(header.size()) + ".");
      return;
    }
    const int n = RecordNumber(row.cells[record_col]);
    if (n == 0 || base.line[n] == 0) {
      Refuse(row.line, Line(row.line) + ", Record: " + EchoedText(row.cells[record_col]) +
                           " is not a record of the base; rows cannot be added.");
      return;
    }
    // Sized once, at the first row that names a base record; n is at most kMaxRecords, so later
    // rows fit.
    if (seen.size() <= static_cast<size_t>(n)) seen.resize(kMaxRecords + 1);
    if (seen[n] != 0) {
      Refuse(row.line, Line(row.line) + ", Record: record " + std::to_string(n) + " is on line " +
                           std::to_string(seen[n]) + " already.");
      return;
    }
    seen[n] = row.line;
    // Rows with an equal hash count as unchanged and are not held. A base record left out of the
    // file is no edit either.
    if (RowHash(row.cells) != base.hash[n]) edited.emplace(n, row);
  }

  // One cell that differs from the base's: its new value, or why it cannot be.
  std::optional<CellEdit> Changed(const ListingRow& row, size_t i, const std::string& was) {
    const Column& column = columns[i];
    const std::string& now = row.cells[i];
    const FieldInfo* f = column.kind == ColumnKind::kField || column.kind == ColumnKind::kIsoDate
                             ? column.field
                             : nullptr;
    if (SameFieldCell(f, was, now)) return std::nullopt;
    const std::string where = Line(row.line) + ", " + column.header + ": ";
    // Of the edits returned below, only a Status change has no FieldInfo; CompareBaseRow knows it
    // by the field number 0.
    CellEdit edit{static_cast<int>(i), f ? f->number : 0, column.header, was, now, {}};
    switch (column.kind) {
      // Both cells give the same record number here, so they differ in spelling at most, as "007"
      // and "7" do.
      case ColumnKind::kRecord:
        return std::nullopt;  // rows are matched by it
      case ColumnKind::kStatus:
        if (now != kActive && now != kDeleted) {
          Refuse(row.line, where + "not active or deleted.");
          return std::nullopt;
        }
        edit.value.code = now == kDeleted ? 1 : 0;
        return edit;
      case ColumnKind::kFwdTo:
        Refuse(row.line, where + "cannot be changed; Fwd No switches forwarding off.");
        return std::nullopt;
      case ColumnKind::kMember:
        Refuse(row.line, where + "a read-only member; it cannot be changed.");
        return std::nullopt;
      case ColumnKind::kField:
      case ColumnKind::kIsoDate:
        break;
    }
    // Only the two kinds that take f from the column get past the switch, so f may be
    // dereferenced.
    std::variant<FieldValue, ValueRefusal> value = CheckFieldValue(*f, now);
    if (auto* refusal = std::get_if<ValueRefusal>(&value)) {
      Refuse(row.line, where + refusal->reason);
      return std::nullopt;
    }
    edit.value = std::get<FieldValue>(std::move(value));
    return edit;
  }

  void CompareBaseRow(const ListingRow& was) {
    // The base must still be the one the first pass read.
    const int n = was.cells.size() == columns.size() ? RecordNumber(was.cells[record_col]) : 0;
    if (n == 0 || base.line[n] != was.line || base.hash[n] != RowHash(was.cells)) {
      failure = "drav2: --base " + EchoedText(sources.base) + " changed while it was read.";
      return;
    }
    const auto it = edited.find(n);
    if (it == edited.end()) return;
    const ListingRow& row = it->second;
    RecordEdits record{n, {}};
    for (size_t i = 0; i < columns.size(); ++i)
      if (std::optional<CellEdit> edit = Changed(row, i, was.cells[i]))
        record.cells.push_back(std::move(*edit));
    const bool has_status = status_col < columns.size();
    const bool status_changes = std::any_of(record.cells.begin(), record.cells.end(),
                                            [](const CellEdit& c) { return c.field == 0; });
    const bool deleted = has_status && was.cells[status_col] == kDeleted;
    // A Status change must be the row's only edit, and a deleted user takes no field edits. Status
    // and one field make 2 > 1, refused; Status alone makes 1 > 1, kept; one field of a deleted
    // user makes 1 > 0, refused. The whole record is then dropped, with a refusal for each field
    // cell.
    if ((status_changes || deleted) && record.cells.size() > (status_changes ? 1u : 0u)) {
      for (const CellEdit& cell : record.cells) {
        if (cell.field == 0) continue;
        Refuse(row.line, Line(row.line) + ", " + cell.label + ": " +
                             (status_changes ? "the row's Status changes, which goes alone."
                                             : "the user is deleted; undelete first."));
      }
      return;
    }
    // A row can get here with no edits: its cells were refused, or SameFieldCell found them equal
    // although the hashes differ.
    if (record.cells.empty()) return;
    cells += static_cast<int>(record.cells.size());
    // Cells refused by Changed are merely absent, so a record can be kept here while refusals
    // exist for the same row.
    records.emplace(n, std::move(record));
  }

  bool header_refused = false;
  std::vector<int> seen;
};

std::string CannotRead(const std::string& path, const Status& status) {
  return "drav2: " + EchoedText(path) + " " + status.failure() +
         (status.failure().starts_with("line") ? "" : ".");
}

}  // namespace

std::variant<ListingEdits, std::string> ReadListingEdits(const ListingSources& sources) {
  Builder b{sources};
  const Status hashed = ReadListing(
      sources.base, sources.base_format, [&](const ListingRow& row) { b.ReadBaseHeader(row); },
      [&](const ListingRow& row) { b.HashBaseRow(row); });
  if (!hashed.ok()) {
    if (hashed.failure().starts_with("line"))
      return "drav2: --base " + EchoedText(sources.base) + ", " + hashed.failure();
    return CannotRead(sources.base, hashed);
  }
  // Must come before the file is read, as the next pass relies on the header and the record
  // column.
  if (b.failure) return *b.failure;

  const Status read = ReadListing(
      sources.file, sources.file_format, [&](const ListingRow& row) { b.CheckFileHeader(row); },
      [&](const ListingRow& row) { b.FileRow(row); });
  if (!read.ok()) {
    if (read.failure().starts_with("line")) {
      // Skips "line " to read the number after it, so that this refusal sorts among the others.
      b.Refuse(std::stoi(read.failure().substr(5)), read.failure());
    } else {
      return CannotRead(sources.file, read);
    }
  }
  if (!b.edited.empty()) {
    const Status compared = ReadListing(
        sources.base, sources.base_format, [](const ListingRow&) {},
        [&](const ListingRow& row) { b.CompareBaseRow(row); });
    if (!compared.ok()) return CannotRead(sources.base, compared);
    if (b.failure) return *b.failure;
  }

  ListingEdits edits;
  edits.columns = std::move(b.columns);
  std::stable_sort(b.refusals.begin(), b.refusals.end(),
                   [](const auto& x, const auto& y) { return x.first < y.first; });
  for (auto& [line, text] : b.refusals) edits.refusals.push_back(std::move(text));
  // The map yields the records in ascending number, whatever the order of the file's rows.
  for (auto& [n, record] : b.records) edits.records.push_back(std::move(record));
  edits.cells = b.cells;
  return edits;
}

std::string CellText(const Column& column, int n, const UserRecord& user, bool deleted,
                     const NetworkTable& networks) {
  // With one tsv column the row is the bare value and "\n", with no separator, quotes or formula
  // guard, so dropping one byte leaves the cell.
  ListWriter writer(ListFormat::kTsv, std::span<const Column>(&column, 1));
  std::string text;
  writer.AppendRow(n, user, deleted, networks, text);
  text.pop_back();  // the line end
  return text;
}
