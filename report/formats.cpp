#include "report/formats.h"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>

#include "platform/glyphs.h"
#include "report/cells.h"

// A line of one format: Begin, the cells in column order, End.
class RowSink : public CellSink {
 public:
  virtual void Begin(std::string& out) = 0;
  virtual void End() = 0;
};

namespace {

void AppendInteger(int64_t value, std::string& out) {
  char digits[24];
  const auto res = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, res.ptr);
}

// A spreadsheet runs a cell that begins with one of these as a formula; the
// quote that marks a cell as text is guarded too, so the guard can be undone.
bool NeedsFormulaGuard(std::string_view value) {
  return !value.empty() &&
         std::string_view("=+-@\t\r'").find(value.front()) != std::string_view::npos;
}

// tsv and csv: the values' texts between separators. The glyph text never holds
// a tab or a line end, so tsv needs no quoting; csv guards texts against formulas.
class DelimitedSink : public RowSink {
 public:
  explicit DelimitedSink(ListFormat format) : csv_(format == ListFormat::kCsv) {}

  void Begin(std::string& out) override {
    out_ = &out;
    first_ = true;
  }
  void Integer(int64_t value) override {
    Separate();
    AppendInteger(value, *out_);
  }
  void Real(float value) override {
    Separate();
    if (std::isfinite(value)) *out_ += TwoDecimals(value);
  }
  void Text(std::string_view cp437) override {
    Separate();
    if (!csv_) return AppendGlyphs(*out_, cp437);
    text_.clear();
    if (!cp437.empty() && NeedsFormulaGuard(Cp437Glyph(static_cast<uint8_t>(cp437.front()))))
      text_ += '\'';
    AppendGlyphs(text_, cp437);
    AppendCsvValue(text_, *out_);
  }
  void Null() override { Separate(); }
  void End() override { *out_ += csv_ ? "\r\n" : "\n"; }

 private:
  void Separate() {
    if (!first_) *out_ += csv_ ? ',' : '\t';
    first_ = false;
  }

  const bool csv_;
  std::string* out_ = nullptr;
  bool first_ = true;
  std::string text_;
};

// JSON Lines: the object's keys are made once; each row replaces its values.
class JsonSink : public RowSink {
 public:
  explicit JsonSink(std::span<const Column> columns) : object_(nlohmann::ordered_json::object()) {
    for (const Column& column : columns) object_[column.header] = nullptr;
  }

  void Begin(std::string& out) override {
    // The library's own serializer, as dump() uses it (an API of its detail namespace),
    // but writing into the listing's buffer: no string per row to copy again.
    if (out_ != &out) {
      serializer_.emplace(nlohmann::detail::output_adapter<char, std::string>(out), ' ',
                          nlohmann::ordered_json::error_handler_t::replace);
    }
    out_ = &out;
    value_ = object_.begin();
  }
  void Integer(int64_t value) override { Next() = value; }
  void Real(float value) override {
    if (!std::isfinite(value)) {
      Next() = nullptr;
      return;
    }
    const std::string text = TwoDecimals(value);
    double rounded = 0;
    std::from_chars(text.data(), text.data() + text.size(), rounded);
    Next() = rounded;
  }
  // Into the value's own string, which keeps its room from row to row.
  void Text(std::string_view cp437) override {
    nlohmann::ordered_json& value = Next();
    if (!value.is_string()) value = std::string();
    std::string& text = value.get_ref<std::string&>();
    text.clear();
    AppendGlyphs(text, cp437);
  }
  void Null() override { Next() = nullptr; }
  void End() override {
    serializer_->dump(object_, false, false, 0);
    *out_ += '\n';
  }

 private:
  nlohmann::ordered_json& Next() { return (value_++).value(); }

  nlohmann::ordered_json object_;
  nlohmann::ordered_json::iterator value_;
  std::string* out_ = nullptr;
  std::optional<nlohmann::detail::serializer<nlohmann::ordered_json>> serializer_;
};

}  // namespace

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

ListWriter::ListWriter(ListFormat format, std::span<const Column> columns)
    : format_(format), columns_(columns) {
  if (format == ListFormat::kJson) {
    sink_ = std::make_unique<JsonSink>(columns);
  } else {
    sink_ = std::make_unique<DelimitedSink>(format);
  }
}

ListWriter::~ListWriter() = default;

void ListWriter::AppendHeader(std::string& out) const {
  if (format_ == ListFormat::kJson) return;
  for (size_t i = 0; i < columns_.size(); ++i) {
    if (i > 0) out += format_ == ListFormat::kCsv ? ',' : '\t';
    if (format_ == ListFormat::kCsv) {
      AppendCsvValue(columns_[i].header, out);
    } else {
      out += columns_[i].header;
    }
  }
  out += format_ == ListFormat::kCsv ? "\r\n" : "\n";
}

void ListWriter::AppendRow(int n, const UserRecord& user, bool deleted,
                           const NetworkTable& networks, std::string& out) {
  sink_->Begin(out);
  EmitCells(columns_, n, user, deleted, networks, *sink_);
  sink_->End();
}
