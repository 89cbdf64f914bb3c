// The journal file: its records read back as written, reading stops at the first
// torn or damaged record, it is made exclusively and synced with its directory,
// and a change journals each field it changes whole.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "base/files.h"
#include "tests/support/temp_dir.h"
#include "tests/userdb_files_fixture.h"
#include "tools/bbsgen/bbsgen.h"
#include "userdb/change_write.h"
#include "userdb/delete.h"
#include "userdb/journal.h"
#include "userdb/journal_fields.h"
#include "userdb/journal_runs.h"

namespace {

JournalRecord Change(int n) {
  JournalRecord rec;
  rec.type = JournalType::kChange;
  rec.dat_length = 1048 * 10;
  rec.idx_length = 82 * 10;
  rec.fields.push_back({JournalFileId::kUser, UserOffset(n) + um::name.offset,
                        std::vector<uint8_t>(40, 'a'), std::vector<uint8_t>(40, 'b')});
  rec.fields.push_back({JournalFileId::kIndex, IndexOffset(n), std::vector<uint8_t>(40, 'a'),
                        std::vector<uint8_t>(40, 'b')});
  return rec;
}

std::vector<JournalRecord> ReadBack(Journal& journal) {
  std::vector<JournalRecord> out;
  journal.ForEach([&](const JournalRecord& rec, int64_t) { out.push_back(rec); });
  return out;
}

class JournalFile : public ::testing::Test {
 protected:
  void TearDown() override { fault::Clear(); }
  std::string Path() const { return dir.File("DRAV2.JNL"); }
  // An editor's run with one change, left open, then 40 batch runs of another
  // process after it; that process still holds the lock.
  void EditorChangeThenFortyBatchRuns(Journal& editor, Journal& cron) {
    ASSERT_TRUE(editor.OpenOrCreate(Path(), header).ok());
    ASSERT_TRUE(editor.Lock().ok());
    editor.StartRun(RunKind::kInteractive, 0, "");
    JournalRecord first = Change(1);
    ASSERT_TRUE(editor.Commit(first).ok());
    editor.Unlock();
    ASSERT_TRUE(cron.OpenOrCreate(Path(), header).ok());
    ASSERT_TRUE(cron.Lock().ok());
    for (int run = 0; run < 40; ++run) {
      cron.StartRun(RunKind::kBatch, 0, "run " + std::to_string(run));
      JournalRecord change = Change(run + 2);
      ASSERT_TRUE(cron.Commit(change).ok());
    }
  }
  TempDir dir;
  const JournalHeader header{{1, 2}, {3, 4}};
};

// Made without a name and named (never over another) only once its header is synced:
// a kill, or another first run, never finds a journal that lacks its header.
TEST_F(JournalFile, IsNamedOnlyWithItsHeaderSyncedThenItsDirectorySynced) {
  std::vector<fault::FileEvent::Kind> kinds;
  fault::RecordEvents([&](const fault::FileEvent& e) { kinds.push_back(e.kind); });
  Journal journal;
  ASSERT_TRUE(journal.OpenOrCreate(Path(), header).ok());
  EXPECT_EQ(kinds, (std::vector<fault::FileEvent::Kind>{
                       fault::FileEvent::kWrite, fault::FileEvent::kSync, fault::FileEvent::kLink,
                       fault::FileEvent::kDirSync}));
  journal.Close();
  // Opened again, it is the same file with its header.
  kinds.clear();
  Journal again;
  ASSERT_TRUE(again.OpenOrCreate(Path(), JournalHeader{}).ok());
  EXPECT_TRUE(kinds.empty());
  EXPECT_EQ(again.Header().dat, header.dat);
  EXPECT_EQ(again.Header().idx, header.idx);
}

TEST_F(JournalFile, ACreationThatFailsLeavesNothing) {
  for (FileOp op : {FileOp::kWrite, FileOp::kSync}) {
    fault::Arm(op, "DRAV2.JNL");
    Journal journal;
    EXPECT_FALSE(journal.OpenOrCreate(Path(), header).ok());
    EXPECT_FALSE(std::filesystem::exists(Path()));
    fault::Clear();
  }
}

TEST_F(JournalFile, RecordsReadBackAsWrittenInTheirRuns) {
  Journal journal;
  ASSERT_TRUE(journal.OpenOrCreate(Path(), header).ok());
  ASSERT_TRUE(journal.Lock().ok());
  journal.StartRun(RunKind::kBatch, 0, "5 1 EQU X");
  JournalRecord change = Change(5);
  ASSERT_TRUE(journal.Commit(change).ok());
  ASSERT_TRUE(journal.Mark(JournalType::kDone, change.seq).ok());
  journal.StartRun(RunKind::kAll, 0, "ALL 24 PLUS 1");
  JournalRecord second = Change(6);
  ASSERT_TRUE(journal.Commit(second).ok());

  const std::vector<JournalRecord> got = ReadBack(journal);
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[0].type, JournalType::kBegin);
  EXPECT_EQ(got[0].text, "5 1 EQU X");
  EXPECT_EQ(got[1].fields, change.fields);
  EXPECT_EQ(got[1].dat_length, 1048 * 10);
  EXPECT_EQ(got[2].type, JournalType::kDone);
  EXPECT_EQ(got[2].ref, change.seq);
  EXPECT_EQ(got[3].kind, RunKind::kAll);
  EXPECT_GT(got[3].run, got[0].run) << "each run its own id";
  EXPECT_EQ(got[4].run, got[3].run);
}

