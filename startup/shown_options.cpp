#include "startup/shown_options.h"

#include "base/safe_text.h"

namespace {

// In double quotes when it holds a blank, so the logged line reads back.
std::string Quoted(std::string_view value) {
  return value.find(' ') != std::string_view::npos ? "\"" + std::string(value) + "\""
                                                   : std::string(value);
}

}  // namespace

std::string ShownOptions(const ProgramOptions& options) {
  std::string shown;
  if (options.apply) shown += "--apply=" + Quoted(ShownForm(*options.apply)) + " ";
  if (options.base) shown += "--base=" + Quoted(ShownForm(*options.base)) + " ";
  if (options.edit) shown += "--edit ";
  if (options.where) {
    shown += "--where=" + Quoted(ShownForm(*options.where)) + " ";
  }
  // The request's kind, so the board's log says what a run with a bare number did.
  if (options.delete_users) shown += "--delete ";
  if (options.undelete_users) shown += "--undelete ";
  if (options.fix_index) shown += "--fix-index ";
  if (options.undo) shown += options.undo->empty() ? "--undo " : "--undo=" + *options.undo + " ";
  return shown;
}
