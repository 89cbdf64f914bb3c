#include "startup/listing_edit_modes.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <variant>

#include "base/safe_text.h"
#include "base/signals.h"
#include "batch/unfinished_run.h"
#include "board/log.h"
#include "report/listing_edits.h"
#include "startup/open_readonly.h"
#include "startup/run_editor.h"
#include "terminal/headless.h"
#include "userdb/cell_edits.h"

namespace {

constexpr size_t kRefusalsShown = 20;

std::string Count(size_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

int ShowRefusals(const ListingEdits& edits, OutputChannel& err) {
  const size_t n = edits.refusals.size();
  for (size_t i = 0; i < n && i < kRefusalsShown; ++i) err.Write(edits.refusals[i] + "\n");
  if (n > kRefusalsShown) err.Write("... and " + std::to_string(n - kRefusalsShown) + " more.\n");
  err.WriteNow("drav2: " + Count(n, "cell or row refused", "cells or rows refused") +
               "; nothing was changed.\n");
  return 1;
}

// As --dry-run shows a change: "Record N, City: OLD -> NEW"; a password never shows.
void ShowChanges(const ListingEdits& edits, OutputChannel& out) {
  for (const RecordEdits& record : edits.records) {
    for (const CellEdit& cell : record.cells) {
      std::string line = "Record " + std::to_string(record.n) + ", " + cell.label + ": ";
      line += cell.field == kPasswordField ? "changed" : cell.base + " -> " + cell.now;
      out.Write(line + "\n");
    }
  }
}

std::string ChangesAndUsers(const ListingEdits& edits) {
  return Count(static_cast<size_t>(edits.cells), "change", "changes") + " to " +
         Count(edits.records.size(), "user", "users");
}

// Start-up: what a crash left half done is recovered, and told on out, before
// anything else reads the files. False after a failure, told on err.
bool StartQuietly(ProgramState& state, std::string_view shown, const Surroundings& env) {
  if (const StepResult step = RunStartup(state, RunKind::kBatch, std::string(shown)); !step.ok()) {
    env.err->WriteNow(BoardTextLine(step.failure) + "\n");
    return false;
  }
  for (const std::string& line : state.recovery.lines) env.out->Write(line + "\n");
  return true;
}

// The edits, a record at a time. REQUIRES: state started (StartQuietly).
int ApplyEdits(const ListingEdits& edits, ProgramState& state, std::string_view shown,
               const Surroundings& env, bool* applied) {
  OutputChannel& out = *env.out;
  OutputChannel& err = *env.err;
  LogLine(state.log, BatchStartLine());

  // Held until the result is told: a signal that stopped the run ends it after that.
  HeldSignals held;
  const CurrentCell current = [&](const CellEdit& cell, int n, const UserRecord& user,
                                  bool deleted) {
    return CellText(edits.columns[static_cast<size_t>(cell.column)], n, user, deleted,
                    state.networks);
  };
  const UndeleteRights rights{state.mainconfig.defaultsecurity(),
                              state.mainconfig.defaulttimeperday()};
  const EditsResult result =
      ApplyRecordEdits(state.db, edits.records, current, rights,
                       [&](const std::string& line) { out.Write(line + "\n"); });
  const std::string changed = std::to_string(result.changed) + " records changed";
  LogLine(state.log, CommandLineLogLine(std::string(shown) + "  " + changed));
  if (!result.status.ok() || result.stopped) {
    (void)out.Flush();  // a failure of its own is told at the run's end
    if (!result.status.ok()) err.WriteNow(FailureLineText(result.status, result.changed) + "\n");
    if (result.stopped) err.WriteNow(StopText(result.changed) + "\n");
    return 1;
  }
  out.Write(changed + ", " + std::to_string(result.left) +
            " cells left as they are (changed meanwhile).\n");
  *applied = true;
  return 0;
}

}  // namespace

int RunApplyMode(const RunRequest& run, std::string_view shown, const Surroundings& env,
                 bool* applied) {
  std::variant<ListingEdits, std::string> read = ReadListingEdits(run.apply);
  if (const auto* failure = std::get_if<std::string>(&read)) {
    env.err->WriteNow(*failure + "\n");
    return 1;
  }
  const ListingEdits& edits = std::get<ListingEdits>(read);
  if (!edits.refusals.empty()) return ShowRefusals(edits, *env.err);
  if (run.dry_run) {
    ShowChanges(edits, *env.out);
    env.out->Write(ChangesAndUsers(edits) + " would be applied.\n");
    return 0;
  }
  QuietRun quiet;
  if (!StartQuietly(quiet.state, shown, env)) return 1;
  return ApplyEdits(edits, quiet.state, shown, env, applied);
}

namespace {

// A private file (mode 0600, made exclusively) under $TMPDIR, else /tmp.
struct TempFile {
  std::string path;
  int fd = -1;
};

TempFile MakeTempFile(std::string_view tail) {
  const char* dir = std::getenv("TMPDIR");
  std::string pattern =
      std::string(dir && *dir ? dir : "/tmp") + "/drav2-XXXXXX" + std::string(tail);
  TempFile file;
  file.fd = mkstemps(pattern.data(), static_cast<int>(tail.size()));
  if (file.fd >= 0) file.path = pattern;
  return file;
}

bool CopyFile(int from, int to) {
  if (lseek(from, 0, SEEK_SET) != 0) return false;
  char buf[64 * 1024];
  for (ssize_t got; (got = read(from, buf, sizeof buf)) != 0;) {
    if (got < 0) return false;
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = write(to, buf + done, static_cast<size_t>(got - done));
      if (put <= 0) return false;
      done += put;
    }
  }
  return true;
}

bool SameBytes(const std::string& a, const std::string& b) {
  const int fa = open(a.c_str(), O_RDONLY | O_CLOEXEC), fb = open(b.c_str(), O_RDONLY | O_CLOEXEC);
  bool same = fa >= 0 && fb >= 0;
  char x[64 * 1024], y[64 * 1024];
  while (same) {
    const ssize_t n = read(fa, x, sizeof x), m = read(fb, y, sizeof y);
    same = n == m && n >= 0 &&
           std::string_view(x, static_cast<size_t>(std::max<ssize_t>(n, 0))) ==
               std::string_view(y, static_cast<size_t>(std::max<ssize_t>(m, 0)));
    if (n <= 0) break;
  }
  if (fa >= 0) close(fa);
  if (fb >= 0) close(fb);
  return same;
}

std::string_view Ending(ListFormat format) {
  switch (format) {
    case ListFormat::kTsv:
      return ".tsv";
    case ListFormat::kCsv:
      return ".csv";
    case ListFormat::kJson:
      return ".jsonl";
  }
  return ".tsv";
}

// The answer read from the terminal, a line; y or yes in any case applies. The whole
// line is taken, however long, so none of it is left for the shell after drav2.
// REQUIRES: ending signals held; one that comes is a no, told before the hold lifts.
bool AnswerIsYes() {
  std::string answer;
  char ch = 0;
  for (;;) {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    const int ready = poll(&p, 1, 100);
    if (PendingEndingSignal() != 0) return false;
    if (ready < 0 && errno != EINTR) return false;
    if (ready <= 0) continue;
    if (read(STDIN_FILENO, &ch, 1) != 1 || ch == '\n') break;
    if (answer.size() < 64) answer += ch;
  }
  for (char& c : answer) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return answer == "y" || answer == "yes";
}

}  // namespace