// The records' bytes as recovery and every older reader expect them: little-endian
// length, type, flags, two spare bytes, run, seq, the body, and the crc32 of all before it.
TEST(JournalRecordBytes, EachKindIsLaidOutAsReadersExpect) {
  auto le = [](std::vector<uint8_t>* out, uint64_t v, int n) {
    for (int i = 0; i < n; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  auto finish = [&](std::vector<uint8_t> body) {
    const auto size = static_cast<uint32_t>(body.size() + 4);
    for (int i = 0; i < 4; ++i)
      body[static_cast<size_t>(i)] = static_cast<uint8_t>(size >> (8 * i));
    le(&body, crc32(crc32(0L, Z_NULL, 0), body.data(), static_cast<uInt>(body.size())), 4);
    return body;
  };
  auto head = [&](JournalType type, uint8_t flags, uint64_t run, uint32_t seq) {
    std::vector<uint8_t> out(4, 0);
    out.push_back(static_cast<uint8_t>(type));
    out.push_back(flags);
    out.push_back(0);
    out.push_back(0);
    le(&out, run, 8);
    le(&out, seq, 4);
    return out;
  };

  JournalRecord group;
  group.type = JournalType::kGroup;
  group.run = 0x0102030405060708;
  group.seq = 9;
  group.dat_length = 1048 * 3;
  group.idx_length = 82 * 2;
  group.append = true;
  group.fields = {{JournalFileId::kUser, 1048 + 400, {1, 2, 3, 4}, {5, 6, 7, 8}},
                  {JournalFileId::kIndex, 82, {9}, {10}},
                  {JournalFileId::kUser, 2096, {}, {}}};
  std::vector<uint8_t> want = head(JournalType::kGroup, 1, group.run, 9);
  le(&want, 1048 * 3, 8);
  le(&want, 82 * 2, 8);
  le(&want, 3, 4);
  for (const JournalField& f : group.fields) {
    want.push_back(static_cast<uint8_t>(f.file));
    le(&want, static_cast<uint64_t>(f.offset), 8);
    le(&want, f.was.size(), 4);
    want.insert(want.end(), f.was.begin(), f.was.end());
    want.insert(want.end(), f.now.begin(), f.now.end());
  }
  EXPECT_EQ(EncodeJournalRecord(group), finish(want));
  // A group planned in one pool of fields is laid out the same, and reads back as fields.
  JournalFieldList listed;
  for (const JournalField& f : group.fields) listed.Add(f.file, f.offset, f.was, f.now);
  JournalRecord pooled = group;
  pooled.fields.clear();
  pooled.listed = &listed;
  EXPECT_EQ(EncodeJournalRecord(pooled), finish(want));
  size_t at = 0;
  for (const JournalField& f : group.fields) {
    const JournalFieldList::View v = listed.At(at);
    const JournalField back{
        v.file, v.offset, {v.was.begin(), v.was.end()}, {v.now.begin(), v.now.end()}};
    EXPECT_EQ(back, f);
    at = v.next;
  }
  EXPECT_EQ(at, listed.Size());

  JournalRecord begin;
  begin.type = JournalType::kBegin;
  begin.run = 3;
  begin.time = 1700000000;
  begin.kind = RunKind::kUndo;
  begin.target = 2;
  begin.text = "--undo";
  want = head(JournalType::kBegin, 0, 3, 0);
  le(&want, 1700000000, 8);
  want.push_back(static_cast<uint8_t>(RunKind::kUndo));
  le(&want, 2, 8);
  le(&want, 6, 4);
  want.insert(want.end(), begin.text.begin(), begin.text.end());
  EXPECT_EQ(EncodeJournalRecord(begin), finish(want));

  JournalRecord done;
  done.type = JournalType::kEnded;
  done.run = 3;
  done.seq = 4;
  done.cut = true;
  done.ref = 0;
  done.count = 32767;
  want = head(JournalType::kEnded, 2, 3, 4);
  le(&want, 0, 4);
  le(&want, 32767, 4);
  EXPECT_EQ(EncodeJournalRecord(done), finish(want));

  // Recovery's mark on a run it undid flags its count as the records it put back.
  JournalRecord recovered;
  recovered.type = JournalType::kRecovered;
  recovered.run = 3;
  recovered.count = 1716;
  recovered.counts_records = true;
  want = head(JournalType::kRecovered, 4, 3, 0);
  le(&want, 0, 4);
  le(&want, 1716, 4);
  EXPECT_EQ(EncodeJournalRecord(recovered), finish(want));
  JournalRecord decoded;
  const std::vector<uint8_t> recovered_bytes = finish(want);
  ASSERT_EQ(DecodeJournalRecord(recovered_bytes, &decoded), recovered_bytes.size());
  EXPECT_TRUE(decoded.counts_records);
  EXPECT_EQ(decoded.count, 1716);

  // Records appended one after another are each their own encoding.
  std::vector<uint8_t> both;
  AppendJournalRecord(begin, &both);
  AppendJournalRecord(group, &both);
  std::vector<uint8_t> joined = EncodeJournalRecord(begin);
  const std::vector<uint8_t> second = EncodeJournalRecord(group);
  joined.insert(joined.end(), second.begin(), second.end());
  EXPECT_EQ(both, joined);
  JournalRecord back;
  EXPECT_EQ(DecodeJournalRecord(
                std::span<const uint8_t>(both).subspan(EncodeJournalRecord(begin).size()), &back),
            second.size());
  EXPECT_EQ(back.fields, group.fields);
}

// What a run changed, as --history counts it: a run of groups cut short by a crash is
// known only by its plan until recovery's mark says what was put back; a mark from
// before the count was kept (2, unflagged) leaves it so.
TEST_F(JournalFile, ARunUndoneAfterACrashCountsTheRecordsRecoveryPutBack) {
  const struct {
    const char* what;
    bool marked;
    bool counted;
    int records;
    bool at_most;
  } cases[] = {
      {"not yet recovered", false, false, 3, true},
      {"put back, counted", true, true, 1, false},
      {"put back by an older drav2", true, false, 3, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::remove(Path().c_str());
    Journal journal;
    ASSERT_TRUE(journal.OpenOrCreate(Path(), header).ok());
    ASSERT_TRUE(journal.Lock().ok());
    journal.StartRun(RunKind::kAll, 0, "ALL 24 PLUS 1");
    JournalRecord group;
    group.type = JournalType::kGroup;
    for (int n : {2, 5, 7}) group.fields.push_back(Change(n).fields.front());
    ASSERT_TRUE(journal.Commit(group).ok());
    if (c.marked) {
      JournalRecord mark;
      mark.type = JournalType::kRecovered;
      mark.run = journal.RunId();
      mark.count = c.counted ? 1 : 2;
      mark.counts_records = c.counted;
      ASSERT_TRUE(journal.AppendAll({mark}).ok());
    }
    const std::vector<JournalRun> runs = ReadRuns(journal);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].put_back, c.marked);
    EXPECT_EQ(runs[0].records, c.records);
    EXPECT_EQ(runs[0].records_at_most, c.at_most);
  }
}

// Every cut inside the last record, and a changed byte anywhere in it, ends the
// reading before it; a later lock cuts such a tail off, so records after it count.
TEST_F(JournalFile, ReadingStopsAtTheFirstTornOrDamagedRecord) {
  Journal journal;
  ASSERT_TRUE(journal.OpenOrCreate(Path(), header).ok());
  ASSERT_TRUE(journal.Lock().ok());
  journal.StartRun(RunKind::kBatch, 0, "");
  JournalRecord first = Change(1);
  ASSERT_TRUE(journal.Commit(first).ok());
  const int64_t whole = std::filesystem::file_size(Path());
  JournalRecord last = Change(2);
  ASSERT_TRUE(journal.Commit(last).ok());
  journal.Close();
  const std::vector<uint8_t> bytes = ReadFileBytes(Path());
  const size_t size = bytes.size() - static_cast<size_t>(whole);

  for (size_t cut = 0; cut < size; cut += 7) {
    WriteFileBytes(Path(), {bytes.begin(), bytes.begin() + whole + static_cast<int64_t>(cut)});
    Journal torn;
    ASSERT_TRUE(torn.OpenOrCreate(Path(), header).ok());
    EXPECT_EQ(ReadBack(torn).size(), 2u) << "cut " << cut;
  }
  for (size_t at = 0; at < size; at += 11) {
    std::vector<uint8_t> damaged = bytes;
    damaged[static_cast<size_t>(whole) + at] ^= 0x20;
    WriteFileBytes(Path(), damaged);
    Journal bad;
    ASSERT_TRUE(bad.OpenOrCreate(Path(), header).ok());
    EXPECT_EQ(ReadBack(bad).size(), 2u) << "byte " << at;
  }

  WriteFileBytes(Path(), {bytes.begin(), bytes.end() - 3});
  Journal again;
  ASSERT_TRUE(again.OpenOrCreate(Path(), header).ok());
  ASSERT_TRUE(again.Lock().ok());
  EXPECT_EQ(static_cast<int64_t>(std::filesystem::file_size(Path())), whole);
  again.StartRun(RunKind::kBatch, 0, "");
  JournalRecord next = Change(3);
  ASSERT_TRUE(again.Commit(next).ok());
  EXPECT_EQ(ReadBack(again).size(), 4u);
}

// A read that fails is not a torn record: nothing past it is cut off, a scan says it
// failed, and the lock is let go, so no other run waits behind a change never made.
// Every start that may write reads the whole journal, which holds up to its bound of
// earlier runs: it is read a piece at a time, not a record at a time.
TEST_F(JournalFile, AJournalOfManyRecordsIsReadInFewReads) {
  Journal journal;
  ASSERT_TRUE(journal.OpenOrCreate(Path(), header).ok());
  ASSERT_TRUE(journal.Lock().ok());
  journal.StartRun(RunKind::kBatch, 0, "");
  for (int n = 1; n <= 500; ++n) {
    JournalRecord change = Change(n % 30 + 1);
    ASSERT_TRUE(journal.Commit(change).ok());
    ASSERT_TRUE(journal.Mark(JournalType::kDone, change.seq).ok());
  }
  journal.Close();
  Journal again;
  ASSERT_TRUE(again.OpenOrCreate(Path(), header).ok());
  int reads = 0;
  fault::Observe([&](FileOp op, const std::string&) { reads += op == FileOp::kRead ? 1 : 0; });
  ASSERT_TRUE(again.Lock().ok());
  const std::vector<JournalRun> runs = ReadRuns(again);
  fault::Clear();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].units.size(), 500u);
  EXPECT_EQ(runs[0].records, 30);
  EXPECT_LE(reads, 2) << "the lock's scan and the runs' reading, a piece each";
}

