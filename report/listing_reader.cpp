#include "report/listing_reader.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "base/files.h"
#include "base/safe_text.h"

namespace {

constexpr size_t kPiece = 64 * 1024;
constexpr size_t kLongestRow = 1024 * 1024;

Status Fault(int line, std::string_view what) {
  return Status::Failure("line " + std::to_string(line) + ": " + std::string(what));
}

// Cuts the bytes into rows as they arrive: a row ends at a line end, in csv only
// outside quotes (an even count of quotes so far: "" inside quotes counts twice).
// A CR right before the line end belongs to the line end.
class RowSplitter {
 public:
  RowSplitter(bool csv, const std::function<Status(int line, std::string_view raw)>& done)
      : csv_(csv), done_(done) {}

  Status Take(char ch) {
    if (ch == '\n') ++newlines_;
    if (ch == '\n' && !quoted_) {
      if (!raw_.empty() && raw_.back() == '\r') raw_.pop_back();
      Status status = raw_.empty() ? Status() : done_(line_, raw_);
      raw_.clear();
      line_ = newlines_ + 1;
      return status;
    }
    if (csv_ && ch == '"') quoted_ = !quoted_;
    if (raw_.size() >= kLongestRow) return Fault(line_, "a row longer than 1 MiB.");
    raw_ += ch;
    return {};
  }

  Status Finish() {
    if (raw_.empty()) return {};
    if (raw_.back() == '\r') raw_.pop_back();
    return done_(line_, raw_);
  }

 private:
  const bool csv_;
  const std::function<Status(int, std::string_view)>& done_;
  std::string raw_;
  int line_ = 1;
  int newlines_ = 0;
  bool quoted_ = false;
};

void SplitTsv(std::string_view raw, std::vector<std::string>& cells) {
  for (size_t start = 0;;) {
    const size_t tab = raw.find('\t', start);
    cells.emplace_back(raw.substr(start, tab - start));
    if (tab == std::string_view::npos) return;
    start = tab + 1;
  }
}

// RFC 4180: a cell in quotes may hold commas, line ends and "" for a quote; what
// follows its closing quote up to the comma is kept as it is.
void SplitCsv(std::string_view raw, std::vector<std::string>& cells) {
  size_t i = 0;
  while (true) {
    std::string cell;
    if (i < raw.size() && raw[i] == '"') {
      for (++i; i < raw.size(); ++i) {
        if (raw[i] != '"') {
          cell += raw[i];
        } else if (i + 1 < raw.size() && raw[i + 1] == '"') {
          cell += '"';
          ++i;
        } else {
          ++i;
          break;
        }
      }
    }
    while (i < raw.size() && raw[i] != ',') cell += raw[i++];
    cells.push_back(std::move(cell));
    if (i >= raw.size()) return;
    ++i;  // the comma
  }
}

// One JSON Lines row: an object whose values are texts, numbers or null.
Status JsonRow(std::string_view text, ListingRow& row, std::vector<std::string>* keys) {
  // Ordered: the keys as the line writes them.
  const nlohmann::ordered_json object = nlohmann::ordered_json::parse(text, nullptr, false);
  if (object.is_discarded() || !object.is_object()) return Fault(row.line, "not a JSON object.");
  std::vector<std::string> names;
  for (const auto& [name, value] : object.items()) {
    names.push_back(name);
    if (value.is_string()) {
      row.cells.push_back(value.get<std::string>());
    } else if (value.is_number()) {
      row.cells.push_back(value.dump());
    } else if (value.is_null()) {
      row.cells.emplace_back();
    } else {
      return Fault(row.line,
                   "the value of \"" + EchoedText(name) + "\" is not a text, a number or null.");
    }
  }
  if (keys->empty() && !names.empty()) {
    *keys = names;
  } else if (names != *keys) {
    return Fault(row.line, "its keys are not those of line 1.");
  }
  return {};
}

}  // namespace

std::optional<ListFormat> FormatOfName(std::string_view path) {
  const size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || path.find('/', dot) != std::string_view::npos)
    return std::nullopt;
  std::string ending(path.substr(dot + 1));
  for (char& ch : ending) ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch + 32 : ch);
  if (ending == "tsv") return ListFormat::kTsv;
  if (ending == "csv") return ListFormat::kCsv;
  if (ending == "json" || ending == "jsonl") return ListFormat::kJson;
  return std::nullopt;
}

Status ReadListing(const std::string& path, ListFormat format,
                   const std::function<void(const ListingRow&)>& header,
                   const std::function<void(const ListingRow&)>& row) {
  RecordFile file;
  if (!file.Open(path, false).ok()) return Status::Failure("cannot be read");
  const int64_t length = file.Length();
  if (length < 0) return Status::Failure("cannot be read");

  bool first = true;
  std::vector<std::string> keys;
  ListingRow r;
  const std::function<Status(int, std::string_view)> done = [&](int line,
                                                                std::string_view raw) -> Status {
    r.line = line;
    r.cells.clear();
    if (format == ListFormat::kJson) {
      if (Status parsed = JsonRow(raw, r, &keys); !parsed.ok()) return parsed;
      if (first) header(ListingRow{line, keys});
    } else if (format == ListFormat::kCsv) {
      SplitCsv(raw, r.cells);
      // A spreadsheet runs a cell that begins with = + - @; the listing put one ' in
      // front of such a text, and of one that begins with ', which comes off here.
      for (std::string& cell : r.cells)
        if (!first && cell.starts_with('\'')) cell.erase(0, 1);
    } else {
      SplitTsv(raw, r.cells);
    }
    if (first && format != ListFormat::kJson) {
      header(r);
    } else {
      row(r);
    }
    first = false;
    return {};
  };
  RowSplitter rows(format == ListFormat::kCsv, done);
  std::vector<uint8_t> piece(kPiece);
  for (int64_t at = 0; at < length; at += static_cast<int64_t>(kPiece)) {
    const size_t size = static_cast<size_t>(std::min<int64_t>(kPiece, length - at));
    std::span<uint8_t> bytes(piece.data(), size);
    if (!file.ReadAt(at, bytes).ok()) return Status::Failure("cannot be read");
    // A spreadsheet may begin its UTF-8 with a byte order mark; no cell holds it.
    if (at == 0 && bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
      bytes = bytes.subspan(3);
    for (const uint8_t b : bytes)
      if (Status s = rows.Take(static_cast<char>(b)); !s.ok()) return s;
  }
  if (Status s = rows.Finish(); !s.ok()) return s;
  if (first) header(ListingRow{1, {}});
  return {};
}