int RunEditMode(const RunRequest& run, std::string_view shown, const Surroundings& env,
                bool* applied) {
  OutputChannel& out = *env.out;
  OutputChannel& err = *env.err;
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    err.WriteNow("drav2: --edit needs a terminal; use --apply.\n");
    return 1;
  }
  // A run that may write: what a crash left half done is made whole before the
  // listing is made, so the edit starts from whole changes.
  QuietRun quiet;
  ProgramState& state = quiet.state;
  if (!StartQuietly(state, shown, env)) return 1;
  ListingSources sources;
  sources.file_format = sources.base_format = run.list.format;
  {
    TempFile base = MakeTempFile(std::string("-base") + std::string(Ending(run.list.format)));
    TempFile file = MakeTempFile(Ending(run.list.format));
    sources.base = base.path;
    sources.file = file.path;
    bool written = base.fd >= 0 && file.fd >= 0;
    if (written) {
      // One listing, copied: a second one could differ by what the board wrote meanwhile.
      OutputChannel to_base(base.fd);
      const Status listed = ListRecords(state.db, state.networks, run.list, to_base);
      written = to_base.Flush() && listed.ok() && fsync(base.fd) == 0 &&
                CopyFile(base.fd, file.fd) && fsync(file.fd) == 0;
    }
    if (base.fd >= 0) close(base.fd);
    if (file.fd >= 0) close(file.fd);
    if (!written) {
      if (!base.path.empty()) unlink(base.path.c_str());
      if (!file.path.empty()) unlink(file.path.c_str());
      err.WriteNow("drav2: the listing to edit could not be written under " +
                   EchoedText(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + ".\n");
      return 1;
    }
  }
  const auto remove_both = [&] {
    unlink(sources.file.c_str());
    unlink(sources.base.c_str());
  };
  const std::string kept = "drav2: the edit is kept in " + EchoedText(sources.file) +
                           "; drav2 --apply=" + EchoedText(sources.file) +
                           " --base=" + EchoedText(sources.base) + " applies it.\n";

  (void)out.Flush();
  const int status = RunEditor(ChosenEditor(), sources.file);
  if (status != 0) {
    remove_both();
    err.WriteNow(status < 0 ? "drav2: the editor did not end normally; nothing was changed.\n"
                            : "drav2: the editor ended with status " + std::to_string(status) +
                                  "; nothing was changed.\n");
    return 1;
  }
  if (SameBytes(sources.file, sources.base)) {
    remove_both();
    out.Write("Nothing was edited.\n");
    return 0;
  }
  std::variant<ListingEdits, std::string> read = ReadListingEdits(sources);
  if (const auto* failure = std::get_if<std::string>(&read)) {
    err.WriteNow(*failure + "\n" + kept);
    return 1;
  }
  const ListingEdits& edits = std::get<ListingEdits>(read);
  if (!edits.refusals.empty()) {
    (void)ShowRefusals(edits, err);
    err.WriteNow(kept);
    return 1;
  }
  if (edits.records.empty()) {
    remove_both();
    out.Write("No value was changed.\n");
    return 0;
  }
  ShowChanges(edits, out);
  {
    // Ctrl-C at the question is a no that still names the kept edit, then ends drav2.
    HeldSignals held;
    out.WriteNow("Apply " + ChangesAndUsers(edits) + "? (y/N) ");
    if (!AnswerIsYes()) {
      if (PendingEndingSignal() != 0) out.WriteNow("\n");
      out.WriteNow("Nothing was changed.\n");
      err.WriteNow(kept);
      return 0;
    }
  }
  const int applied_status = ApplyEdits(edits, state, shown, env, applied);
  if (applied_status == 0) {
    remove_both();
  } else {
    err.WriteNow(kept);
  }
  return applied_status;
}
