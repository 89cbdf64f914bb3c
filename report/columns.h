#pragma once
// The columns of a listing: "Record", "Status", then the chosen fields, each
// headed by the record screen's label without its colon. Field 10 is two
// columns, "Fwd" and "Fwd to".

#include <optional>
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

// "1,3,19-24" or "Name,Security": field numbers, ranges and labels as the header
// writes them (any case), in the order given, each field once; nullopt for all 56.
// A refusal names its reason: a number that is no field, a range that runs
// backwards, an empty item.
std::variant<std::vector<Column>, ColumnsError> ReadColumns(const std::optional<std::string>& list);
