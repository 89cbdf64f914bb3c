// The board keeps writing the user file while drav2 changes it. A change writes
// only the bytes it changed, so a board write to another member survives however
// the two interleave: the property these tests check over many interleavings.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "base/files.h"
#include "tests/support/child.h"
#include "tests/support/file_image.h"
#include "tests/support/harness.h"
#include "tests/support/store_paths.h"
#include "userdb/append.h"

namespace {

// Writes a rising 4-byte counter into one member of random records among
// `records`, one small write at a time, and remembers the last value per record.
class BoardWriter {
 public:
  BoardWriter(const std::string& path, const Member& member, std::vector<int> records)
      : fd_(open(path.c_str(), O_WRONLY | O_CLOEXEC)),
        member_(member),
        records_(std::move(records)),
        last_(kMaxRecords + 1) {}
  ~BoardWriter() {
    Stop();
    if (fd_ >= 0) close(fd_);
  }

  void Start() {
    thread_ = std::thread([this] { Run(); });
    while (writes_.load() < 200) std::this_thread::yield();  // well under way first
  }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  long Writes() const { return writes_.load(); }
  // After Stop: the value the writer last left in record n, if it wrote there.
  std::optional<int32_t> Last(int n) const { return last_[n]; }

 private:
  void Run() {
    std::mt19937 rng(12345);
    std::uniform_int_distribution<size_t> pick(0, records_.size() - 1);
    int32_t counter = 1000000;
    while (!stop_) {
      const int n = records_[pick(rng)];
      const int32_t value = ++counter;
      uint8_t bytes[4];
      std::memcpy(bytes, &value, 4);  // little-endian, as the file holds it
      const off_t at = static_cast<off_t>(n - 1) * kUserRecordSize + member_.offset;
      ASSERT_EQ(pwrite(fd_, bytes, 4, at), 4);
      last_[n] = value;
      ++writes_;
    }
  }

