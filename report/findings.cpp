#include "report/findings.h"

#include <charconv>
#include <nlohmann/json.hpp>

#include "report/cells.h"
#include "report/formats.h"

namespace {

constexpr std::string_view kColumns[] = {"Record", "Kind", "Field", "Detail"};

// A number column's text in tsv and csv: empty for none (0).
std::string NumberText(int value) {
  return value == 0 ? std::string() : std::to_string(value);
}

nlohmann::ordered_json NumberOrNull(int value) {
  return value == 0 ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(value);
}

}  // namespace

void FindingsWriter::AppendHeader(std::string& out) const {
  if (format_ != ListFormat::kTsv && format_ != ListFormat::kCsv) return;
  const bool csv = format_ == ListFormat::kCsv;
  for (size_t i = 0; i < std::size(kColumns); ++i) {
    if (i > 0) out += csv ? ',' : '\t';
    out += kColumns[i];
  }
  out += csv ? "\r\n" : "\n";
}

void FindingsWriter::AppendFinding(const Finding& finding, std::string& out) const {
  // The lines go straight into out: a base can hold a finding for every record.
  if (!format_) {
    if (finding.record != 0) {
      char number[16];
      const auto end = std::to_chars(number, number + sizeof number, finding.record).ptr;
      ((out += "Record ").append(number, end)) += ": ";
    }
    AppendGlyphs(out, finding.detail);
    out += '\n';
    return;
  }
  std::string detail;
  AppendGlyphs(detail, finding.detail);
  const std::string_view kind = FindingKindWord(finding.kind);
  switch (*format_) {
    case ListFormat::kTsv:
      out += NumberText(finding.record) + '\t' + std::string(kind) + '\t' +
             NumberText(finding.field) + '\t' + detail + '\n';
      return;
    case ListFormat::kCsv:
      out += NumberText(finding.record) + ',' + std::string(kind) + ',' +
             NumberText(finding.field) + ',';
      AppendCsvValue(detail, out);
      out += "\r\n";
      return;
    case ListFormat::kJson: {
      nlohmann::ordered_json row = nlohmann::ordered_json::object();
      row[kColumns[0]] = NumberOrNull(finding.record);
      row[kColumns[1]] = kind;
      row[kColumns[2]] = NumberOrNull(finding.field);
      row[kColumns[3]] = detail;
      (out += row.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)) += '\n';
      return;
    }
  }
}

void FindingsWriter::AppendSummary(const AuditResult& result, std::string& out) const {
  if (format_) return;
  out += AuditKindLines(result);
  (out += AuditSummaryLine(result)) += '\n';
  // The mend never deletes the index, whose rebuild would bring every deleted user back.
  const auto found = [&](FindingKind kind) {
    return result.by_kind[static_cast<size_t>(kind)] != 0;
  };
  if (found(FindingKind::kIndexLength) || found(FindingKind::kIndexName) ||
      found(FindingKind::kIndexHandle) || found(FindingKind::kIndexRecno))
    out += "Run drav2 --fix-index to mend the index; deleted users stay deleted.\n";
}