TEST_F(JournalFile, AFailedReadCutsNothingAndLetsTheLockGo) {
  Journal journal;
  ASSERT_TRUE(journal.OpenOrCreate(Path(), header).ok());
  ASSERT_TRUE(journal.Lock().ok());
  journal.StartRun(RunKind::kBatch, 0, "");
  // Records past the first piece the reading takes at a time, a megabyte.
  for (int n : {1, 2, 3}) {
    JournalRecord change = Change(n);
    change.fields.front().was.assign(300 * 1000, 'a');
    change.fields.front().now.assign(300 * 1000, 'b');
    ASSERT_TRUE(journal.Commit(change).ok());
  }
  journal.Close();
  const std::vector<uint8_t> bytes = ReadFileBytes(Path());
  int reads = 0;
  {
    Journal counted;
    ASSERT_TRUE(counted.OpenOrCreate(Path(), header).ok());
    fault::Observe([&](FileOp op, const std::string&) { reads += op == FileOp::kRead ? 1 : 0; });
    ASSERT_TRUE(counted.Lock().ok());
    fault::Clear();
  }
  ASSERT_GE(reads, 2);
  for (int skip = 1; skip <= reads; ++skip) {
    SCOPED_TRACE(skip);
    Journal again;
    ASSERT_TRUE(again.OpenOrCreate(Path(), header).ok());
    fault::Arm(FileOp::kRead, "DRAV2.JNL", skip - 1);
    EXPECT_FALSE(again.Lock().ok());
    fault::Clear();
    EXPECT_FALSE(again.Locked());
    const int other = open(Path().c_str(), O_RDWR);
    ASSERT_GE(other, 0);
    EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), 0) << "the lock is still held";
    close(other);
    EXPECT_EQ(ReadFileBytes(Path()), bytes);
    fault::Arm(FileOp::kRead, "DRAV2.JNL", skip - 1);
    EXPECT_EQ(again.ForEach([](const JournalRecord&, int64_t) {}), -1);
    fault::Clear();
  }
}

