// The one-item line entry: typing, Backspace and Enter at the cursor, then the
// item rules of a typed value (quotes, a comma ends the value).

#include <algorithm>
#include <optional>
#include <string>

#include "screen/primitives.h"

namespace {

constexpr std::string_view kRedo = "Redo from start";
// The report never writes column 80 of row 25, like a StatusLine clear.
constexpr int kLastClearColumn = kCols - 1;
constexpr unsigned char kEsc = 27;

bool IsSkippedLead(char ch) {
  return ch == ' ' || ch == '\t' || ch == '\n';
}

bool OnlyBlanks(std::string_view rest) {
  return rest.find_first_not_of(' ') == std::string_view::npos;
}

// The value of one typed item, or nothing when more than blanks follows it.
std::optional<std::string> ReadItem(std::string_view line) {
  size_t start = 0;
  while (start < line.size() && IsSkippedLead(line[start])) ++start;
  line.remove_prefix(start);
  if (!line.empty() && line.front() == '"') {
    size_t close = line.find('"', 1);
    if (close == std::string_view::npos) return std::string(line.substr(1));
    if (!OnlyBlanks(line.substr(close + 1))) return std::nullopt;
    return std::string(line.substr(1, close - 1));
  }
  size_t comma = line.find(',');
  if (comma != std::string_view::npos) return std::nullopt;  // a second item follows
  size_t end = line.find_last_not_of(' ');
  return std::string(end == std::string_view::npos ? "" : line.substr(0, end + 1));
}

// Blanks columns from..to of the row and leaves the cursor at from.
void Blank(Console& console, int row, int from, int to) {
  console.Locate(row, from);
  if (to >= from) console.Print(std::string(to - from + 1, ' '));
  console.Locate(row, from);
}

// Reads keys until Enter, or Esc (nullopt); echoes at (row, col) up to column 79,
// since a StatusLine clear leaves column 80 standing. A pending report at the
// entry's place is erased by the first key.
std::optional<std::string> ReadLine(Console& console, int row, int col, bool erase_report) {
  const size_t room = static_cast<size_t>(std::max(0, kLastClearColumn - col + 1));
  std::string line;
  for (;;) {
    std::string key = console.WaitInKey();
    if (erase_report) {
      Blank(console, row, col, kLastClearColumn);
      erase_report = false;
    }
    if (key.size() != 1) continue;  // extended keys
    unsigned char ch = static_cast<unsigned char>(key[0]);
    if (ch == '\r') return line;
    if (ch == kEsc) return std::nullopt;
    if (ch == '\b') {
      if (line.empty()) continue;
      line.pop_back();
      Blank(console, row, col + static_cast<int>(line.size()), col + static_cast<int>(line.size()));
      continue;
    }
    if (ch < 32 || line.size() >= room) continue;
    line.push_back(static_cast<char>(ch));
    console.Print(key);
  }
}

void ReportRedo(Console& console, int row, int col, size_t typed) {
  Blank(console, row, col, col + static_cast<int>(typed) - 1);
  console.Print(kRedo.substr(0, static_cast<size_t>(std::max(0, kLastClearColumn - col + 1))));
  console.Locate(row, col);
}

}  // namespace

std::string ConsoleInput(Console& console) {
  const int row = console.Row();
  const int col = std::min(console.Col(), kCols);
  // The cursor a window left hidden comes back here, and stays, as after DOS's INPUT.
  console.ShowCursor(true);
  bool erase_report = false;
  for (;;) {
    console.Locate(row, col);
    const std::optional<std::string> line = ReadLine(console, row, col, erase_report);
    if (!line) return "";  // Esc abandons the entry as an empty one does
    if (std::optional<std::string> value = ReadItem(*line)) {
      return *value;
    }
    ReportRedo(console, row, col, line->size());
    erase_report = true;
  }
}
