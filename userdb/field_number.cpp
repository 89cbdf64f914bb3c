/*
 * Reads a number and passes on only those that Field() can index without a check.
 */
#include "userdb/field_number.h"

#include "base/numeric.h"
#include "userdb/fields.h"

std::optional<int> ReadFieldNumber(std::string_view text) {
  const WholeNumber n = ReadInt16(text);
  if (!n.ok() || n.value < 1 || n.value > kFieldCount) return std::nullopt;
  return static_cast<int>(n.value);
}
