/*
 * Normalises the raw command line; an empty or all-blank one becomes "".
 */
#include "startup/commandline.h"

#include "base/ascii.h"
#include "userdb/records.h"

std::string CommandLineText(std::string_view raw) {
  size_t start = raw.find_first_not_of(' ');
  if (start == std::string_view::npos) return "";
  return UpperAscii(raw.substr(start));
}