  int fd_;
  const Member& member_;
  std::vector<int> records_;
  std::vector<std::optional<int32_t>> last_;
  std::atomic<bool> stop_{false};
  std::atomic<long> writes_{0};
  std::thread thread_;
};

UserRecord RecordAt(const std::vector<uint8_t>& dat, int n) {
  UserRecord rec;
  std::copy_n(dat.begin() + static_cast<std::ptrdiff_t>(n - 1) * kUserRecordSize, kUserRecordSize,
              rec.bytes.begin());
  return rec;
}

class BoardWritesMeanwhileOnPaths : public testing::TestWithParam<StorePath> {};
INSTANTIATE_STORE_PATHS(BoardWritesMeanwhileOnPaths);

TEST_P(BoardWritesMeanwhileOnPaths, AllPlusOneKeepsEveryWriteOfTheBoard) {
  constexpr int kUsers = 5000;
  BbsOptions options;
  options.users = kUsers;
  ProgramHarness h(options);
  const std::vector<uint8_t> before = h.Dat();
  std::vector<int> all;
  for (int n = 1; n <= kUsers; ++n) all.push_back(n);
  // totaltime lies right after calls: a write of calls that took in a neighbour's
  // bytes would put back a value the board had changed.
  BoardWriter board(h.DataFile("USERFILE.DAT"), um::totaltime, all);
  board.Start();
  // Every 200th write of ALL waits for the board to write again, so the two
  // interleave however the threads are scheduled.
  int ours = 0;
  fault::Observe([&](FileOp op, const std::string& path) {
    if (op != FileOp::kWrite || path.find("USERFILE.DAT") == std::string::npos) return;
    if (++ours % 200 != 0) return;
    const long from = board.Writes();
    while (board.Writes() < from + 20) std::this_thread::yield();
  });
  UseStorePath(GetParam());
  EXPECT_EQ(h.Run("ALL 24 PLUS 1"), 0);
  fault::Clear();
  board.Stop();
  EXPECT_GT(ours, 1000);

  const std::vector<uint8_t> after = h.Dat();
  for (int n = 1; n <= kUsers; ++n) {
    const UserRecord now = RecordAt(after, n);
    const UserRecord was = RecordAt(before, n);
    const int64_t calls = GetInt(was, um::calls) + (IsGeneratedDeleted(n, options.seed) ? 0 : 1);
    ASSERT_EQ(GetInt(now, um::calls), calls) << "record " << n;
    const std::optional<int32_t> last = board.Last(n);
    ASSERT_EQ(GetInt(now, um::totaltime), last ? *last : GetInt(was, um::totaltime))
        << "record " << n << ": the board's last write was lost";
  }
}

TEST(BoardWritesMeanwhile, AnEditOfSecurityKeepsTheCallsTheBoardCounts) {
  ProgramHarness h;
  BoardWriter board(h.DataFile("USERFILE.DAT"), um::calls, {5});
  board.Start();
  // The edit's write of the record waits until the board has counted more calls
  // since the edit read it, and has stopped: its last write comes before ours.
  fault::Observe([&board, waited = false](FileOp op, const std::string& path) mutable {
    if (waited || op != FileOp::kWrite || path.find("USERFILE.DAT") == std::string::npos) return;
    waited = true;
    const long from = board.Writes();
    while (board.Writes() < from + 50) std::this_thread::yield();
    board.Stop();
  });
  h.keys().Type(
      "G5\rE20\r\x19"
      "77\rQ");
  EXPECT_EQ(h.Run(""), 0);
  fault::Clear();
  board.Stop();
  EXPECT_EQ(GetInt(h.User(5), um::security), 77);
  EXPECT_EQ(GetInt(h.User(5), um::calls), *board.Last(5));
}

// The board, a process of its own, adds a user as it does: the next number from the
// user file's length, its entry first, then its record. It starts at a random moment
// of drav2's append, from the sync of drav2's new entry on. Whichever wins, the board's entry and
// record stay byte for byte, every appended record has its own entry, and the users
// there before are untouched. Run with --gtest_repeat=100 for the long run.
TEST(BoardWritesMeanwhile, TheBoardAppendingDuringAKeepsItsUser) {
  const UserRecord board_user = [] {
    UserRecord u;
    SetText(u.bytes, um::name, "Board Newcomer");
    SetText(u.bytes, um::handle, "Newbie");
    return u;
  }();
  std::mt19937 rng(std::random_device{}());
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    ProgramHarness h;
    const std::vector<uint8_t> dat_before = h.Dat(), idx_before = h.Idx();
    const int users = static_cast<int>(dat_before.size() / kUserRecordSize);
    const int delay_us = std::uniform_int_distribution<int>(0, 400)(rng);
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    const pid_t board = fork();
    ASSERT_GE(board, 0);
    if (board == 0) {
      close(go[1]);
      char byte;
      if (read(go[0], &byte, 1) != 1) _exit(2);
      const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(delay_us);
      while (std::chrono::steady_clock::now() < until) {
      }
      const int dat = open(h.DataFile("USERFILE.DAT").c_str(), O_WRONLY | O_CLOEXEC);
      const int idx = open(h.DataFile("USERFILE.IDX").c_str(), O_WRONLY | O_CLOEXEC);
      struct stat st;
      if (dat < 0 || idx < 0 || fstat(dat, &st) != 0) _exit(3);
      const int n = static_cast<int>(st.st_size / kUserRecordSize) + 1;
      IndexRecord entry;
      SetText(entry.bytes, im::name, GetText(board_user, um::name));
      SetText(entry.bytes, im::handle, GetText(board_user, um::handle));
      SetInt(entry.bytes, im::recno, n);
      if (pwrite(idx, entry.bytes.data(), kIndexRecordSize, off_t{n - 1} * kIndexRecordSize) !=
              kIndexRecordSize ||
          pwrite(dat, board_user.bytes.data(), kUserRecordSize, off_t{n - 1} * kUserRecordSize) !=
              kUserRecordSize)
        _exit(4);
      _exit(0);
    }
    close(go[0]);
    fault::Observe([&, started = false](FileOp op, const std::string& path) mutable {
      if (started || op != FileOp::kSync || path.find("USERFILE.IDX") == std::string::npos) return;
      started = true;
      ASSERT_EQ(write(go[1], "g", 1), 1);
    });
    h.keys().Type("Ay Q");
    h.Run("");
    fault::Clear();
    close(go[1]);
    int status = 0;
    waitpid(board, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    const std::vector<uint8_t> dat = h.Dat(), idx = h.Idx();
    ASSERT_TRUE(std::equal(dat_before.begin(), dat_before.end(), dat.begin()));
    ASSERT_TRUE(std::equal(idx_before.begin(), idx_before.end(), idx.begin()));
    const int now = static_cast<int>(dat.size() / kUserRecordSize);
    ASSERT_EQ(dat.size(), static_cast<size_t>(now) * kUserRecordSize);
    ASSERT_EQ(idx.size(), static_cast<size_t>(now) * kIndexRecordSize) << "delay " << delay_us;
    int boards = 0;
    for (int n = users + 1; n <= now; ++n) {
      const UserRecord user = RecordOf<UserRecord>(std::span<const uint8_t>(dat), n);
      const IndexRecord entry = RecordOf<IndexRecord>(std::span<const uint8_t>(idx), n);
      const bool is_board = user == board_user;
      boards += is_board ? 1 : 0;
      EXPECT_EQ(GetText(entry, im::name), GetText(user, um::name)) << n << " delay " << delay_us;
      EXPECT_EQ(GetInt(entry, im::recno), n) << n << " delay " << delay_us;
    }
    EXPECT_EQ(boards, 1) << "delay " << delay_us;
  }
}

// A second process, as the board is, that cuts the user file to `length` once it
// is told to go and `delay_us` have passed, then says it is done.
class BoardCutter {
 public:
  BoardCutter(const std::string& path, off_t length, long delay_us) {
    if (pipe(go_) != 0 || pipe(done_) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
      close(go_[1]);
      close(done_[0]);
      char byte = 0;
      if (read(go_[0], &byte, 1) == 1) {
        const timespec delay{0, delay_us * 1000};
        clock_nanosleep(CLOCK_MONOTONIC, 0, &delay, nullptr);
        if (truncate(path.c_str(), length) != 0) _exit(1);
        if (write(done_[1], &byte, 1) != 1) _exit(1);
      }
      _exit(0);
    }
    close(go_[0]);
    close(done_[1]);
  }
  ~BoardCutter() {
    Go();
    close(done_[0]);
    waitpid(pid_, nullptr, 0);
  }
  void Go() {
    if (go_[1] < 0) return;
    char byte = 1;
    ssize_t ignored = write(go_[1], &byte, 1);
    (void)ignored;
    close(go_[1]);
    go_[1] = -1;
  }
  // True once the file has been cut.
  bool WaitDone() {
    char byte = 0;
    return read(done_[0], &byte, 1) == 1;
  }

