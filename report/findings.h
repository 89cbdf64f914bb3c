#pragma once
// --check's report: a line per finding, then the summary by kind and the total
// (the default); or, with --format, a row per finding and nothing else: the
// columns Record, Kind, Field and Detail as tsv, csv or JSON Lines.

#include <optional>
#include <string>

#include "report/formats.h"
#include "report/list_format.h"
#include "userdb/audit.h"

class FindingsWriter {
 public:
  // nullopt: the lines a person reads.
  explicit FindingsWriter(std::optional<ListFormat> format) : format_(format) {}

  // tsv and csv begin with the header row; the lines and json have none.
  void AppendHeader(ListText& out) const;
  // The finding's line or row, its values as CP437 glyphs in UTF-8.
  void AppendFinding(const Finding& finding, ListText& out) const;
  // The lines: the summary by kind and the total line; the rows: nothing.
  void AppendSummary(const AuditResult& result, ListText& out) const;

 private:
  std::optional<ListFormat> format_;
  mutable ListText detail_;     // a finding's detail, built again for each
  mutable std::string glyphs_;  // its glyphs, for csv's quoting
  mutable std::string quoted_;  // the csv value of them
};

// A finding as one line of the report: "Record 7: " and its detail ("same name as
// record 1 ("SMITH")."), or a file's detail alone ("USERFILE.DAT ends in a partial
// record of ..."); its values still CP437.
std::string FindingText(const Finding& finding);

// The summary by kind, a line for each kind found, in the kinds' order, its count
// first: "    3 same name".
std::string AuditKindLines(const AuditResult& result);

// "K findings in N records." or "No findings in N records."
std::string AuditSummaryLine(const AuditResult& result);