TEST_F(JournalFile, WhatIsThereButIsNoJournalIsRefused) {
  WriteFileBytes(Path(), {'M', 'Z', 0, 0});
  Journal journal;
  EXPECT_EQ(journal.OpenOrCreate(Path(), header).err, EBADMSG);
  EXPECT_EQ(ReadFileBytes(Path()), (std::vector<uint8_t>{'M', 'Z', 0, 0}));
}

// Bits the umask would not leave alone, kept by the journal written anew: it holds
// passwords, read only by whoever may read the user file.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST_F(JournalFile, CompactionKeepsTheNewestRunsUnderTheBound) {
  Journal journal;
  ASSERT_TRUE(journal.OpenOrCreate(Path(), header, 0660).ok());
  EXPECT_EQ(ModeOf(Path()), 0660u);
  ASSERT_TRUE(journal.Lock().ok());
  for (int run = 0; run < 40; ++run) {
    journal.StartRun(RunKind::kBatch, 0, "run " + std::to_string(run));
    JournalRecord change = Change(run + 1);
    ASSERT_TRUE(journal.Commit(change).ok());
    ASSERT_TRUE(journal.Mark(JournalType::kDone, change.seq).ok());
  }
  const uint64_t newest = journal.RunId();
  // Written anew under a temporary name, synced, renamed over it, the directory synced.
  std::vector<fault::FileEvent> events;
  fault::RecordEvents([&](const fault::FileEvent& e) {
    if (e.kind != fault::FileEvent::kWrite) events.push_back(e);
  });
  ASSERT_TRUE(journal.Compact(2000).ok());
  fault::RecordEvents(nullptr);
  ASSERT_GE(events.size(), 4u);
  EXPECT_EQ(events[0].kind, fault::FileEvent::kCreate);
  EXPECT_EQ(events[0].path, Path() + ".new");
  EXPECT_EQ(events[1].kind, fault::FileEvent::kSync);
  EXPECT_EQ(events[1].path, Path() + ".new");
  EXPECT_EQ(events[2].kind, fault::FileEvent::kRename);
  EXPECT_EQ(events[2].path, Path());
  EXPECT_EQ(events[3].kind, fault::FileEvent::kDirSync);
  EXPECT_LE(std::filesystem::file_size(Path()), 2000u);
  const std::vector<JournalRecord> got = ReadBack(journal);
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back().run, newest);
  EXPECT_EQ(got.front().type, JournalType::kBegin) << "runs are dropped whole";
  EXPECT_FALSE(std::filesystem::exists(Path() + ".new"));
  EXPECT_EQ(ModeOf(Path()), 0660u);
  // The lock moved to the new file, which takes the next run.
  journal.StartRun(RunKind::kBatch, 0, "after");
  JournalRecord change = Change(1);
  ASSERT_TRUE(journal.Commit(change).ok());
  EXPECT_GT(change.run, newest);
}