 private:
  pid_t pid_ = -1;
  int go_[2] = {-1, -1};
  int done_[2] = {-1, -1};
};

// The board cuts the user file at a random moment of ALL, to a random length. Nothing
// is written past the new end, no record turns to zeros, each record is as it was or
// changed, and the message counts exactly the changed records still in the file.
// A few runs here; the stress run repeats the test (--gtest_repeat) with fresh seeds.
// The mapped stores only: a pwrite comes right after a check of the file's length,
// and a cut can still fall between the two (the reason ALL maps its stretches).
TEST(BoardCutsTheFileMeanwhile, AllNeverGrowsItBackNorCountsWhatWasCut) {
  constexpr int kUsers = 2000;
  constexpr int kRuns = 3;
  constexpr long kSpanUs = 10000;  // about as long as the run takes to write every record
  std::random_device seeds;
  for (int run = 0; run < kRuns; ++run) {
    const uint32_t seed = seeds();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    BbsOptions options;
    options.users = kUsers;
    ProgramHarness h(options);
    const std::vector<uint8_t> dat = h.Dat();
    const std::vector<uint8_t> idx = h.Idx();
    off_t cut = std::uniform_int_distribution<off_t>(0, static_cast<off_t>(dat.size()))(rng);
    if (rng() % 2 == 0) cut -= cut % kUserRecordSize;  // now and then a partial record is left
    const long delay = std::uniform_int_distribution<long>(0, kSpanUs)(rng);

    BoardCutter board(h.DataFile("USERFILE.DAT"), cut, delay);
    bool cut_seen = false;
    // The clock starts at ALL's first write; the final sync waits for the cut, so it
    // always comes while the run is on.
    fault::Observe([&](FileOp op, const std::string& path) {
      if (path.find("USERFILE.DAT") == std::string::npos) return;
      if (op == FileOp::kWrite) board.Go();
      if (op == FileOp::kSync && !cut_seen) cut_seen = board.WaitDone();
    });
    const int status = h.Run("ALL 24 PLUS 1");
    fault::Clear();
    ASSERT_TRUE(cut_seen);
    EXPECT_TRUE(status == 0 || status == 1) << status;

    const std::vector<uint8_t> after = h.Dat();
    ASSERT_EQ(after.size(), static_cast<size_t>(cut)) << "the file grew back";
    EXPECT_TRUE(h.Idx() == idx);
    int changed = 0;
    const int whole = static_cast<int>(cut / kUserRecordSize);
    for (int n = 1; n <= whole + 1; ++n) {
      const size_t from = static_cast<size_t>(n - 1) * kUserRecordSize;
      const size_t size = std::min<size_t>(kUserRecordSize, after.size() - from);
      if (size == 0) break;
      const UserRecord was = RecordOf<UserRecord>(dat, n);
      UserRecord now_wanted = was;
      if (!IsGeneratedDeleted(n, options.seed))
        SetInt(now_wanted.bytes, um::calls, GetInt(was, um::calls) + 1);
      const auto got = after.begin() + static_cast<std::ptrdiff_t>(from);
      const bool as_was =
          std::equal(got, got + static_cast<std::ptrdiff_t>(size), was.bytes.begin());
      const bool as_changed =
          !(now_wanted == was) &&
          std::equal(got, got + static_cast<std::ptrdiff_t>(size), now_wanted.bytes.begin());
      ASSERT_TRUE(as_was || as_changed) << "record " << n << " is neither as it was nor changed";
      if (as_changed && size == kUserRecordSize) ++changed;
    }

    const std::string message = h.RowTrimmed(10) + h.RowTrimmed(11);
    std::smatch count;
    ASSERT_TRUE(std::regex_search(message, count,
                                  std::regex("^Record [0-9]+ is past the end of USERFILE\\.DAT; "
                                             "([0-9]+) records were written before it\\.$|"
                                             "^([0-9]+) records changed, ")))
        << message;
    const std::string said = count[1].matched ? count[1].str() : count[2].str();
    EXPECT_EQ(said, std::to_string(changed)) << message;
  }
}

}  // namespace
