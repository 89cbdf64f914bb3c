#pragma once
// The three forms of a listing's lines: tsv (the default), csv as RFC 4180
// quotes it, and JSON Lines, one object per record with the columns as keys.

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "board/networks.h"
#include "report/columns.h"
#include "report/list_format.h"
#include "userdb/records.h"

// A JSON string of valid UTF-8 text, quotes around it, escaped as nlohmann's dump()
// escapes it with ensure_ascii off.
void AppendJsonText(std::string_view utf8, std::string& out);

// RFC 4180: a value holding a comma, a quote or a line end is quoted, its quotes doubled.
void AppendCsvValue(std::string_view value, std::string& out);

// Writes a record's line as its cells are read, with no copy of them between.
class RowSink;

class ListWriter {
 public:
  ListWriter(ListFormat format, std::span<const Column> columns);
  ~ListWriter();

  // tsv and csv begin with the header row; json has none.
  void AppendHeader(std::string& out) const;
  // Record n's line.
  void AppendRow(int n, const UserRecord& user, bool deleted, const NetworkTable& networks,
                 std::string& out);

 private:
  ListFormat format_;
  std::span<const Column> columns_;
  std::unique_ptr<RowSink> sink_;
};
