/*
 * Turns DOS names into Linux paths and finds them on a disk where case matters. MapDosPath does
 * the textual part, ResolveDosPath walks its result one component at a time, and FileExists then
 * probes the entry that was found. Drive roots come from the environment, read anew at each call,
 * or from one process-wide table that SetMountedDrives replaces whole.
 */
#include "base/dospath.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "base/ascii.h"
#include "base/files.h"

namespace {

// lstat does not follow links, so a link to nothing still counts as an entry. Any failure, not
// only a missing name, gives false.
bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// An empty dir stands for the current directory and adds no slash, so a relative path stays
// relative.
std::string Join(const std::string& dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  if (dir.back() == '/') return dir + std::string(name);
  return dir + "/" + std::string(name);
}

// The names in dir that equal name ignoring case.
std::vector<std::string> CaseMatches(const std::string& dir, std::string_view name) {
  std::vector<std::string> found;
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  // A directory that cannot be opened looks the same as one without a match.
  if (d == nullptr) return found;
  while (dirent* entry = readdir(d)) {
    std::string_view candidate = entry->d_name;
    if (SameIgnoringAsciiCase(candidate, name)) found.emplace_back(candidate);
  }
  closedir(d);
  return found;
}

std::vector<std::string_view> Components(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  // After the last component start is size() + 1, which ends the loop. Empty pieces are dropped:
  // "/a//b" gives "a" and "b".
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// The drive letter "X:" a path begins with, upper-cased.
std::optional<char> DriveOf(std::string_view dospath) {
  if (dospath.size() < 2 || dospath[1] != ':') return std::nullopt;
  const char letter = dospath[0];
  const char upper = UpperAsciiChar(letter);
  if (upper < 'A' || upper > 'Z') return std::nullopt;
  return upper;
}

std::string DriveVariable(char drive) {
  return std::string("DRAV_DRIVE_") + drive;
}

// $DRAV_DRIVE_X, or null when it is unset or empty.
const char* DriveVariableRoot(char drive) {
  const char* root = std::getenv(DriveVariable(drive).c_str());
  return root != nullptr && *root != '\0' ? root : nullptr;
}

// The drives of a DOSBox configuration, set once at start-up.
struct MountedDrives {
  DriveRoots roots;
  std::string source;  // the configuration's name as given; empty when none
};
MountedDrives& Mounted() {
  static MountedDrives mounted;
  return mounted;
}

// drive must be 'A' to 'Z', as DriveOf returns it: 'C' is index 2.
const std::string& MountedRoot(char drive) {
  return Mounted().roots[static_cast<size_t>(drive - 'A')];
}

// DRAV_DRIVE_X when it is set, else the configuration's mount; null when neither.
const char* DriveRoot(char drive) {
  // The pointer belongs to the environment or to the mounted table, so use it before either
  // changes. It never points to an empty string.
  if (const char* root = DriveVariableRoot(drive)) return root;
  const std::string& mounted = MountedRoot(drive);
  return mounted.empty() ? nullptr : mounted.c_str();
}

}  // namespace

// Must choose in the same order as DriveRoot, variable first and then mount, or the message would
// name a root that MapDosPath does not use.
std::string DriveMapping(std::string_view dospath) {
  const std::optional<char> drive = DriveOf(dospath.substr(0, dospath.find('\0')));
  if (!drive) return "";
  const std::string name = std::string(1, *drive) + ":";
  if (const char* root = DriveVariableRoot(*drive))
    return name + " is " + root + ", from " + DriveVariable(*drive);
  const std::string& source = Mounted().source;
  if (!MountedRoot(*drive).empty()) return name + " is " + MountedRoot(*drive) + ", from " + source;
  if (!source.empty())
    return DriveVariable(*drive) + " is not set and " + source + " mounts no " + name + ", so " +
           name + " is /";
  return DriveVariable(*drive) + " is not set, so " + name + " is /";
}

void SetMountedDrives(const DriveRoots& roots, std::string_view source) {
  Mounted() = {roots, std::string(source)};
}

std::string MapDosPath(std::string_view dospath) {
  dospath = dospath.substr(0, dospath.find('\0'));
  std::string out;
  if (const std::optional<char> drive = DriveOf(dospath)) {
    const char* root = DriveRoot(*drive);
    out = root != nullptr ? root : "/";
    // out is not empty here, since DriveRoot gives null for an empty root, so back() is valid.
    if (out.back() != '/') out += '/';
    dospath.remove_prefix(2);
    // Slashes after the drive go, as out already ends in one. With root /srv, both "C:\BBS\X" and
    // "C:BBS\X" become "/srv/BBS/X"; no current directory per drive is kept.
    while (!dospath.empty() && (dospath.front() == '\\' || dospath.front() == '/'))
      dospath.remove_prefix(1);
  }
  for (char ch : dospath) out += ch == '\\' ? '/' : ch;
  return out;
}

ResolvedPath ResolveDosPath(std::string_view dospath) {
  const std::string mapped = MapDosPath(dospath);
  const std::vector<std::string_view> parts = Components(mapped);
  // Components drops the leading slash, so whether the path is absolute has to be kept here.
  std::string at = !mapped.empty() && mapped.front() == '/' ? "/" : "";
  ResolvedPath result;
  for (size_t i = 0; i < parts.size(); ++i) {
    std::string exact = Join(at, parts[i]);
    // An exact name wins even when others differ only in case, so the directory is read only when
    // it is absent. "." and ".." are taken without a look at the disk.
    if (parts[i] == "." || parts[i] == ".." || Exists(exact)) {
      at = exact;
      continue;
    }
    std::vector<std::string> matches = CaseMatches(at, parts[i]);
    // With no exact name, picking one of several would depend on directory order, so the walk
    // stops and path stays empty.
    if (matches.size() > 1) {
      result.status = ResolvedPath::kAmbiguous;
      for (const std::string& name : matches) result.matches.push_back(Join(at, name));
      return result;
    }
    if (matches.empty()) {
      // Missing from here on: the rest is the name as written.
      for (size_t j = i; j < parts.size(); ++j) at = Join(at, parts[j]);
      result.path = at;
      return result;
    }
    at = Join(at, matches.front());
  }
  result.status = ResolvedPath::kFound;
  // Without any component, as for an empty name, at is still empty and the current directory is
  // meant.
  result.path = at.empty() ? "." : at;
  return result;
}

FileLookup FileExists(std::string_view dospath) {
  ResolvedPath resolved = ResolveDosPath(dospath);
  FileLookup lookup;
  lookup.path = resolved.path;
  lookup.matches = resolved.matches;
  switch (resolved.status) {
    case ResolvedPath::kAmbiguous:
      lookup.status = FileLookup::kAmbiguous;
      break;
    case ResolvedPath::kMissing:
      lookup.status = FileLookup::kMissing;
      break;
    case ResolvedPath::kFound:
      // Resolving shows only that the name exists; the probe tells whether it opens as a regular
      // file.
      lookup.status = ProbeEntry(resolved.path) == EntryState::kReadable ? FileLookup::kReadable
                                                                         : FileLookup::kUnreadable;
      break;
  }
  return lookup;
}

std::vector<std::string> NamesIgnoringCase(const std::string& path) {
  const size_t slash = path.rfind('/');
  // dir keeps its slash, so "/Log" is looked up in "/" and not in the current directory.
  const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::vector<std::string> names;
  for (const std::string& match : CaseMatches(dir.empty() ? "" : dir, name))
    names.push_back(Join(dir, match));
  // readdir promises no order; sorting makes the result repeatable.
  std::sort(names.begin(), names.end());
  return names;
}
