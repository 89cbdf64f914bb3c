#pragma once
// The three forms of a listing's lines: tsv (the default), csv as RFC 4180
// quotes it, and JSON Lines, one object per record with the columns as keys.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "board/networks.h"
#include "report/cells.h"
#include "report/columns.h"
#include "report/list_format.h"
#include "userdb/records.h"

// A JSON string of valid UTF-8 text, quotes around it, escaped as nlohmann's dump()
// escapes it with ensure_ascii off.
void AppendJsonText(std::string_view utf8, std::string& out);
// CP437 bytes as the JSON string of their glyphs: AppendJsonText of AppendGlyphs'
// text, in one pass.
void AppendJsonGlyphs(std::string_view cp437, std::string& out);

// RFC 4180: a value holding a comma, a quote or a line end is quoted, its quotes doubled.
void AppendCsvValue(std::string_view value, std::string& out);

// A listed real as JSON: the number dump() writes for its two decimals read as a double.
void AppendJsonReal(float value, std::string& out);

// Lines as the listing writes them. Room for a cell is made before it is written,
// so its bytes go in with no check of the size between them.
class ListText {
 public:
  std::string_view view() const { return {bytes_.data(), used_}; }
  size_t size() const { return used_; }
  void clear() { used_ = 0; }
  // Where at least n more bytes may be written; Take(end) keeps them up to end.
  char* Room(size_t n) {
    if (bytes_.size() - used_ < n) Grow(n);
    return bytes_.data() + used_;
  }
  void Take(const char* end) { used_ = static_cast<size_t>(end - bytes_.data()); }
  // How many bytes may be written at the end before Room must make more.
  size_t room() const { return bytes_.size() - used_; }

 private:
  void Grow(size_t n);

  std::string bytes_;  // its size is the room; the first used_ bytes are the text
  size_t used_ = 0;
};

// Room for an integer's digits and sign.
inline constexpr size_t kIntegerRoom = 24;
// value in decimal at p, which has kIntegerRoom bytes. Returns the end.
char* PutInteger(char* p, int64_t value);

// AppendGlyphs and AppendJsonGlyphs into a listing's text, the room made first.
void AppendGlyphs(ListText& out, std::string_view cp437);
void AppendJsonGlyphs(std::string_view cp437, ListText& out);

// Writes a record's line as its cells are read, with no copy of them between.
class RowSink;

class ListWriter {
 public:
  ListWriter(ListFormat format, std::span<const Column> columns);
  ~ListWriter();

  // tsv and csv begin with the header row; json has none.
  void AppendHeader(std::string& out) const;
  // Record n's line. REQUIRES: user is a whole record.
  void AppendRow(int n, std::span<const uint8_t> user, bool deleted, const NetworkTable& networks,
                 ListText& out);
  void AppendRow(int n, const UserRecord& user, bool deleted, const NetworkTable& networks,
                 std::string& out);

 private:
  ListFormat format_;
  std::span<const Column> columns_;
  std::vector<CellStep> steps_;
  std::unique_ptr<RowSink> sink_;
  ListText line_;
};
