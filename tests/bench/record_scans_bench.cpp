// F with no match, C and V over a full user file, headless. Key waits are
// answered at once by the script, so the figures are the scans themselves.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "browser/record_commands.h"
#include "terminal/headless.h"
#include "tests/support/session.h"
#include "tests/support/temp_dir.h"
#include "tools/bbsgen/bbsgen.h"

namespace {

// One BBS of 32767 users for the whole run, removed at exit.
class FullBbs {
 public:
  FullBbs() {
    BbsOptions options;
    options.users = kMaxRecords;
    if (!MakeBbs(dir_.path(), options)) std::abort();
  }
  std::string Data(const char* name) const { return dir_.File(std::string("DATA/") + name); }

 private:
  TempDir dir_;
};

const FullBbs& Bbs() {
  static FullBbs bbs;
  return bbs;
}

struct Session {
  Session() {
    console.console.SetMode(ConsoleMode::kFullScreen);
    if (!state.db.idx.Open(Bbs().Data("USERFILE.IDX"), false).ok()) std::abort();
    if (!state.db.dat.Open(Bbs().Data("USERFILE.DAT"), false).ok()) std::abort();
    state.browse.count = kMaxRecords;
    state.browse.current = 1;
  }
  HeadlessConsole console;
  TestSession owned{console.console};
  BrowserSession& state = owned.session;
};

void BM_FindNoMatch(benchmark::State& bench) {
  Session s;
  for (auto _ : bench) {
    s.console.keys.Type("no such text here\r ");
    FindRecord(s.state);
  }
  if (s.state.browse.current != 1) bench.SkipWithError("found a match");
}
BENCHMARK(BM_FindNoMatch)->Unit(benchmark::kMillisecond);

void BM_ContinueNoMatch(benchmark::State& bench) {
  Session s;
  s.state.browse.searchtext = "NO SUCH TEXT HERE";
  for (auto _ : bench) {
    s.console.keys.Type(" ");
    ContinueSearch(s.state);
  }
  if (s.state.browse.current != 1) bench.SkipWithError("found a match");
}
BENCHMARK(BM_ContinueNoMatch)->Unit(benchmark::kMillisecond);

void BM_Verify(benchmark::State& bench) {
  Session s;
  s.state.browse.current = 5;
  for (auto _ : bench) VerifyUserFile(s.state);
  if (s.state.browse.current != 5 || !s.console.keys.Empty())
    bench.SkipWithError("found a discrepancy");
}
BENCHMARK(BM_Verify)->Unit(benchmark::kMillisecond);

}  // namespace
