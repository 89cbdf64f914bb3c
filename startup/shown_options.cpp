#include "startup/shown_options.h"

#include "base/safe_text.h"

std::string ShownOptions(const ProgramOptions& options) {
  std::string shown;
  if (options.where) {
    const std::string value = ShownForm(*options.where);
    const bool quoted = value.find(' ') != std::string::npos;
    shown += "--where=" + (quoted ? "\"" + value + "\"" : value) + " ";
  }
  // The request's kind, so the board's log says what a run with a bare number did.
  if (options.delete_users) shown += "--delete ";
  if (options.undelete_users) shown += "--undelete ";
  if (options.fix_index) shown += "--fix-index ";
  return shown;
}
