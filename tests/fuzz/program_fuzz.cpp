// The whole program, headless, over arbitrary board files, an arbitrary command
// line and an arbitrary key script. Every DOS path maps into the target's own
// board (every drive letter is set to it, and the file seam refuses any call
// outside it), so no input reaches a real file. After the run every byte that
// no write touched is what it was, no other file of the board changed but the
// log (appended to) and the journal, and every index entry that agreed with its record still does.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/files.h"
#include "startup/program.h"
#include "terminal/headless.h"
#include "tests/fuzz/in_board.h"
#include "tests/support/temp_dir.h"
#include "tools/bbsgen/bbsgen.h"
#include "userdb/records.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

void Check(bool ok) {
  if (!ok) std::abort();
}

constexpr std::string_view kSeparator("\0\xff\0\xff", 4);
constexpr std::string_view kNoIndex = "none";
constexpr std::string_view kAsMade = "=";

// The board the run works in, and the files of a board that works, as made once.
struct Board {
  std::string dir;
  std::map<std::string, Bytes> made;  // relative name -> bytes
};

Bytes ReadWhole(const std::string& path) {
  Bytes bytes(fs::file_size(path));
  FILE* f = std::fopen(path.c_str(), "rb");
  Check(f != nullptr && std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size());
  std::fclose(f);
  return bytes;
}

std::string Normal(const std::string& path) {
  return fs::absolute(path).lexically_normal().string();
}

const Board& TheBoard() {
  static const Board board = [] {
    Board b;
    // In memory where there is such a place: the program syncs every change.
    static const TempDir dir(access("/dev/shm", W_OK) == 0 ? fs::path("/dev/shm")
                                                           : fs::temp_directory_path());
    b.dir = dir.path();
    BbsOptions options;
    options.users = 4;
    Check(MakeBbs(b.dir, options));
    for (const char* name : {"SYSPATHS.CFG", "MAIN.CFG", "DATA/NETWORKS.LST", "DATA/USERFILE.DAT",
                             "DATA/USERFILE.IDX"})
      b.made[name] = ReadWhole(b.dir + "/" + name);
    for (char drive = 'A'; drive <= 'Z'; ++drive)
      setenv((std::string("DRAV_DRIVE_") + drive).c_str(), b.dir.c_str(), 1);
    fault::Confine(b.dir);
    return b;
  }();
  return board;
}

std::vector<std::string_view> Sections(std::string_view input) {
  std::vector<std::string_view> parts;
  for (;;) {
    const size_t at = input.find(kSeparator);
    parts.push_back(input.substr(0, at));
    if (at == std::string_view::npos) return parts;
    input.remove_prefix(at + kSeparator.size());
  }
}

// Sections: command line, keys, NETWORKS.LST, SYSPATHS.CFG, MAIN.CFG, USERFILE.DAT,
// USERFILE.IDX ("none": no index). A section not given, or "=", keeps the file as made.
void LayOut(const Board& board, const std::vector<std::string_view>& parts) {
  for (const auto& entry : fs::directory_iterator(board.dir)) fs::remove_all(entry.path());
  fs::create_directory(board.dir + "/DATA");
  const char* const kFiles[] = {"DATA/NETWORKS.LST", "SYSPATHS.CFG", "MAIN.CFG",
                                "DATA/USERFILE.DAT", "DATA/USERFILE.IDX"};
  for (size_t i = 0; i < std::size(kFiles); ++i) {
    const size_t part = i + 2;
    if (part < parts.size() && parts[part] == kNoIndex && i == 4) continue;
    const bool given = part < parts.size() && parts[part] != kAsMade;
    const Bytes bytes =
        given ? Bytes(parts[part].begin(), parts[part].end()) : board.made.at(kFiles[i]);
    Check(WriteFileBytes(board.dir + "/" + kFiles[i], bytes));
  }
}

std::map<std::string, Bytes> Snapshot(const Board& board) {
  std::map<std::string, Bytes> files;
  for (const auto& entry : fs::recursive_directory_iterator(board.dir))
    if (entry.is_regular_file()) files[Normal(entry.path())] = ReadWhole(entry.path());
  return files;
}

void PlayKeys(ScriptedKeys& keys, std::string_view script) {
  for (size_t i = 0; i < script.size(); ++i) {
    if (script[i] == '\0' && i + 1 < script.size()) {
      keys.Extended(static_cast<uint8_t>(script[++i]));
    } else {
      keys.Key(std::string(1, script[i]));
    }
  }
}

// Byte ranges written to one file: [from, to).
struct Written {
  std::vector<std::pair<int64_t, int64_t>> ranges;
  bool Covers(int64_t at) const {
    for (const auto& [from, to] : ranges)
      if (at >= from && at < to) return true;
    return false;
  }
};

