#pragma once
// The change set of an edited listing against the listing it was made from: rows
// matched by Record, a cell changed when its value is not the base's (numbers as
// numbers, texts exactly: SameFieldCell), each new value checked against its field
// (CheckFieldValue). Both files are read in pieces, the base twice: first a hash
// of each row, then the rows the edit changed, so memory holds the changes.

#include <string>
#include <variant>
#include <vector>

#include "board/networks.h"
#include "report/columns.h"
#include "report/list_format.h"
#include "userdb/cell_edits.h"

struct ListingSources {
  std::string file;  // the edited listing
  ListFormat file_format = ListFormat::kTsv;
  std::string base;  // the listing it was made from
  ListFormat base_format = ListFormat::kTsv;
};

struct ListingEdits {
  std::vector<Column> columns;        // the base's, in order; CellEdit::column indexes them
  std::vector<RecordEdits> records;   // in record order
  std::vector<std::string> refusals;  // in line order: "line 14, City: 31 characters; ..."
  int cells = 0;                      // the changed cells of all records
};

// The change set, or the failure as one line for standard error: a file that
// cannot be read ("drav2: users.tsv cannot be read."), a base that is not a
// listing ("drav2: --base users.tsv, line 3: 12 cells; the header has 14.").
std::variant<ListingEdits, std::string> ReadListingEdits(const ListingSources& sources);

// Record n's cell of one column, as the listing writes it in tsv.
std::string CellText(const Column& column, int n, const UserRecord& user, bool deleted,
                     const NetworkTable& networks);
