#pragma once
// The three forms of a listing's lines: tsv (the default), csv as RFC 4180
// quotes it, and JSON Lines, one object per record with the columns as keys.

#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <vector>

#include "report/cells.h"
#include "report/columns.h"
#include "report/list_format.h"

class ListWriter {
 public:
  ListWriter(ListFormat format, std::span<const Column> columns);

  // tsv and csv begin with the header row; json has none.
  void AppendHeader(std::string& out) const;
  void AppendRow(const std::vector<ListCell>& cells, std::string& out);

 private:
  // One tsv or csv line of the values' texts.
  template <typename Values, typename TextOf>
  void AppendLine(const Values& values, const TextOf& text_of, std::string& out) const;

  ListFormat format_;
  std::vector<std::string> headers_;
  nlohmann::ordered_json object_;  // json: the keys made once, the values replaced per row
};
