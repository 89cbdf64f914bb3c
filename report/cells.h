#pragma once
// The value of each column for one record, as text in UTF-8 and, for the
// formats that keep types, as a number.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "board/networks.h"
#include "report/columns.h"
#include "userdb/records.h"

enum class ListCellType {
  kInteger,  // integer members, colours and the record number
  kReal,     // two decimals; no value when the real is not finite
  kText,
};

struct ListCell {
  ListCellType type = ListCellType::kText;
  int64_t integer = 0;
  bool finite = true;  // kReal
  double real = 0;     // kReal, rounded to two decimals
  std::string text;    // every type: what tsv and csv write
};

// A real with two decimals, rounded as the record screen rounds (from its
// shortest decimal form, halves away from zero).
std::string TwoDecimals(float value);

// CP437 bytes as UTF-8 glyphs, NULs as blanks, blanks trimmed at both ends.
void AppendGlyphText(std::string& out, std::string_view cp437);

// One cell per column for record n, reusing the cells' storage.
void FillCells(std::span<const Column> columns, int n, const UserRecord& user, bool deleted,
               const NetworkTable& networks, std::vector<ListCell>& cells);
