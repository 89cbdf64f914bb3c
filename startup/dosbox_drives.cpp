#include "startup/dosbox_drives.h"

#include <cstdlib>
#include <variant>

#include "base/dosbox.h"
#include "base/dospath.h"
#include "base/safe_text.h"

std::optional<std::string> MapDosboxDrives(const std::optional<std::string>& file) {
  const char* variable = std::getenv("DRAV_DOSBOX");
  const std::string path =
      file ? *file : (variable != nullptr && *variable != '\0' ? variable : "");
  // Set on every run, so a run never keeps the mounts of one before it.
  SetMountedDrives({}, "");
  if (path.empty()) return std::nullopt;
  const std::variant<DriveRoots, DosboxError> read = ReadDosboxMounts(path);
  if (const auto* error = std::get_if<DosboxError>(&read)) return error->message;
  SetMountedDrives(std::get<DriveRoots>(read), ShownUtf8(path));
  return std::nullopt;
}
