#include "startup/board_dir.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

#include "base/dospath.h"
#include "base/safe_text.h"

std::optional<std::string> EnterBoardDirectory(std::string_view dir) {
  const std::string shown = ShownUtf8(dir);
  const std::string path(dir);
  if (path.empty() || chdir(path.c_str()) != 0) {
    const int error = path.empty() ? ENOENT : errno;
    return "drav2: cannot enter " + shown + ": " + strerror(error) + ".";
  }
  // Found as start-up finds it, ignoring case; a name that is there but does not
  // read is start-up's own failure to report.
  if (FileExists("SYSPATHS.CFG").status == FileLookup::kMissing)
    return "drav2: " + shown + " holds no SYSPATHS.CFG.";
  return std::nullopt;
}
