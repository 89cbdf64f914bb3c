// The board keeps writing the user file while drav2 changes it. A change writes
// only the bytes it changed, so a board write to another member survives however
// the two interleave: the property these tests check over many interleavings.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "tests/support/harness.h"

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

TEST(BoardWritesMeanwhile, AllPlusOneKeepsEveryWriteOfTheBoard) {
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

}  // namespace
