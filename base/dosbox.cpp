#include "base/dosbox.h"

#include <string.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "base/ascii.h"
#include "base/files.h"
#include "base/safe_text.h"

namespace {

// A line longer than this is no mount a path could fit in; it is cut and fails to read.
constexpr size_t kMaxLine = 8192;

std::string_view Trimmed(std::string_view line) {
  const size_t first = line.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const size_t last = line.find_last_not_of(" \t\r");
  return line.substr(first, last - first + 1);
}

// The words of a command line, a quoted one whole with its blanks; nullopt when
// a quote is not closed.
std::optional<std::vector<std::string>> Words(std::string_view line) {
  std::vector<std::string> words;
  size_t at = 0;
  while (true) {
    at = line.find_first_not_of(" \t", at);
    if (at == std::string_view::npos) return words;
    std::string word;
    while (at < line.size() && line[at] != ' ' && line[at] != '\t') {
      if (line[at] != '"') {
        word += line[at++];
        continue;
      }
      const size_t close = line.find('"', at + 1);
      if (close == std::string_view::npos) return std::nullopt;
      word.append(line.substr(at + 1, close - at - 1));
      at = close + 1;
    }
    words.push_back(std::move(word));
  }
}

// The letter's index for "c" or "C:"; nullopt for anything else.
std::optional<size_t> DriveIndex(std::string_view word) {
  if (word.size() == 2 && word[1] == ':') word.remove_suffix(1);
  if (word.size() != 1) return std::nullopt;
  const char letter = LowerAsciiChar(word[0]);
  if (letter < 'a' || letter > 'z') return std::nullopt;
  return static_cast<size_t>(letter - 'a');
}

// DOSBox's mount options that take the next word as their value.
bool TakesValue(std::string_view option) {
  static constexpr std::string_view kWithValue[] = {"-t", "-label", "-freesize", "-size", "-usecd"};
  return std::find(std::begin(kWithValue), std::end(kWithValue), option) != std::end(kWithValue);
}

std::string Rooted(const std::string& path, const std::string& folder) {
  if (path == "~" || path.starts_with("~/")) {
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") + path.substr(1);
  }
  if (path.starts_with('/') || folder.empty()) return path;
  return folder + "/" + path;
}

// Applies one mount command's words (after "mount") to roots; false when they do not read.
bool ApplyMount(const std::vector<std::string>& args, const std::string& folder,
                DriveRoots& roots) {
  std::vector<std::string> positional;
  bool unmount = false;
  for (size_t i = 0; i < args.size(); ++i) {
    if (!args[i].starts_with('-') || args[i].size() == 1) {
      positional.push_back(args[i]);
      continue;
    }
    const std::string option = LowerAscii(args[i]);
    if (option == "-u") unmount = true;
    if (TakesValue(option) && ++i == args.size()) return false;
  }
  if (positional.empty() && !unmount) return true;  // "mount" alone lists the drives
  const std::optional<size_t> drive =
      positional.empty() ? std::nullopt : DriveIndex(positional.front());
  if (!drive) return false;
  if (unmount) {
    if (positional.size() != 1) return false;
    roots[*drive].clear();
    return true;
  }
  if (positional.size() != 2 || positional[1].empty()) return false;
  roots[*drive] = Rooted(positional[1], folder);
  return true;
}

std::string FolderOf(const std::string& file) {
  const size_t slash = file.rfind('/');
  if (slash == std::string::npos) return "";
  return slash == 0 ? "/" : file.substr(0, slash);
}

}  // namespace

std::variant<DriveRoots, DosboxError> ReadDosboxMounts(const std::string& file) {
  const std::string folder = FolderOf(file);
  const std::string shown = ShownUtf8(file);
  DriveRoots roots;
  std::optional<DosboxError> error;
  bool in_autoexec = false;
  int number = 0;
  const IoResult read = ForEachTextLine(file, kMaxLine, [&](std::string_view raw) {
    ++number;
    if (error) return;
    std::string_view line = Trimmed(raw);
    if (line.starts_with('[')) {
      in_autoexec = LowerAscii(line.substr(0, line.find(']'))) == "[autoexec";
      return;
    }
    if (!in_autoexec || line.starts_with('#') || line.starts_with('%')) return;
    if (line.starts_with('@')) line.remove_prefix(1);
    const std::string_view command = line.substr(0, line.find_first_of(" \t"));
    if (LowerAscii(command) != "mount") return;  // every other line is the emulator's own
    const std::optional<std::vector<std::string>> words = Words(line.substr(command.size()));
    if (words && ApplyMount(*words, folder, roots)) return;
    error = DosboxError{"drav2: " + shown + ", line " + std::to_string(number) +
                        ": cannot read the mount: " + ShownUtf8(line)};
  });
  if (!read.ok())
    return DosboxError{"drav2: cannot read " + shown + ": " + strerror(read.err) + "."};
  if (error) return *error;
  return roots;
}