// An editor left open is one run: another run's compaction meanwhile may drop it,
// but its own compaction keeps it, however old, so its next change has its begin.
TEST_F(JournalFile, CompactionKeepsTheRunThatMakesIt) {
  Journal editor;
  Journal cron;
  ASSERT_NO_FATAL_FAILURE(EditorChangeThenFortyBatchRuns(editor, cron));
  cron.Unlock();
  ASSERT_TRUE(editor.Lock().ok());
  ASSERT_TRUE(editor.Compact(2000).ok());
  const std::vector<JournalRecord> got = ReadBack(editor);
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.front().run, editor.RunId());
  EXPECT_EQ(got.front().type, JournalType::kBegin);
}

// Another run's compaction drops an editor's run while it is still open; its next
// change writes its begin again, so that run still has its date and its kind.
TEST_F(JournalFile, AnOpenRunWhoseBeginAnotherCompactionDroppedWritesItAgain) {
  Journal editor;
  Journal cron;
  ASSERT_NO_FATAL_FAILURE(EditorChangeThenFortyBatchRuns(editor, cron));
  ASSERT_TRUE(cron.Compact(2000).ok());
  cron.Unlock();
  ASSERT_TRUE(editor.Lock().ok());
  JournalRecord second = Change(50);
  ASSERT_TRUE(editor.Commit(second).ok());
  JournalRecord third = Change(51);
  ASSERT_TRUE(editor.Commit(third).ok());
  editor.Unlock();
  int begins = 0;
  for (const JournalRecord& rec : ReadBack(editor))
    begins += rec.type == JournalType::kBegin && rec.run == editor.RunId();
  EXPECT_EQ(begins, 1) << "written again once";
  const std::vector<JournalRun> runs = ReadRuns(editor);
  ASSERT_FALSE(runs.empty());
  const JournalRun& run = runs.front();  // the oldest run kept
  EXPECT_EQ(run.id, editor.RunId());
  EXPECT_EQ(run.begin.kind, RunKind::kInteractive);
  EXPECT_GT(run.begin.time, 0);
  EXPECT_EQ(run.units.size(), 2u);
}

