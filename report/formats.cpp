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

template <typename Values, typename TextOf>
void ListWriter::AppendLine(const Values& values, const TextOf& text_of, std::string& out) const {
  bool first = true;
  for (const auto& value : values) {
    const std::string_view text = text_of(value);
    if (format_ == ListFormat::kCsv) {
      if (!first) out += ',';
      AppendCsvValue(text, out);
    } else {
      if (!first) out += '\t';
      out += text;  // the glyph text never holds a tab or a line end
    }
    first = false;
  }
  out += format_ == ListFormat::kCsv ? "\r\n" : "\n";
}

void ListWriter::AppendHeader(std::string& out) const {
  if (format_ == ListFormat::kJson) return;
  AppendLine(
      headers_, [](const std::string& header) { return std::string_view(header); }, out);
}

void ListWriter::AppendRow(const std::vector<ListCell>& cells, std::string& out) {
  if (format_ != ListFormat::kJson) {
    AppendLine(
        cells, [](const ListCell& cell) { return std::string_view(cell.text); }, out);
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
