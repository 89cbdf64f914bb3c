#pragma once
// The columns of a listing: "Record", "Status", then the chosen fields, each
// headed by its ColumnLabel, and the read-only members asked for by name.
// Field 10 is two columns, "Fwd" and "Fwd to".

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "userdb/fields.h"

enum class ColumnKind {
  kRecord,   // the record number
  kStatus,   // active or deleted, by the index entry
  kField,    // a numbered field's value
  kFwdTo,    // field 10's forwarding text
  kIsoDate,  // field 19 or 47 as YYYY-MM-DD
  kMember,   // a read-only member, as the read-only view shows it
};

struct Column {
  ColumnKind kind;
  const FieldInfo* field;  // kField, kFwdTo and kIsoDate
  std::string header;
  const ReadOnlyInfo* member = nullptr;  // kMember
};

// The message for a list that cannot be read, "drav2: --fields ...".
struct ColumnsError {
  std::string message;
};

// "1,3,19-24", "Name,Security" or "1,timect": field numbers, ranges, labels as
// the header writes them and read-only members' names (any case), in the order
// given, each once; nullopt for all 56 fields. A refusal names its reason: a
// number that is no field, a range that runs backwards, an empty item.
std::variant<std::vector<Column>, ColumnsError> ReadColumns(const std::optional<std::string>& list);

// --dates=iso: the date fields' columns show their dates as YYYY-MM-DD.
void UseIsoDates(std::vector<Column>& columns);
