/*
 * Turns the text of a field list into the ordered columns of a listing, or into the reason it is
 * refused. ReadColumns starts with the two fixed columns, cuts the list at commas and tries each
 * piece first as a read-only member, then as a field, label or range. Repeats are dropped as
 * columns are added, so the first mention sets the place: "3,1-4" gives fields 3, 1, 2, 4.
 * UseIsoDates works on a finished list. A compile-time check over the field and member tables
 * keeps the headers distinct.
 */
#include "report/columns.h"

#include <algorithm>
#include <optional>

#include "base/ascii.h"
#include "base/safe_text.h"
#include "userdb/field_number.h"

namespace {

constexpr std::string_view kRecordHeader = "Record";
constexpr std::string_view kStatusHeader = "Status";

// Every header a listing can have, as a prefix and a name ("Color " + "Base"):
// "Record", "Status", the 56 fields, "Fwd to" and the read-only members.
struct Header {
  std::string_view prefix;
  std::string_view name;
  constexpr size_t size() const { return prefix.size() + name.size(); }
  constexpr char Lower(size_t i) const {
    return LowerAsciiChar(i < prefix.size() ? prefix[i] : name[i - prefix.size()]);
  }
};
constexpr size_t kHeaderCount = 2 + kFieldCount + 1 + kListedMembers.size();
constexpr Header HeaderAt(size_t i) {
  if (i == 0) return {"", kRecordHeader};
  if (i == 1) return {"", kStatusHeader};
  if (i < 2 + kFieldCount)
    return {ColumnLabelPrefix(kFields[i - 2]), BareLabel(kFields[i - 2].label)};
  if (i == 2 + kFieldCount) return {"", BareLabel(kFwdToLabel.text)};
  // The three slots besides the fields are "Record", "Status" and "Fwd to", so the first member
  // sits at index 3 + kFieldCount.
  return {"", MemberName(kListedMembers[i - 3 - kFieldCount])};
}
// Compares the joined text, so where a header is split does not matter: "Color " + "Base" equals
// "" + "color base".
constexpr bool SameHeader(const Header& a, const Header& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a.Lower(i) != b.Lower(i)) return false;
  return true;
}
constexpr bool HeadersAreUnique() {
  for (size_t i = 0; i < kHeaderCount; ++i)
    for (size_t j = i + 1; j < kHeaderCount; ++j)
      if (SameHeader(HeaderAt(i), HeaderAt(j))) return false;
  return true;
}
// A header is a JSON key and a name --fields and --where take back in any case.
static_assert(HeadersAreUnique(), "two listing columns would have the same header");

ColumnsError Refusal(std::string_view reason) {
  return {"drav2: --fields: " + std::string(reason)};
}

// Blanks off both ends, and the double quotes a label may come in.
std::string_view Bare(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  // One pair of quotes comes off, and blanks inside it stay. The size test keeps a lone quote from
  // counting as both ends.
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
    text = text.substr(1, text.size() - 2);
  return text;
}

// A field by its number or by its label as the header writes it, in any case
// ("Fwd to", the second column of field 10, names field 10).
std::variant<int, ColumnsError> ReadField(std::string_view text) {
  text = Bare(text);
  const bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
  // An item of digits alone is settled here as a number and is never looked up as a label.
  if (digits) {
    if (const std::optional<int> number = ReadFieldNumber(text)) return *number;
    return Refusal(EchoedText(text) + " is not a field (1 to 56).");
  }
  if (const FieldInfo* f = FieldByLabel(text)) return f->number;
  const std::string_view fwd_to = BareLabel(kFwdToLabel.text);
  if (UpperAscii(text) == UpperAscii(fwd_to)) return kFwdToLabel.after_field;
  return Refusal(EchoedText(text) + " is not a field number or label.");
}

