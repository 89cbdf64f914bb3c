#include "report/columns.h"

#include <algorithm>
#include <optional>

#include "platform/safe_text.h"

namespace {

std::optional<int> FieldNumber(std::string_view text) {
  constexpr size_t kMostDigits = 2;
  if (text.empty() || text.size() > kMostDigits) return std::nullopt;
  int number = 0;
  for (char ch : text) {
    if (ch < '0' || ch > '9') return std::nullopt;
    number = number * 10 + (ch - '0');
  }
  if (number < 1 || number > kFieldCount) return std::nullopt;
  return number;
}

// "19-24" or "7": the numbers, ascending; empty when the item does not read.
std::vector<int> ReadItem(std::string_view item) {
  const size_t dash = item.find('-');
  const std::optional<int> first = FieldNumber(item.substr(0, dash));
  const std::optional<int> last =
      dash == std::string_view::npos ? first : FieldNumber(item.substr(dash + 1));
  if (!first || !last || *first > *last) return {};
  std::vector<int> numbers;
  for (int n = *first; n <= *last; ++n) numbers.push_back(n);
  return numbers;
}

void AddField(std::vector<Column>& columns, const FieldInfo& f) {
  columns.push_back({ColumnKind::kField, &f, std::string(BareLabel(f.label))});
  if (f.kind == FieldKind::kForwarding)
    columns.push_back({ColumnKind::kFwdTo, &f, std::string(BareLabel(kFwdToLabel.text))});
}

}  // namespace

std::variant<std::vector<Column>, ColumnsError> ReadColumns(std::string_view list) {
  std::vector<int> numbers;
  if (list.empty()) {
    for (const FieldInfo& f : kFields) numbers.push_back(f.number);
  }
  for (size_t start = 0; !list.empty() && start <= list.size();) {
    const size_t comma = std::min(list.find(',', start), list.size());
    const std::string_view item = list.substr(start, comma - start);
    const std::vector<int> items = ReadItem(item);
    if (items.empty()) return ColumnsError{"drav2: --fields: cannot read " + ShownUtf8(item)};
    for (int n : items)
      if (std::find(numbers.begin(), numbers.end(), n) == numbers.end()) numbers.push_back(n);
    start = comma + 1;
  }

  std::vector<Column> columns = {{ColumnKind::kRecord, nullptr, "Record"},
                                 {ColumnKind::kStatus, nullptr, "Status"}};
  for (int n : numbers) AddField(columns, Field(n));
  return columns;
}
