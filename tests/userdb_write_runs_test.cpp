// A change writes only the runs of bytes it changed, each with one write, the
// index entry's first; a put-back undoes what an entry past a short index added;
// a change of many records reports each record it wrote.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/files.h"
#include "tests/support/temp_dir.h"
#include "tools/bbsgen/bbsgen.h"
#include "userdb/append.h"
#include "userdb/byte_runs.h"
#include "userdb/change_range.h"
#include "userdb/userfile.h"

namespace {

// Checks the search for differing byte runs on plain buffers, then uses that same search to work
// out which writes a change of real files should have made. Each WriteRuns test starts with Open,
// which writes a user file and an index, the latter cut short where the test asks, and keeps their
// bytes in dat_ and idx_. The tests then change records through db_ and judge the result by the
// files read back, the writes observed or the records reported. Armed faults and write observers
// live outside the fixture, so they have to be cleared between tests.
std::vector<ByteRun> Runs(std::span<const uint8_t> was, std::span<const uint8_t> now) {
  std::vector<ByteRun> runs;
  // Each search resumes at the end of the last run, and a run of length zero means no difference
  // is left. For {1, 2, 3, 4, 5} against {9, 9, 3, 9, 5} it finds offset 0 length 2, resumes at 2
  // and finds offset 3 length 1, then resumes at 4 and stops.
  for (ByteRun r = NextDifferingRun(was, now, 0); r.length > 0;
       r = NextDifferingRun(was, now, r.offset + r.length))
    runs.push_back(r);
  return runs;
}

TEST(DifferingRuns, RunsNeverTakeInBytesThatAgree) {
  struct Case {
    const char* what;
    std::vector<uint8_t> was;
    std::vector<uint8_t> now;
    std::vector<std::pair<int, int>> runs;  // offset, length
  };
  const Case cases[] = {
      {"equal", {1, 2, 3, 4}, {1, 2, 3, 4}, {}},
      {"one byte", {1, 2, 3, 4}, {1, 9, 3, 4}, {{1, 1}}},
      {"a gap of one byte keeps two runs", {1, 2, 3, 4, 5}, {9, 9, 3, 9, 5}, {{0, 2}, {3, 1}}},
      {"at the end", {1, 2, 3}, {1, 8, 9}, {{1, 2}}},
      {"all of it", {1, 2, 3}, {4, 5, 6}, {{0, 3}}},
      {"past a word that agrees",
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
       {1, 2, 3, 4, 5, 6, 7, 8, 0, 10},
       {{8, 1}}},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<int, int>> got;
    for (ByteRun run : Runs(c.was, c.now)) got.emplace_back(run.offset, run.length);
    EXPECT_EQ(got, c.runs) << c.what;
  }
}

// A record compared block by block: runs found past blocks that agree, across a
// block's end, in the last short block and at the very end.
TEST(DifferingRuns, RecordSizedCopiesFindEveryRun) {
  struct Case {
    const char* what;
    std::vector<int> changed;               // the bytes of the copy that differ
    std::vector<std::pair<int, int>> runs;  // offset, length
  };
  // The offsets follow from blocks of 64 bytes: 385 is 6 * 64 + 1, the second byte of the seventh
  // block, and 63 with 64 straddles a boundary yet must come back as one run. A record of 1048
  // bytes leaves a last block of 24, from 1024 to 1047.
  const Case cases[] = {
      {"none", {}, {}},
      {"past blocks that agree", {385}, {{385, 1}}},
      {"first byte of a block", {128}, {{128, 1}}},
      {"last byte of a block, first of the next", {63, 64}, {{63, 2}}},
      {"a block apart", {10, 74, 75}, {{10, 1}, {74, 2}}},
      {"in the short last block and at the end", {1030, 1046, 1047}, {{1030, 1}, {1046, 2}}},
      {"only the last byte", {1047}, {{1047, 1}}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> was(kUserRecordSize);
    for (size_t i = 0; i < was.size(); ++i) was[i] = static_cast<uint8_t>(i * 7);
    std::vector<uint8_t> now = was;
    // XOR with a nonzero value changes the byte whatever it held, so each listed offset really
    // differs. Listing an offset twice would restore it.
    for (int at : c.changed) now[static_cast<size_t>(at)] ^= 0x40;
    std::vector<std::pair<int, int>> got;
    for (ByteRun run : Runs(was, now)) got.emplace_back(run.offset, run.length);
    EXPECT_EQ(got, c.runs) << c.what;
  }
}

class WriteRuns : public ::testing::Test {
 protected:
  // Three users; the index holds `entries` of their entries and `part` bytes of the next.
  void Open(int entries, int part = 0) {
    const UserBase base = MakeUserBase(3, 1);
    dat_ = base.dat;
    // The kept copy is the shortened index, not the full one, so later comparisons are with what
    // the file held at the start.
    idx_ = {base.idx.begin(), base.idx.begin() + entries * kIndexRecordSize + part};
    ASSERT_TRUE(WriteFileBytes(dir_.File("USERFILE.DAT"), dat_));
    ASSERT_TRUE(WriteFileBytes(dir_.File("USERFILE.IDX"), idx_));
    ASSERT_TRUE(db_.dat.Open(dir_.File("USERFILE.DAT"), true).ok());
    ASSERT_TRUE(db_.idx.Open(dir_.File("USERFILE.IDX"), true).ok());
  }
  // The put-back test arms a fault and leaves the clearing to this.
  void TearDown() override { fault::Clear(); }
  std::vector<uint8_t> Dat() const { return ReadFileBytes(dir_.File("USERFILE.DAT")); }
  std::vector<uint8_t> Idx() const { return ReadFileBytes(dir_.File("USERFILE.IDX")); }

  TempDir dir_;
  UserDatabase db_;
  std::vector<uint8_t> dat_, idx_;
};

TEST_F(WriteRuns, EachRunIsOneWriteOfChangedBytesOnlyTheEntrysFirst) {
  Open(3);
  struct Write {
    bool index;
    int64_t offset;
    int64_t size;
  };
  std::vector<Write> writes;
  // The callback holds a reference to the local `writes`, so it must be cleared before the test
  // returns.
  fault::ObserveWrites([&](const std::string& path, int64_t offset, int64_t size) {
    writes.push_back({path.find("USERFILE.IDX") != std::string::npos, offset, size});
  });
  // The name in both files, and two members with unchanged bytes between them.
  const WriteStatus status = ChangeUser(db_, 2, [](UserRecord& user, IndexRecord& entry) {
    SetText(user.bytes, um::name, "Zq");
    SetText(entry.bytes, im::name, "Zq");
    // XOR makes both numbers differ whatever the generated user holds. 0x0101 flips a bit in each
    // of the two low bytes, which are neighbours and so form one run.
    SetInt(user.bytes, um::security, GetInt(user, um::security) ^ 0x0101);
    SetInt(user.bytes, um::calls, GetInt(user, um::calls) ^ 1);
  });
  fault::Clear();
  ASSERT_TRUE(status.ok());

  const std::vector<uint8_t> dat = Dat();
  const std::vector<uint8_t> idx = Idx();
  // The expected runs come from the file bytes before and after, independently of the writes
  // observed. User 2 is the second record, hence the start at one record size.
  const std::vector<ByteRun> entry_runs =
      Runs(std::span(idx_).subspan(kIndexRecordSize, kIndexRecordSize),
           std::span(idx).subspan(kIndexRecordSize, kIndexRecordSize));
  const std::vector<ByteRun> user_runs =
      Runs(std::span(dat_).subspan(kUserRecordSize, kUserRecordSize),
           std::span(dat).subspan(kUserRecordSize, kUserRecordSize));
  // This has to be fatal: with more writes than runs, the loop below would index past the end of
  // user_runs.
  ASSERT_EQ(writes.size(), entry_runs.size() + user_runs.size());
  // A lower bound, because a new name may agree with the old one at some bytes and so split into
  // several runs.
  EXPECT_GE(user_runs.size(), 3u) << "the name, security and calls, each apart";
  for (size_t i = 0; i < writes.size(); ++i) {
    const bool index = i < entry_runs.size();
    const ByteRun& run = index ? entry_runs[i] : user_runs[i - entry_runs.size()];
    // Run offsets count from the start of the record, while observed offsets count from the start
    // of the file.
    const int64_t base = index ? kIndexRecordSize : kUserRecordSize;
    EXPECT_EQ(writes[i].index, index) << i;
    EXPECT_EQ(writes[i].offset, base + run.offset) << i;
    EXPECT_EQ(writes[i].size, run.length) << i;
  }
}

TEST_F(WriteRuns, APutBackCutsAShortIndexBackInsteadOfWritingZeros) {
  Open(2);  // entry 3 lies past the end of the index
  // The entry is written first, so the index has already grown to three entries when the record's
  // write fails. Undoing that means shortening the file, since there were no old bytes for entry
  // 3.
  fault::Arm(FileOp::kWrite, "USERFILE.DAT");
  const WriteStatus status = ChangeUser(db_, 3, [](UserRecord& user, IndexRecord& entry) {
    SetText(user.bytes, um::name, "Zed");
    SetText(entry.bytes, im::name, "Zed");
  });
  EXPECT_EQ(status.fault, ChangeFault::kWriteFailed);
  EXPECT_TRUE(status.not_put_back.empty());
  EXPECT_TRUE(Idx() == idx_) << "the index is its earlier length again";
  EXPECT_TRUE(Dat() == dat_);
}

// A change of an entry the index holds only part of, or none of, leaves the index
// ending on a whole entry: its old bytes as they were, the rest as changed.
TEST_F(WriteRuns, AnEntryPastTheEndOfAShortIndexIsWrittenWhole) {
  struct Case {
    int entries, part, n;
  };
  // In turn: 4 bytes of entry 1 and nothing else, entry 1 with 30 bytes of entry 2, and entry 1
  // alone while entry 3 is changed, which leaves entry 2 missing as well.
  for (const Case c : {Case{0, 4, 1}, Case{1, 30, 2}, Case{1, 0, 3}}) {
    Open(c.entries, c.part);
    ASSERT_TRUE(ChangeUser(db_, c.n, [](UserRecord&, IndexRecord& entry) {
                  SetText(entry.bytes, im::handle, "Zed");
                }).ok());
    const std::vector<uint8_t> idx = Idx();
    // Fatal, because the comparison and the copy below read up to the end of entry n.
    ASSERT_EQ(idx.size(), static_cast<size_t>(c.n * kIndexRecordSize)) << c.n;
    EXPECT_TRUE(std::equal(idx_.begin(), idx_.end(), idx.begin())) << "old bytes kept, " << c.n;
    IndexRecord entry;
    std::copy_n(idx.begin() + (c.n - 1) * kIndexRecordSize, kIndexRecordSize, entry.bytes.begin());
    EXPECT_EQ(GetText(entry.bytes, im::handle).substr(0, 3), "Zed") << c.n;
    // Closed here because the next pass writes both files anew and opens them again through the
    // same db_.
    db_.dat.Close();
    db_.idx.Close();
  }
}

TEST_F(WriteRuns, AnEntryWrittenPastAShortIndexIsThisRunsOwnLengthForAppend) {
  Open(2);
  ASSERT_TRUE(ChangeUser(db_, 3, [](UserRecord& user, IndexRecord& entry) {
                SetText(user.bytes, um::name, "Zed");
                SetText(entry.bytes, im::name, "Zed");
              }).ok());
  // Makes sure the change did lengthen the index; otherwise the append below would not meet the
  // case under test.
  EXPECT_GT(Idx().size(), idx_.size());
  AppendTemplate tmpl = BuildAppendTemplate(20, 60);
  EXPECT_EQ(AppendUser(db_, 3, tmpl).outcome, AppendOutcome::kAppended);
  EXPECT_FALSE(db_.change_failed);
}

}  // namespace

TEST_F(WriteRuns, ARangeReportsEachRecordItWroteWithBothCopies) {
  Open(3);
  std::vector<int> reported;
  RangeReports reports;
  reports.changed = [&](int n, const UserRecord& was, const UserRecord& now) {
    reported.push_back(n);
    EXPECT_EQ(GetInt(now, um::calls), GetInt(was, um::calls) + 1) << n;
  };
  const RangeResult result = ChangeUserRange(
      db_, 1, 3,
      [](int n, UserRecord& user, IndexRecord&, RangePass) {
        // The edit depends only on the number and the record it is given, so its result is the
        // same in whichever pass it is called. Leaving record 2 alone makes `written` 2 for a
        // range of three.
        if (n != 2) SetInt(user.bytes, um::calls, GetInt(user, um::calls) + 1);
      },
      reports);
  EXPECT_TRUE(result.status.ok());
  EXPECT_EQ(result.written, 2);
  EXPECT_EQ(reported, (std::vector<int>{1, 3})) << "record 2 was left as it was";
}
