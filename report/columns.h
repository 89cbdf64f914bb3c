#pragma once
// The columns of a listing: "Record", "Status", then the chosen fields, each
// headed by the record screen's label without its colon. Field 10 is two
// columns, "Fwd" and "Fwd to".

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "userdb/fields.h"

enum class ColumnKind {
  kRecord,  // the record number
  kStatus,  // active or deleted, by the index entry
  kField,   // a numbered field's value
  kFwdTo,   // field 10's forwarding text
};

struct Column {
  ColumnKind kind;
  const FieldInfo* field;  // kField and kFwdTo
  std::string header;
};

// The message for a list that cannot be read, "drav2: --fields ...".
struct ColumnsError {
  std::string message;
};

// "1,3,19-24": field numbers and ranges, in the order given, each field once;
// empty for all 56.
std::variant<std::vector<Column>, ColumnsError> ReadColumns(std::string_view list);
