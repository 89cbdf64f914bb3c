// Every state a power cut could leave behind a change, and the next start's
// recovery on each: every change is wholly old or wholly new (ALL: the whole run),
// nothing else differs, and a change that was claimed stays. The states come from
// the recorded writes and syncs (tests/support/crash_states.h), per 4 KiB page and
// per 512-byte sector; exhaustively where they are few, as a seeded sample where not.
//
// DRAV2_CRASH_BUDGET raises the states tried per row (default small, for make test);
// DRAV2_CRASH_TABLE=nojournal or =nosync runs the table against the program without
// the journal, or without the sync of a change's journal record, and prints it.
#include "tests/support/crash_states.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/harness.h"
#include "userdb/journal.h"
#include "userdb/records.h"

namespace {

struct Row {
  Row(std::string w, BbsOptions o, std::string k, std::string c, int64_t cut = -1,
      std::vector<std::string> a = {}, std::function<void(ProgramHarness&)> s = {})
      : what(std::move(w)),
        options(std::move(o)),
        keys(std::move(k)),
        commandline(std::move(c)),
        index_cut(cut),
        args(std::move(a)),
        setup(std::move(s)) {}
  std::string what;
  BbsOptions options;
  std::string keys;               // for an interactive run
  std::string commandline;        // for a batch run; empty: interactive
  int64_t index_cut = -1;         // USERFILE.IDX cut to this length before the run
  std::vector<std::string> args;  // instead of a command line
  // Runs before the files are taken as they were before the recorded run.
  std::function<void(ProgramHarness&)> setup;
};

struct Tally {
  size_t states = 0;
  size_t broken = 0;
  std::string first;  // the first broken state, said in words
};

std::string Mode() {
  const char* mode = std::getenv("DRAV2_CRASH_TABLE");
  return mode == nullptr ? "" : mode;
}

// Under the sanitizers each recovery costs many times more: a smaller sample there.
#if defined(__SANITIZE_ADDRESS__)
constexpr double kDefaultBudget = 30;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr double kDefaultBudget = 30;
#else
constexpr double kDefaultBudget = 150;
#endif
#else
constexpr double kDefaultBudget = 150;
#endif

double Budget() {
  const char* budget = std::getenv("DRAV2_CRASH_BUDGET");
  return budget == nullptr ? kDefaultBudget : std::atof(budget);
}

class CrashTable : public ::testing::Test {
 protected:
  void SetUp() override {
    // Thousands of recoveries each sync the files: in memory a sync costs nothing.
    const char* tmpdir = std::getenv("TMPDIR");
    saved_tmpdir_ = tmpdir == nullptr ? "" : tmpdir;
    if (std::filesystem::is_directory("/dev/shm")) setenv("TMPDIR", "/dev/shm", 1);
    journal_testing::off = Mode() == "nojournal";
    journal_testing::skip_commit_sync = Mode() == "nosync";
  }
  void TearDown() override {
    if (saved_tmpdir_.empty()) {
      unsetenv("TMPDIR");
    } else {
      setenv("TMPDIR", saved_tmpdir_.c_str(), 1);
    }
    journal_testing::off = false;
    journal_testing::skip_commit_sync = false;
    fault::Clear();
  }

  static crash::Files Board(const crash::Files& files, const ProgramHarness& h) {
    crash::Files board;
    for (const char* name : {"USERFILE.DAT", "USERFILE.IDX"}) {
      const std::string path = crash::Absolute(h.DataFile(name));
      board[path] = files.at(path);
    }
    return board;
  }

  // The next start: recovery, and the index rebuilt where it is missing.
  static crash::Files Recovered(ProgramHarness& h, const crash::Files& state,
                                const std::vector<std::string>& paths) {
    crash::WriteFiles(state);
    h.RunArgs({"--recover"});
    return crash::ReadFiles(paths);
  }

  Tally RunRow(const Row& row, int64_t unit) {
    ProgramHarness h(row.options);
    if (row.index_cut >= 0) std::filesystem::resize_file(h.DataFile("USERFILE.IDX"), row.index_cut);
    if (row.setup) row.setup(h);
    const std::vector<std::string> paths = {h.DataFile("USERFILE.DAT"), h.DataFile("USERFILE.IDX"),
                                            h.DataFile("DRAV2.JNL")};
    const crash::Files before = crash::ReadFiles(paths);
    std::vector<fault::FileEvent> events;
    {
      crash::Recorder recorder;
      h.keys().Type(row.keys);
      const int status = !row.args.empty()         ? h.RunArgs(row.args)
                         : row.commandline.empty() ? h.Run("")
                                                   : h.Run(row.commandline);
      EXPECT_EQ(status, 0) << row.what;
      events = recorder.events;
    }
    const crash::Files after = crash::ReadFiles(paths);
    // What a start finds in the two states without a crash: the wholly old and new.
    const crash::Files old_board = Board(Recovered(h, before, paths), h);
    const crash::Files new_board = Board(Recovered(h, after, paths), h);
    EXPECT_NE(old_board, new_board) << row.what << ": the run changed nothing";

    const crash::StateBuilder builder(before, events, unit);
    double total = 0;
    for (size_t point = 0; point < builder.Points(); ++point) total += builder.Count(point);
    const double budget = Budget();
    Tally tally;
    uint32_t seed = 1;
    for (size_t point = 0; point < builder.Points(); ++point) {
      // Sampled: a share of the budget per point, and the last point always.
      const bool last = point + 1 == builder.Points();
      const double share = budget / static_cast<double>(builder.Points());
      size_t samples = static_cast<size_t>(std::max(1.0, share));
      if (total > budget && !last && share < 1 && (seed++ * 2654435761u) % 1000 >= share * 1000)
        continue;
      const double limit = total <= budget ? total : std::max(share, 1.0);
      builder.ForEach(point, limit, samples, seed++, [&](const crash::Files& state) {
        ++tally.states;
        const crash::Files board = Board(Recovered(h, state, paths), h);
        // The run claimed its change only after its last event.
        const bool whole = last ? board == new_board : board == old_board || board == new_board;
        if (whole) return;
        if (++tally.broken == 1)
          tally.first = "after event " + std::to_string(point) + " of " +
                        std::to_string(events.size()) + ": " + h.Err() + h.Out();
      });
    }
    return tally;
  }

