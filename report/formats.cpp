#include "report/formats.h"

namespace {

// RFC 4180: a value holding a comma, a quote or a line end is quoted, its quotes doubled.
void AppendCsvValue(std::string_view value, std::string& out) {
  if (value.find_first_of(",\"\r\n") == std::string_view::npos) {
    out += value;
    return;
  }
  out += '"';
  for (char ch : value) {
    if (ch == '"') out += '"';
    out += ch;
  }
  out += '"';
}

}  // namespace

ListWriter::ListWriter(ListFormat format, std::span<const Column> columns)
    : format_(format), object_(nlohmann::ordered_json::object()) {
  for (const Column& column : columns) {
    headers_.push_back(column.header);
    object_[column.header] = nullptr;
  }
}

void ListWriter::AppendLine(const std::vector<std::string_view>& values, std::string& out) const {
  for (size_t i = 0; i < values.size(); ++i) {
    if (format_ == ListFormat::kCsv) {
      if (i > 0) out += ',';
      AppendCsvValue(values[i], out);
    } else {
      if (i > 0) out += '\t';
      out += values[i];  // the glyph text never holds a tab or a line end
    }
  }
  out += format_ == ListFormat::kCsv ? "\r\n" : "\n";
}

void ListWriter::AppendHeader(std::string& out) const {
  if (format_ == ListFormat::kJson) return;
  AppendLine(std::vector<std::string_view>(headers_.begin(), headers_.end()), out);
}

void ListWriter::AppendRow(const std::vector<ListCell>& cells, std::string& out) {
  if (format_ != ListFormat::kJson) {
    std::vector<std::string_view> values;
    values.reserve(cells.size());
    for (const ListCell& cell : cells) values.push_back(cell.text);
    AppendLine(values, out);
    return;
  }
  auto value = object_.begin();
  for (const ListCell& cell : cells) {
    switch (cell.type) {
      case ListCellType::kInteger:
        value.value() = cell.integer;
        break;
      case ListCellType::kReal:
        if (cell.finite) {
          value.value() = cell.real;
        } else {
          value.value() = nullptr;
        }
        break;
      case ListCellType::kText:
        value.value() = cell.text;
        break;
    }
    ++value;
  }
  out += object_.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  out += '\n';
}
