#include "userdb/rebuild.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "base/signals.h"
#include "userdb/stretches.h"
#include "userdb/verify.h"

// A blank entry mended: its handle is no deleted marker, so it takes the record's.
IndexRecord RebuiltEntry(const UserRecord& user, int n) {
  IndexRecord entry;
  MendEntry(entry, user, n);
  return entry;
}

namespace {

namespace fs = std::filesystem;

bool WriteEntries(UserDatabase& db, int count, RecordFile& out) {
  std::vector<uint8_t> entries(static_cast<size_t>(count) * kIndexRecordSize);
  StretchReader users(db, StretchFiles::kUsers, kStretchBytes, 1, count);
  UserRecord user;
  for (int n = 1; n <= count; ++n) {
    const uint8_t* bytes = users.User(n);
    if (bytes == nullptr) return false;
    std::copy_n(bytes, kUserRecordSize, user.bytes.begin());
    IndexRecord entry = RebuiltEntry(user, n);
    std::memcpy(entries.data() + static_cast<size_t>(n - 1) * kIndexRecordSize, entry.bytes.data(),
                kIndexRecordSize);
  }
  if (!entries.empty() && !out.WriteAt(0, entries).ok()) return false;
  return out.Sync().ok();
}

enum class Attempt { kDone, kFailed, kNotHere };

// Unnamed: a kill at any moment leaves nothing behind.
Attempt RebuildUnnamed(UserDatabase& db, int count, const std::string& path) {
  RecordFile out;
  if (!out.CreateUnnamed(path).ok()) return Attempt::kNotHere;
  if (!WriteEntries(db, count, out)) return Attempt::kFailed;
  const IoResult linked = out.LinkAs(path);
  if (linked.ok()) return Attempt::kDone;
  // An index that appeared meanwhile is never replaced; any other refusal is
  // a file system (or a missing /proc) that cannot name such a file.
  return linked.err == EEXIST ? Attempt::kFailed : Attempt::kNotHere;
}

Attempt RebuildNamed(UserDatabase& db, int count, const std::string& path, RebuildReport* report) {
  const std::string temp = TemporaryIndexName(path);
  RecordFile out;
  if (!out.Create(temp).ok()) return Attempt::kFailed;
  const bool written = WriteEntries(db, count, out);
  out.Close();
  bool temp_left = false;
  if (written && MoveNoReplace(temp, path, &temp_left).ok()) {
    // The index is whole and in place; the temporary name is only a second name of it.
    if (temp_left) *report = {RebuildReport::Left::kTemporaryFile, temp, false};
    return Attempt::kDone;
  }
  if (!RemoveFile(temp).ok()) *report = {RebuildReport::Left::kTemporaryFile, temp, false};
  return Attempt::kFailed;
}

// "USERFILE.IDX.<digits>.tmp" for the index named name.
bool IsTemporaryName(const std::string& candidate, const std::string& name) {
  const std::string prefix = name + ".";
  const std::string suffix = ".tmp";
  if (candidate.size() <= prefix.size() + suffix.size() || !candidate.starts_with(prefix) ||
      !candidate.ends_with(suffix))
    return false;
  const std::string digits =
      candidate.substr(prefix.size(), candidate.size() - prefix.size() - suffix.size());
  return digits.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

std::string TemporaryIndexName(const std::string& path) {
  return path + "." + std::to_string(getpid()) + ".tmp";
}

OpenResult RebuildIndex(UserDatabase& db, int count, const std::string& path,
                        RebuildReport* report) {
  RebuildReport ignored;
  if (report == nullptr) report = &ignored;
  *report = {};
  // An ending signal waits for the naming or the clean-up, so no temporary file is left.
  HeldSignals held;
  Attempt attempt = RebuildUnnamed(db, count, path);
  if (attempt == Attempt::kNotHere) attempt = RebuildNamed(db, count, path, report);
  if (attempt != Attempt::kDone) return OpenResult::kRebuildFailed;
  if (!db.idx.Open(path, true).ok()) {
    report->left = RebuildReport::Left::kRebuiltIndex;
    report->left_path = path;
    return OpenResult::kRebuildFailed;
  }
  // A delete made right after the start-up must not vanish with the new name in a
  // power cut: the directory holds the name, and the temporary one's removal, first.
  if (!SyncDirectoryOf(path).ok()) {
    report->directory_not_synced = true;
    if (!RemoveRebuiltIndex(db, path)) {
      report->left = RebuildReport::Left::kRebuiltIndex;
      report->left_path = path;
    }
    return OpenResult::kRebuildFailed;
  }
  return OpenResult::kOk;
}

bool RemoveSecondNames(const RecordFile& index, const std::string& path) {
  const fs::path index_path(path);
  const fs::path dir = index_path.has_parent_path() ? index_path.parent_path() : fs::path(".");
  const std::string name = index_path.filename().string();
  std::error_code ec;
  bool removed = false;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir, ec)) {
    const std::string candidate = entry.path().filename().string();
    if (IsTemporaryName(candidate, name) && index.IsNamedBy(entry.path().string()))
      removed = RemoveFile(entry.path().string()).ok() || removed;
  }
  return removed;
}

bool RemoveRebuiltIndex(UserDatabase& db, const std::string& path) {
  bool removed = true;
  if (db.idx.IsNamedBy(path)) {
    removed = RemoveFile(path).ok();
    if (removed) (void)SyncDirectoryOf(path);  // at worst the next start finds it whole
  }
  db.idx.Close();
  return removed;
}
