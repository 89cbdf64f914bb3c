#include "startup/shown_options.h"

#include "platform/safe_text.h"

std::string ShownOptions(const ProgramOptions& options) {
  if (!options.where) return "";
  const std::string value = ShownForm(*options.where);
  const bool quoted = value.find(' ') != std::string::npos;
  return "--where=" + (quoted ? "\"" + value + "\"" : value) + " ";
}