bool Agrees(const Bytes& dat, const Bytes& idx, int n) {
  const size_t u = static_cast<size_t>(n - 1) * kUserRecordSize;
  const size_t e = static_cast<size_t>(n - 1) * kIndexRecordSize;
  if (u + kUserRecordSize > dat.size() || e + kIndexRecordSize > idx.size()) return false;
  IndexRecord entry;
  std::memcpy(entry.bytes.data(), idx.data() + e, kIndexRecordSize);
  const uint8_t* user = dat.data() + u;
  if (GetInt(entry, im::recno) != n) return false;
  const uint8_t* name = entry.bytes.data() + im::name.offset;
  if (std::memcmp(name, user + um::name.offset, im::name.width) != 0) return false;
  return IsDeleted(entry) || std::memcmp(entry.bytes.data() + im::handle.offset,
                                         user + um::handle.offset, im::handle.width) == 0;
}

int Records(const Bytes& dat) {
  return static_cast<int>(dat.size() / kUserRecordSize);
}

void CheckUnwritten(const Bytes& before, const Bytes& after, const Written& written) {
  for (size_t at = 0; at < before.size(); ++at) {
    if (at < after.size() && after[at] == before[at]) continue;
    Check(written.Covers(static_cast<int64_t>(at)));
  }
  // A write past the end leaves a hole of zeros before it.
  for (size_t at = before.size(); at < after.size(); ++at)
    Check(written.Covers(static_cast<int64_t>(at)) || after[at] == 0);
}

std::string UpperName(const std::string& path) {
  std::string name = fs::path(path).filename().string();
  for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return name;
}

bool IsLogName(const std::string& path) {
  return UpperName(path) == "BBS.LOG";
}

// The journal of the changes, which a run that may write makes beside the user file.
bool IsJournalName(const std::string& path) {
  return UpperName(path) == "DRAV2.JNL";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Board& board = TheBoard();
  const InBoard in_board(board.dir);
  const std::vector<std::string_view> parts =
      Sections(std::string_view(reinterpret_cast<const char*>(data), size));
  LayOut(board, parts);
  const std::map<std::string, Bytes> before = Snapshot(board);

  std::map<std::string, Written> writes;
  fault::ObserveWrites([&writes](const std::string& path, int64_t offset, int64_t size) {
    writes[Normal(path)].ranges.emplace_back(offset, size < 0 ? INT64_MAX : offset + size);
  });
  HeadlessConsole headless;
  PlayKeys(headless.keys, parts.size() > 1 ? parts[1] : "");
  std::string dat_path;
  std::string idx_path;
  {
    ProgramState state(headless.console);
    Surroundings env;
    env.enter_full_screen = [&headless] {
      headless.console.SetMode(ConsoleMode::kFullScreen);
      return true;
    };
    try {
      const int status = RunProgram(state, ProgramOptions{}, parts[0], env);
      Check(status >= 0 && status <= 2);
    } catch (const KeysExhausted&) {
    }
    if (!state.db.dat.Path().empty()) dat_path = Normal(state.db.dat.Path());
    if (!state.db.idx.Path().empty()) idx_path = Normal(state.db.idx.Path());
  }
  fault::ObserveWrites(nullptr);
  const std::map<std::string, Bytes> after = Snapshot(board);

  for (const auto& [path, bytes] : after) {
    const auto old = before.find(path);
    // A rebuilt index is checked by the agreement below; the journal is the program's own.
    if ((path == idx_path && old == before.end()) || IsJournalName(path)) continue;
    if (path == dat_path || path == idx_path) {
      Check(old != before.end());
      CheckUnwritten(old->second, bytes, writes[path]);
    } else if (IsLogName(path)) {
      // The log only grows: what it held before is still its start.
      if (old != before.end())
        Check(bytes.size() >= old->second.size() &&
              std::equal(old->second.begin(), old->second.end(), bytes.begin()));
    } else {
      Check(old != before.end() && old->second == bytes);
    }
  }
  for (const auto& [path, bytes] : before) Check(after.count(path) == 1);

  if (dat_path.empty() || idx_path.empty() || after.count(dat_path) == 0 ||
      after.count(idx_path) == 0)
    return 0;
  const Bytes& dat = after.at(dat_path);
  const Bytes& idx = after.at(idx_path);
  const bool rebuilt = before.count(idx_path) == 0;
  for (int n = 1; n <= Records(dat); ++n) {
    const bool agreed =
        rebuilt || (before.count(dat_path) && Agrees(before.at(dat_path), before.at(idx_path), n));
    if (agreed && n <= Records(before.count(dat_path) ? before.at(dat_path) : Bytes{}))
      Check(Agrees(dat, idx, n));
  }
  return 0;
}
