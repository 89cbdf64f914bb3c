// Every way the program writes the database files: the writes happen while the
// ending signals are held, and each file written is synced before the command
// ends, so no message can claim a change that is not on the disk.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/files.h"
#include "base/signals.h"
#include "tests/support/harness.h"

namespace {

// The ending signals, and a stop sent from outside.
bool EndingSignalsHeld() {
  sigset_t now;
  sigprocmask(SIG_BLOCK, nullptr, &now);
  for (int sig : EndingSignals())
    if (sigismember(&now, sig) != 1) return false;
  return sigismember(&now, SIGTSTP) == 1;
}

struct FileEvent {
  FileOp op;
  std::string path;
  bool held;
};

// The seam's calls on the two database files (and the rebuild's temporary file).
std::vector<FileEvent> Observed(ProgramHarness& h, std::string_view commandline) {
  std::vector<FileEvent> events;
  fault::Observe([&](FileOp op, const std::string& path) {
    if (path.find("USERFILE") != std::string::npos)
      events.push_back({op, path, EndingSignalsHeld()});
  });
  try {
    h.Run(commandline);
  } catch (const KeysExhausted&) {
    ADD_FAILURE() << "the key script ran dry";
  }
  fault::Clear();
  return events;
}

TEST(WriteSafety, EveryDataWriteIsHeldAndSyncedBeforeTheCommandEnds) {
  struct Case {
    const char* what;
    const char* keys;
    const char* commandline;
    bool rebuild;
  };
  const Case cases[] = {
      {"edit of the name", "E1\rZ\rQ", "", false},
      {"delete", "Dy Q", "", false},
      {"undelete", "G4\rU Q", "", false},  // user 4 of the base is deleted
      {"append", "AyQ", "", false},
      {"index rebuild", "Q", "", true},
      {"batch, one record", "", "2 20 EQU 77", false},
      {"batch, ALL", "", "ALL 20 PLU 1", false},
  };
  for (const Case& c : cases) {
    BbsOptions options;
    options.write_index = !c.rebuild;
    ProgramHarness h(options);
    h.keys().Type(c.keys);
    const std::vector<FileEvent> events = Observed(h, c.commandline);

    std::vector<std::string> unsynced;
    int writes = 0;
    for (const FileEvent& e : events) {
      if (e.op != FileOp::kWrite && e.op != FileOp::kSync && e.op != FileOp::kTruncate) continue;
      EXPECT_TRUE(e.held) << c.what << ": a write or sync of " << e.path
                          << " with the ending signals not held";
      if (e.op == FileOp::kSync) {
        std::erase(unsynced, e.path);
      } else if (std::find(unsynced.begin(), unsynced.end(), e.path) == unsynced.end()) {
        unsynced.push_back(e.path);
      }
      writes += e.op == FileOp::kWrite;
    }
    EXPECT_GT(writes, 0) << c.what << " wrote nothing";
    EXPECT_TRUE(unsynced.empty()) << c.what << ": never synced after its last write: "
                                  << (unsynced.empty() ? "" : unsynced.front());
  }
}

// A TERM that comes while the index is being rebuilt ends the program only once
// the index is in place: no temporary file is left behind and the index is whole.
TEST(WriteSafety, ASignalDuringTheRebuildWaitsForTheIndexToBeInPlace) {
  BbsOptions options;
  options.write_index = false;
  options.users = 7;
  ProgramHarness h(options);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    fault::Observe([](FileOp op, const std::string& path) {
      if (op == FileOp::kWrite && path.find("USERFILE.IDX") != std::string::npos) raise(SIGTERM);
    });
    h.keys().Type("Q");
    h.Run("");
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;

  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(h.DataFile("")))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"NETWORKS.LST", "USERFILE.DAT", "USERFILE.IDX"}));
  ASSERT_EQ(h.IdxSize(), 7u * kIndexRecordSize);
  for (int n = 1; n <= 7; ++n) EXPECT_EQ(h.Entry(n), IndexFor(h.User(n), n, false)) << n;
}

}  // namespace
