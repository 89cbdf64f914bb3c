#pragma once
// A listing read back, as --apply reads an edited listing and the one it was made
// from: its header, then each row's cells in tsv's form (UTF-8 text; csv's quotes
// and its one leading ' undone, JSON's null empty, a JSON number as it is written),
// a piece of the file at a time, so memory stays a row whatever the file's size.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "report/list_format.h"

struct ListingRow {
  int line = 0;  // where the row begins, from 1
  std::vector<std::string> cells;
};

// The form a file's name tells: .tsv, .csv, .json or .jsonl; nullopt for any other.
std::optional<ListFormat> FormatOfName(std::string_view path);

// Hands the header to `header` (line 1; in JSON the first object's keys, in order),
// then each row to `row`, in the file's order; empty lines are passed over. A row
// longer than 1 MiB, a JSON line that is not one object of texts, numbers and nulls,
// or JSON keys other than the first line's end the reading:
// "line 3: not a JSON object.". A failed read is "cannot be read".
Status ReadListing(const std::string& path, ListFormat format,
                   const std::function<void(const ListingRow&)>& header,
                   const std::function<void(const ListingRow&)>& row);
