#include "startup/open_journal.h"

#include <signal.h>
#include <sys/stat.h>

#include <charconv>
#include <chrono>
#include <filesystem>

#include "base/ascii.h"
#include "base/dospath.h"
#include "base/output_channel.h"
#include "base/signals.h"
#include "batch/unfinished_run.h"
#include "board/log.h"
#include "startup/failure.h"
#include "startup/state.h"
#include "userdb/journal_runs.h"
#include "userdb/recovery.h"

namespace {

constexpr std::string_view kJournalFailed = "Journal write failed; nothing was changed.";

FileIdentity IdentityOfFile(const RecordFile& file) {
  FileIdentity id;
  if (file.IsOpen()) file.Identity(&id.dev, &id.ino);
  return id;
}

// A journal made here is read as the user file is, by whoever may read that: it holds
// the passwords each change found and left. Its owner may always write it.
mode_t ModeOfJournal(const RecordFile& dat) {
  mode_t mode = 0600;
  if (dat.Permissions(&mode)) mode = (mode & 0666) | 0600;
  return mode;
}

// DRAV2.J01 to DRAV2.J99 beside the journal, the first that is free. The journal is
// moved only while it keeps no second name, so that the name is free for a new one.
IoResult SetAside(const std::string& path, std::string* name) {
  const std::filesystem::path dir = std::filesystem::path(path).parent_path();
  for (int i = 1; i <= 99; ++i) {
    *name = std::string("DRAV2.J") + (i < 10 ? "0" : "") + std::to_string(i);
    const std::string to = (dir / *name).string();
    bool left = false;
    IoResult moved = MoveNoReplace(path, to, &left);
    if (moved.err == EEXIST) continue;
    if (left) {
      (void)RemoveFile(to);
      return IoResult{EIO};
    }
    if (moved.ok()) moved = SyncDirectoryOf(path);
    return moved;
  }
  return IoResult{EEXIST};
}

// A journal that would neither open nor be made: one that is not ours says so.
StepResult OpenFailed(const std::string& dospath, const IoResult& opened) {
  if (opened.err == EBADMSG) return Aborted(dospath, " is not a journal of drav2.");
  return {std::string(kJournalFailed), ""};
}

// A wait for the lock that a signal ended says so, as a stopped run does, unless the
// screen is full (the signal restores the terminal as the hold is lifted).
StepResult LockFailed(const ProgramState& state, const IoResult& locked) {
  if (locked.err != EINTR) return {std::string(kJournalFailed), ""};
  if (state.console.Mode() != ConsoleMode::kFullScreen)
    StandardError().WriteNow(StopText(0) + "\n");
  return {"Stopped by signal.", ""};
}

// The pid in a name the journal is made under where no file can be made without one,
// DRAV2.JNL.<pid>.tmp, its digits as a run writes them (no leading 0); 0 for any other
// name, which is no file of ours.
pid_t PidOfTemporary(std::string_view name) {
  const std::string_view head = std::string_view(kJournalName), tail = ".tmp";
  if (name.size() <= head.size() + 1 + tail.size() || !name.ends_with(tail) ||
      !SameIgnoringAsciiCase(name.substr(0, head.size()), head) || name[head.size()] != '.')
    return 0;
  const std::string_view digits =
      name.substr(head.size() + 1, name.size() - head.size() - 1 - tail.size());
  if (digits.front() == '0') return 0;
  pid_t pid = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
  return ec == std::errc() && end == digits.data() + digits.size() && pid > 0 ? pid : 0;
}

// Removes the temporaries a run killed while it made the journal left beside it: only
// when no process of their pid runs here, and an hour old at least, for a run on another
// machine sharing the directory, whose processes are not seen here, may be making one.
void RemoveLeftTemporaries(const std::string& journal) {
  constexpr auto kOld = std::chrono::hours(1);
  const std::filesystem::path dir = std::filesystem::path(journal).parent_path();
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dir.empty() ? "." : dir, ec), end; !ec && it != end;
       it.increment(ec)) {
    const pid_t pid = PidOfTemporary(it->path().filename().string());
    if (pid == 0 || kill(pid, 0) == 0 || errno != ESRCH) continue;
    struct stat st {};
    if (lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    const auto made = std::chrono::system_clock::from_time_t(st.st_mtime);
    if (std::chrono::system_clock::now() - made < kOld) continue;
    (void)RemoveFile(it->path().string());  // one left is removed by the next run
  }
}

}  // namespace

std::string JournalPathBeside(const std::string& datpath) {
  const std::filesystem::path dir = std::filesystem::path(datpath).parent_path();
  const std::string path = (dir.empty() ? std::filesystem::path(".") : dir) / kJournalName;
  const std::vector<std::string> names = NamesIgnoringCase(path);
  return names.size() == 1 ? names.front() : path;
}

StepResult OpenJournal(ProgramState& state, RunKind kind, uint64_t target, std::string text) {
  if (journal_testing::off) return {};
  const std::string& dospath = state.paths.jnlpath;
  const std::string path = JournalPathBeside(state.db.dat.Path());
  if (NamesIgnoringCase(path).size() > 1)
    return LookupFailure({FileLookup::kAmbiguous, "", NamesIgnoringCase(path)}, dospath);
  if (ProbeEntry(path) == EntryState::kUnreadable) return Aborted(dospath, " cannot be read.");
  const JournalHeader header{IdentityOfFile(state.db.dat), IdentityOfFile(state.db.idx)};
  Journal& journal = state.journal;
  const mode_t mode = ModeOfJournal(state.db.dat);
  if (IoResult opened = journal.OpenOrCreate(path, header, mode); !opened.ok())
    return OpenFailed(dospath, opened);
  // Held from the wait for the lock through recovery's writes: a signal during the
  // wait ends it (another run may hold the lock for a long ALL), one during recovery
  // is acted on after it.
  HeldSignals held;
  if (IoResult locked = journal.Lock(); !locked.ok()) return LockFailed(state, locked);

  // Another board's journal is never applied. The index may have been rebuilt
  // since: its fields are checked by their content, as every field is. It is set aside
  // under its lock, which every run that writes takes (and then finds where the name
  // now leads) before it writes, so no change is committed to it meanwhile; the new
  // journal, or whatever the name now names, is checked as the first one was.
  while (!(journal.Header().dat == header.dat)) {
    int64_t end = 0;
    const std::vector<JournalRun> runs = ReadRuns(journal, &end, RunDetail::kPending);
    if (end < 0) return Aborted(dospath, " cannot be read.");
    if (AnyPending(runs))
      return Aborted(dospath, " holds unfinished changes of another user file.");
    std::string name;
    if (!SetAside(path, &name).ok()) return {std::string(kJournalFailed), ""};
    LogLine(state.log, JournalSetAsideLine(name));
    if (IoResult opened = journal.OpenOrCreate(path, header, mode); !opened.ok())
      return OpenFailed(dospath, opened);
    if (IoResult locked = journal.Lock(); !locked.ok()) return LockFailed(state, locked);
  }

  RemoveLeftTemporaries(path);
  state.recovery = RecoverJournal(state.db, journal);
  journal.Unlock();
  if (state.recovery.failed) return Aborted(dospath, " could not be recovered from.");
  if (!state.recovery.Nothing())
    LogLine(state.log, RecoveredLine(state.recovery.finished, state.recovery.undone));
  journal.StartRun(kind, target, std::move(text));
  state.db.journal = &journal;
  return {};
}