// "19-24", "7" or "Name": the numbers, ascending; or why the item does not read.
std::variant<std::vector<int>, ColumnsError> ReadItem(std::string_view item) {
  if (Bare(item).empty()) return Refusal("an empty item.");
  // The whole item is tried as a label first, so a label with a hyphen in it is not split as a
  // range. With no dash, npos makes the substr below take the whole item.
  const size_t dash = FieldByLabel(Bare(item)) ? std::string_view::npos : item.find('-');
  if (dash != std::string_view::npos &&
      (Bare(item.substr(0, dash)).empty() || Bare(item.substr(dash + 1)).empty()))
    return Refusal("the range " + EchoedText(Bare(item)) + " needs a field at each end.");
  std::variant<int, ColumnsError> first = ReadField(item.substr(0, dash));
  if (auto* error = std::get_if<ColumnsError>(&first)) return *error;
  // A single field is a range of one: last stays equal to first, and the loop below runs once.
  std::variant<int, ColumnsError> last = first;
  if (dash != std::string_view::npos) last = ReadField(item.substr(dash + 1));
  if (auto* error = std::get_if<ColumnsError>(&last)) return *error;
  if (std::get<int>(first) > std::get<int>(last))
    return Refusal("the range " + EchoedText(Bare(item)) + " runs backwards.");
  std::vector<int> numbers;
  for (int n = std::get<int>(first); n <= std::get<int>(last); ++n) numbers.push_back(n);
  return numbers;
}

// A read-only member named as the view names it, in any case.
const ReadOnlyInfo* ListedMember(std::string_view item) {
  for (const ReadOnlyInfo& info : kListedMembers)
    if (UpperAscii(Bare(item)) == UpperAscii(MemberName(info))) return &info;
  return nullptr;
}

// Matches by address, so callers must pass the table's own entries, not copies. One of the two
// pointers is null in each call; "Record" and "Status" have both null and so never match.
bool Listed(const std::vector<Column>& columns, const FieldInfo* field,
            const ReadOnlyInfo* member) {
  return std::any_of(columns.begin(), columns.end(), [&](const Column& c) {
    return c.kind != ColumnKind::kFwdTo && c.field == field && c.member == member;
  });
}

void AddField(std::vector<Column>& columns, const FieldInfo& f) {
  if (Listed(columns, &f, nullptr)) return;
  columns.push_back({ColumnKind::kField, &f, ColumnLabel(f)});
  if (f.kind == FieldKind::kForwarding)
    columns.push_back({ColumnKind::kFwdTo, &f, std::string(BareLabel(kFwdToLabel.text))});
}

void AddMember(std::vector<Column>& columns, const ReadOnlyInfo& info) {
  if (Listed(columns, nullptr, &info)) return;
  columns.push_back({ColumnKind::kMember, nullptr, std::string(MemberName(info)), &info});
}

}  // namespace

std::variant<std::vector<Column>, ColumnsError> ReadColumns(
    const std::optional<std::string>& list) {
  std::vector<Column> columns = {{ColumnKind::kRecord, nullptr, std::string(kRecordHeader)},
                                 {ColumnKind::kStatus, nullptr, std::string(kStatusHeader)}};
  if (!list) {
    for (const FieldInfo& f : kFields) AddField(columns, f);
  }
  // The test is <= so that a trailing comma still yields a last, empty item, which is refused: for
  // "1," the second pass starts at 2, the list's size.
  for (size_t start = 0; list && start <= list->size();) {
    const size_t comma = std::min(list->find(',', start), list->size());
    const std::string_view item = std::string_view(*list).substr(start, comma - start);
    start = comma + 1;
    if (const ReadOnlyInfo* member = ListedMember(item)) {
      AddMember(columns, *member);
      continue;
    }
    std::variant<std::vector<int>, ColumnsError> items = ReadItem(item);
    if (auto* error = std::get_if<ColumnsError>(&items)) return *error;
    for (int n : std::get<std::vector<int>>(items)) AddField(columns, Field(n));
  }
  return columns;
}

// Only the kind changes; header, position and field pointer stay, and PlanCells takes the date's
// member from that field. A second call finds no kField date left to change.
void UseIsoDates(std::vector<Column>& columns) {
  for (Column& column : columns)
    if (column.kind == ColumnKind::kField && IsDateField(*column.field))
      column.kind = ColumnKind::kIsoDate;
}
