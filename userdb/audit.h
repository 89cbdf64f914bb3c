#pragma once
// --check: one read-only pass over USERFILE.IDX and USERFILE.DAT that reports
// every finding, where Verify stops at the first disagreement. It repairs nothing.

#include <functional>
#include <string>
#include <string_view>

#include "userdb/userfile.h"

struct AuditResult {
  bool ok = true;
  std::string failure;  // when !ok: "Read from USERFILE.DAT failed at record 12"
  int findings = 0;
  int records = 0;  // whole records of USERFILE.DAT; a partial one is a finding
};

// Each finding goes to `report` as one line, as it is found: the two files'
// lengths first, then record by record. Reads in stretches; memory grows only
// with the names and handles it has seen. REQUIRES: db.idx and db.dat open.
AuditResult AuditDatabase(UserDatabase& db, const std::function<void(std::string_view)>& report);

// "K findings in N records." or "No findings in N records."
std::string AuditSummaryLine(const AuditResult& result);
