#pragma once
// --check's report: a line per finding, then the summary by kind and the total
// (the default); or, with --format, a row per finding and nothing else: the
// columns Record, Kind, Field and Detail as tsv, csv or JSON Lines.

#include <optional>
#include <string>

#include "report/list_format.h"
#include "userdb/audit.h"

class FindingsWriter {
 public:
  // nullopt: the lines a person reads.
  explicit FindingsWriter(std::optional<ListFormat> format) : format_(format) {}

  // tsv and csv begin with the header row; the lines and json have none.
  void AppendHeader(std::string& out) const;
  // The finding's line or row, its values as CP437 glyphs in UTF-8.
  void AppendFinding(const Finding& finding, std::string& out) const;
  // The lines: the summary by kind and the total line; the rows: nothing.
  void AppendSummary(const AuditResult& result, std::string& out) const;

 private:
  std::optional<ListFormat> format_;
};
