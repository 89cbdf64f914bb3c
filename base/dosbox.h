#pragma once
// The drive mounts of a DOSBox-style configuration: the "mount X PATH" lines of
// its [autoexec] section, read as data. Nothing in the file is run or written.

#include <array>
#include <string>
#include <variant>

// A Linux directory for each drive letter A to Z; empty where none is mounted.
using DriveRoots = std::array<std::string, 26>;

// "drav2: dosbox.conf, line 12: cannot read the mount: mount c", or a file that
// cannot be read.
struct DosboxError {
  std::string message;
};

// file: the configuration as given; relative mount paths are taken from its
// folder, "~" from HOME. Quoted paths and -t and other options are read as
// DOSBox reads them, "mount -u X" unmounts, and the last mount of a letter wins.
std::variant<DriveRoots, DosboxError> ReadDosboxMounts(const std::string& file);