using testdb::FilesFixture;
class JournalFields : public FilesFixture {};

// Recovery and undo compare whole fields: a change of one byte journals its member.
TEST_F(JournalFields, AChangeJournalsEachFieldItChangesWhole) {
  UserRecord was = MakeUser(3, 1);
  IndexRecord was_entry = IndexFor(was, 3, false);
  UserRecord now = was;
  IndexRecord entry = was_entry;
  ApplyDelete(now, entry);
  now.bytes[um::name.offset + 5] ^= 1;
  const RecordEdit edit{3, was.bytes, now.bytes, was_entry.bytes, entry.bytes, -1};
  std::vector<std::pair<JournalFileId, const Member*>> want;
  want.push_back({JournalFileId::kIndex, &im::handle});
  for (const Member* m : {&um::name, &um::flags, &um::accflags, &um::security, &um::timeperday})
    if (!std::equal(was.bytes.begin() + m->offset, was.bytes.begin() + m->offset + m->width,
                    now.bytes.begin() + m->offset))
      want.push_back({JournalFileId::kUser, m});
  const std::vector<JournalField> fields = FieldsOfEdit(edit);
  // Members that meet are one field: flags, accflags and security lie side by side.
  int64_t covered = 0;
  for (const JournalField& f : fields) {
    covered += static_cast<int64_t>(f.was.size());
    EXPECT_EQ(f.was.size(), f.now.size());
  }
  for (const auto& [file, m] : want) {
    const int64_t base = file == JournalFileId::kIndex ? IndexOffset(3) : UserOffset(3);
    bool inside = false;
    for (const JournalField& f : fields)
      inside |= f.file == file && f.offset <= base + m->offset &&
                base + m->offset + m->width <= f.offset + static_cast<int64_t>(f.was.size());
    EXPECT_TRUE(inside) << m->name;
  }
  EXPECT_EQ(fields.front().file, JournalFileId::kIndex) << "the entry first, as it is written";
  EXPECT_LE(covered, 40 + 40 + um::flags.width + um::accflags.width + um::security.width +
                         um::laston.width + um::timeperday.width);
  const RecordEdit same{3, was.bytes, was.bytes, was_entry.bytes, was_entry.bytes, -1};
  EXPECT_TRUE(FieldsOfEdit(same).empty());
}

TEST(JournalFieldNow, AFieldIsOursOnlyWhileEachByteIsOneOfOurs) {
  const JournalField field{JournalFileId::kUser, 0, {1, 2, 3, 4}, {1, 9, 9, 9}};
  const struct {
    std::vector<uint8_t> current;
    FieldNow want;
  } cases[] = {
      {{1, 2, 3, 4}, FieldNow::kWas},   {{1, 9, 9, 9}, FieldNow::kNow},
      {{1, 9, 3, 4}, FieldNow::kTorn},  {{1, 2, 9, 4}, FieldNow::kTorn},
      {{1, 2, 3, 5}, FieldNow::kOther}, {{7, 9, 9, 9}, FieldNow::kOther},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CompareField(c.current, field), c.want)
        << int(c.current[0]) << int(c.current[1]) << int(c.current[2]) << int(c.current[3]);
}

}  // namespace
