#pragma once
// The one reader of a field number, for batch's field token, --where's terms and
// --fields' items alike.

#include <optional>
#include <string_view>

// The text's leading number, read as every number is (base/numeric.h) and rounded to
// a whole one; nullopt unless it is a field's, 1 to 56. Whether the number must be
// the whole text is the caller's rule.
std::optional<int> ReadFieldNumber(std::string_view text);
