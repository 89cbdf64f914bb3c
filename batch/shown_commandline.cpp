/*
 * Turns a batch command line into a form for display that hides the value of a password request.
 * The line is split at the batch delimiters, and when the second token names the password field,
 * the text stays readable only up to the field number or the action behind it. What follows
 * becomes a mask of fixed length.
 */
#include <array>
#include <string>

#include "base/ascii.h"
#include "base/numeric.h"
#include "base/safe_text.h"
#include "batch/batch.h"
#include "batch/request.h"
#include "batch/tokenizer.h"
#include "userdb/field_number.h"
#include "userdb/fields.h"
#include "userdb/records.h"

namespace {

bool OnlyDelimiters(std::string_view text) {
  return text.find_first_not_of(kBatchDelimiters) == std::string_view::npos;
}

size_t DelimitersAt(std::string_view text, size_t at) {
  const size_t end = text.find_first_not_of(kBatchDelimiters, at);
  return end == std::string_view::npos ? text.size() : end;
}

}  // namespace

// A password may hold delimiters, commas or a word that looks like anything, so
// only what is surely not part of it stays readable.
std::string SafeCommandLine(std::string_view commandline) {
  commandline = commandline.substr(0, commandline.find_first_of("\r\n"));
  std::array<std::string, 5> tokens;
  TokenLayout layout;
  SplitTokens(commandline, kBatchDelimiters, tokens, &layout);
  if (ReadFieldNumber(tokens[1]) != kPasswordField) return ShownForm(commandline);

  const size_t number_length = ReadNumber(tokens[1]).length;
  size_t shown = layout.starts[1] + number_length;
  // Text glued to the number may belong to the password, so only a token that is a number
  // throughout lets the display go further.
  if (number_length == tokens[1].size()) {
    shown = DelimitersAt(commandline, shown);
    const std::string action = UpperAscii(Trim(tokens[2])).substr(0, 3);
    if (layout.starts.size() > 2 && IsKnownAction(action))
      shown = DelimitersAt(commandline, layout.starts[2] + tokens[2].size());
  }
  // Delimiters alone are kept as they are, so a request without a value shows no mask.
  const std::string_view rest = commandline.substr(shown);
  return ShownForm(commandline.substr(0, shown)) +
         (OnlyDelimiters(rest) ? std::string(rest) : std::string(kPasswordMask));
}
