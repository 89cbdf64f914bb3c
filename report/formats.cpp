#include "report/formats.h"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/glyphs.h"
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

// JSON Lines: each key is escaped once, and a row is its values written between them,
// as the library's dump() would write the object, with no object built per row.
class JsonSink : public RowSink {
 public:
  explicit JsonSink(std::span<const Column> columns) {
    for (size_t i = 0; i < columns.size(); ++i) {
      std::string key = i == 0 ? "{" : ",";
      AppendJsonText(columns[i].header, key);
      key += ':';
      keys_.push_back(std::move(key));
    }
  }

  void Begin(std::string& out) override {
    out_ = &out;
    key_ = 0;
  }
  void Integer(int64_t value) override {
    Key();
    AppendInteger(value, *out_);
  }
  // The listing's two decimals, as the number the library writes for them.
  void Real(float value) override {
    Key();
    if (!std::isfinite(value)) {
      *out_ += "null";
      return;
    }
    const std::string text = TwoDecimals(value);
    double rounded = 0;
    std::from_chars(text.data(), text.data() + text.size(), rounded);
    *out_ += nlohmann::json(rounded).dump();
  }
  void Text(std::string_view cp437) override {
    Key();
    text_.clear();
    AppendGlyphs(text_, cp437);
    AppendJsonText(text_, *out_);
  }
  void Null() override {
    Key();
    *out_ += "null";
  }
  void End() override { *out_ += keys_.empty() ? "{}\n" : "}\n"; }

 private:
  void Key() { *out_ += keys_[key_++]; }

  std::vector<std::string> keys_;
  size_t key_ = 0;
  std::string* out_ = nullptr;
  std::string text_;
};

}  // namespace

void AppendJsonText(std::string_view utf8, std::string& out) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  size_t plain = 0;  // the start of the bytes not yet appended, which need no escape
  for (size_t i = 0; i < utf8.size(); ++i) {
    const auto ch = static_cast<unsigned char>(utf8[i]);
    if (ch >= 0x20 && ch != '"' && ch != '\\') continue;
    out.append(utf8.data() + plain, i - plain);
    plain = i + 1;
    out += '\\';
    switch (ch) {
      case '"':
        out += '"';
        break;
      case '\\':
        out += '\\';
        break;
      case '\b':
        out += 'b';
        break;
      case '\f':
        out += 'f';
        break;
      case '\n':
        out += 'n';
        break;
      case '\r':
        out += 'r';
        break;
      case '\t':
        out += 't';
        break;
      default:
        out += "u00";
        out += kHex[ch >> 4];
        out += kHex[ch & 0xF];
    }
  }
  out.append(utf8.data() + plain, utf8.size() - plain);
  out += '"';
}

void AppendCsvValue(std::string_view value, std::string& out) {
  bool quote = false;
  for (const char ch : value) quote = quote || ch == ',' || ch == '"' || ch == '\r' || ch == '\n';
  if (!quote) {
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
