#pragma once
// --dosbox=FILE, or DRAV_DOSBOX=FILE: the drives the emulator mounts become the
// drive mapping, under any DRAV_DRIVE_X that is set.

#include <optional>
#include <string>

// file: --dosbox's value; without it $DRAV_DOSBOX, when set and not empty. nullopt
// when there is no file or its mounts are mapped; else the line for standard error.
std::optional<std::string> MapDosboxDrives(const std::optional<std::string>& file);
