#pragma once
// DOS paths on Linux. A path is cut at its first NUL, backslashes become
// slashes, a drive "X:" maps to $DRAV_DRIVE_X, else to the directory a DOSBox
// configuration mounts as X: (else to "/"), and a relative path is
// relative to the current directory. A component missing under its exact name
// is looked up ignoring case; several matches are an error.

#include <string>
#include <string_view>
#include <vector>

#include "base/dosbox.h"

// The drives a DOSBox configuration mounts, for the letters whose DRAV_DRIVE_X is
// unset; source names the configuration in messages. Set at start-up, before any
// path is mapped; no roots and an empty source for a run without one.
void SetMountedDrives(const DriveRoots& roots, std::string_view source);

// The Linux form of a DOS path, without looking at the disk.
std::string MapDosPath(std::string_view dospath);
// How the path's drive maps, for a message: "DRAV_DRIVE_C is not set, so C: is /",
// "C: is /srv/bbs, from DRAV_DRIVE_C" or "C: is /srv/bbs, from dosbox.conf"; empty
// for a path without a drive.
std::string DriveMapping(std::string_view dospath);

struct ResolvedPath {
  enum Status { kFound, kMissing, kAmbiguous } status = kMissing;
  // kFound: the entry on disk. kMissing: the name to create it under (the
  // directories as found, the last component as written). kAmbiguous: empty.
  std::string path;
  std::vector<std::string> matches;  // kAmbiguous: the names that matched
};
ResolvedPath ResolveDosPath(std::string_view dospath);

// A DOS file name as the start-up asks after it: there and readable, missing,
// there but not a regular file that opens for reading, or ambiguous.
struct FileLookup {
  enum Status { kReadable, kMissing, kUnreadable, kAmbiguous } status = kMissing;
  std::string path;                  // as in ResolvedPath
  std::vector<std::string> matches;  // kAmbiguous: the names that matched
};
FileLookup FileExists(std::string_view dospath);

// Every name in path's directory that equals its last component ignoring case,
// the exact one included, as paths.
std::vector<std::string> NamesIgnoringCase(const std::string& path);