  std::string saved_tmpdir_;

  void Check(const std::vector<Row>& rows) {
    for (int64_t unit : {int64_t{4096}, int64_t{512}}) {
      for (const Row& row : rows) {
        const Tally tally = RunRow(row, unit);
        std::printf("| %s | %s | %zu | %zu |\n", row.what.c_str(), unit == 4096 ? "page" : "sector",
                    tally.states, tally.broken);
        if (Mode().empty()) {
          EXPECT_GT(tally.states, 0u) << row.what;
          EXPECT_EQ(tally.broken, 0u) << row.what << " (" << unit << "): " << tally.first;
        }
      }
    }
  }
};

BbsOptions Users(int n, bool index = true) {
  BbsOptions options;
  options.users = n;
  options.write_index = index;
  return options;
}

// The first active user from `from` on, and the first deleted one.
int Active(int from) {
  while (IsGeneratedDeleted(from, 1)) ++from;
  return from;
}
int Deleted(int from) {
  while (!IsGeneratedDeleted(from, 1)) ++from;
  return from;
}

TEST_F(CrashTable, SingleChanges) {
  // Record 126's name crosses a 4 KiB page (and a sector) of USERFILE.DAT.
  const std::string d = std::to_string(Active(5));
  const std::string u = std::to_string(Deleted(1));
  Check({
      {"edit of field 1 (name across a page)", Users(130), "G126\rE1\r\x19NEWNAME\rQ", ""},
      {"D", Users(40), "G" + d + "\rDy Q", ""},
      {"U", Users(40), "G" + u + "\rU Q", ""},
      {"A on 1000 users", Users(1000), "AyQ", ""},
      {"batch 2 1 EQU NEWNAME", Users(40), "", "2 1 EQU NEWNAME"},
      {"rebuild then D", Users(40, false), "G" + d + "\rDy Q", ""},
  });
}

// A change past the end of a short index also writes the entries between, as the
// rebuild makes them: journaled with it, so they are all there or none.
TEST_F(CrashTable, ChangesPastAShortIndex) {
  const int64_t cut = 20 * kIndexRecordSize + 30;  // in the middle of entry 21
  const std::string n = std::to_string(Active(30));
  Check({
      {"batch " + n + " 1 EQU NEWNAME past a short index", Users(40), "", n + " 1 EQU NEWNAME",
       cut},
      {"A past a short index", Users(40), "AyQ", "", 30 * kIndexRecordSize},
      {"--fix-index adding entries", Users(40), "", "", 25 * kIndexRecordSize, {"--fix-index"}},
  });
}

TEST_F(CrashTable, AllRuns) {
  Check({
      {"ALL 24 PLUS 1", Users(300), "", "ALL 24 PLUS 1"},
      {"ALL 2 EQU 555-0000", Users(300), "", "ALL 2 EQU 555-0000"},
      {"--delete ALL past a short index",
       Users(300),
       "",
       "",
       150 * kIndexRecordSize + 30,
       {"--delete", "ALL"}},
  });
}

// An undo is a run of groups as ALL is: a crash in its middle undoes the undo.
TEST_F(CrashTable, Undos) {
  if (Mode() == "nojournal") GTEST_SKIP() << "without the journal there is nothing to undo";
  const auto after = [](std::string keys, std::string commandline,
                        std::vector<std::string> then = {}) {
    return [keys, commandline, then](ProgramHarness& h) {
      h.keys().Type(keys);
      ASSERT_EQ(h.Run(commandline), 0);
      if (!then.empty()) {
        ASSERT_EQ(h.RunArgs(then), 0);
      }
    };
  };
  Check({
      {"an undo (of ALL 24 PLUS 1)",
       Users(300),
       "",
       "",
       -1,
       {"--undo"},
       after("", "ALL 24 PLUS 1")},
      {"an undo of A", Users(40), "", "", -1, {"--undo"}, after("AyQ", "")},
      {"an undo of that undo (A again)",
       Users(40),
       "",
       "",
       -1,
       {"--undo=2"},
       after("AyQ", "", {"--undo"})},
  });
}

}  // namespace
