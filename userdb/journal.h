#pragma once
// DRAV2.JNL beside USERFILE.DAT: what each change is about to write, synced before
// any byte of it lands in place, so that after a crash every change can be made
// wholly old or wholly new (userdb/recovery.h), and the last run can be undone.
// A header names both files' device and inode; then append-only records, each
// ended by its crc32. Reading stops at the first record that is torn or fails it.

#include <cerrno>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/files.h"

inline constexpr std::string_view kJournalName = "DRAV2.JNL";
// Past this the oldest runs are dropped when a run ends (the newest one is kept).
inline constexpr int64_t kJournalBound = 32 * 1024 * 1024;

enum class JournalFileId : uint8_t { kIndex = 0, kUser = 1 };

// One whole field as a change finds it and leaves it.
struct JournalField {
  JournalFileId file = JournalFileId::kUser;
  int64_t offset = 0;
  std::vector<uint8_t> was;
  std::vector<uint8_t> now;  // as long as was
  bool operator==(const JournalField&) const = default;
};

// Fields laid out as a change or group record holds them (file, offset, width, old
// bytes, new bytes), one after another in one pool of bytes: a group of a whole file
// is some ten thousand fields or more, made here without an allocation each and
// written as they lie.
class JournalFieldList {
 public:
  // One whole field, as a change finds it and leaves it. REQUIRES: equal widths.
  void Add(JournalFileId file, int64_t offset, std::span<const uint8_t> was,
           std::span<const uint8_t> now);
  void Clear() {
    size_ = 0;
    count_ = 0;
  }
  bool Empty() const { return count_ == 0; }
  size_t Count() const { return count_; }
  // The fields' size in the journal; also where the next field will begin.
  size_t Size() const { return size_; }
  std::span<const uint8_t> Bytes() const { return {pool_.get(), size_}; }

  static constexpr size_t kHead = 1 + 8 + 4;  // file, offset, width: a field's head

  // The field that begins at byte `at` of the pool.
  struct View {
    JournalFileId file;
    int64_t offset;
    std::span<const uint8_t> was;
    std::span<const uint8_t> now;
    size_t next;  // where the field after it begins
  };
  View At(size_t at) const { return FieldAt(Bytes(), at); }
  // The same in any bytes laid out so, as a record read back holds its fields.
  // REQUIRES: a field begins at `at`, whole (DecodeJournalRecord checks a record's).
  static View FieldAt(std::span<const uint8_t> pool, size_t at) {
    const uint8_t* head = pool.data() + at;
    const auto width = static_cast<size_t>(Little(head + 9, 4));
    const std::span<const uint8_t> runs(head + kHead, 2 * width);
    return {static_cast<JournalFileId>(head[0]), static_cast<int64_t>(Little(head + 1, 8)),
            runs.first(width), runs.subspan(width), at + kHead + 2 * width};
  }

 private:
  static uint64_t Little(const uint8_t* at, int n) {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) v |= static_cast<uint64_t>(at[i]) << (8 * i);
    return v;
  }

  // Room that is only ever written before it is read: never cleared first.
  std::unique_ptr<uint8_t[]> pool_;
  size_t room_ = 0;
  size_t size_ = 0;
  size_t count_ = 0;
};

enum class JournalType : uint8_t {
  kBegin = 1,  // a run's first record: when, what kind, its command line
  kChange,     // a single change, its commit point: finished on recovery
  kGroup,      // part of a run that counts as a whole (ALL, an undo): undone on recovery
  kDone,       // ref: the change's seq, or 0 for the whole run
  kUndone,     // ref: a change whose failed write was put back
  kEnded,      // the run stopped early and what it wrote stays; count: records written
  kRecovered,  // recovery's mark on another run: ref as kDone; count: 1 finished, else
               // the records put back (counts_records; older journals: 2 undone)
};

enum class RunKind : uint8_t { kBatch = 1, kAll, kInteractive, kUndo };

struct JournalRecord {
  JournalType type = JournalType::kBegin;
  uint64_t run = 0;
  uint32_t seq = 0;
  // kBegin
  int64_t time = 0;
  RunKind kind = RunKind::kBatch;
  uint64_t target = 0;  // kUndo: the run it undoes
  std::string text;     // the command line as logged; empty for an interactive run
  // kChange, kGroup
  int64_t dat_length = 0;  // both files' lengths before the change
  int64_t idx_length = 0;
  // An append: each field that begins at or past its file's length above lengthens it.
  bool append = false;
  // An undo's taking back of an append: each field is the tail cut off its file at the
  // field's offset (now: zeros); the length above is the file's before the cut.
  bool cut = false;
  std::vector<JournalField> fields;
  // Where given, the record's fields are these instead (a group planned in one pool);
  // a record read back always has them in `fields`.
  const JournalFieldList* listed = nullptr;
  // kDone, kUndone, kEnded, kRecovered
  uint32_t ref = 0;
  int32_t count = 0;
  // kRecovered of a whole run: count is the records recovery put back. Journals
  // made before it was kept hold 2 there, unflagged; older readers skip the flag.
  bool counts_records = false;
};

struct FileIdentity {
  uint64_t dev = 0;
  uint64_t ino = 0;
  bool operator==(const FileIdentity&) const = default;
};
struct JournalHeader {
  FileIdentity dat;
  FileIdentity idx;
};

std::vector<uint8_t> EncodeJournalHeader(const JournalHeader& header);
bool DecodeJournalHeader(std::span<const uint8_t> bytes, JournalHeader* out);
inline constexpr int kJournalHeaderSize = 48;
std::vector<uint8_t> EncodeJournalRecord(const JournalRecord& record);
// The same, appended to out.
void AppendJournalRecord(const JournalRecord& record, std::vector<uint8_t>* out);
// The record's size when bytes begin with a whole record whose checksum holds, else 0.
size_t DecodeJournalRecord(std::span<const uint8_t> bytes, JournalRecord* out);
// The same, but a change's or group's fields are left in the bytes, laid out as a
// JournalFieldList lays them out (walk them with JournalFieldList::FieldAt).
size_t DecodeJournalRecord(std::span<const uint8_t> bytes, JournalRecord* out,
                           std::span<const uint8_t>* fields);

// A record as a pass over the whole journal reads it: every start that may write reads
// the runs, and a whole file's group is some ten thousand fields, so they are left in
// the bytes read.
struct JournalRead {
  const JournalRecord& record;      // without its fields
  std::span<const uint8_t> fields;  // as DecodeJournalRecord leaves them
  std::span<const uint8_t> bytes;   // the whole record
  int64_t offset;                   // where it lies
};

// Knobs through which the crash-state tests show what the journal's syncs are for.
namespace journal_testing {
inline bool skip_commit_sync = false;  // the sync after a change's record is left out
inline bool off = false;               // no journal at all: the program as it was before it
}  // namespace journal_testing

class Journal {
 public:
  // Opens the journal at path, or creates it when there is none: exclusively, the
  // header synced, then its directory. A FIFO, a directory or a link loop there fails.
  // It holds every password a change found or left: made, it has the permission bits
  // given (the user file's), so that nobody reads it who may not read the user file;
  // one already there loses each bit beyond them (it never gains one).
  IoResult OpenOrCreate(const std::string& path, const JournalHeader& header,
                        std::optional<mode_t> mode = std::nullopt);
  // For the read-only modes; never creates.
  IoResult OpenReadOnly(const std::string& path);
  bool IsOpen() const { return file_.IsOpen(); }
  const std::string& Path() const { return path_; }
  const JournalHeader& Header() const { return header_; }
  void Close();

  // Waits for the lock. After it: the journal is re-opened when its name now names
  // another file (a compaction, a set-aside) or none (then made with the header
  // OpenOrCreate was given), and a torn tail a killed run left is cut off.
  // EINTR when an ending signal the caller holds came during the wait.
  IoResult Lock();
  void Unlock();
  bool Locked() const { return locked_; }
  // The read-only modes: a shared lock if no change is being made right now.
  bool TryLockShared() { return file_.TryLockShared(); }

  // This process's run; its id is taken at its first record.
  void StartRun(RunKind kind, uint64_t target, std::string text);
  uint64_t RunId() const { return run_id_; }
  bool RunStarted() const { return begun_; }
  // Appends the run's begin record the first time, then unit (its run and seq set
  // here), and syncs: the commit point. REQUIRES: Locked().
  IoResult Commit(JournalRecord& unit);
  // Cuts the journal back to where the last record Commit wrote began, while that
  // record still ends it, and syncs: a change put back after its write failed, whose
  // undone mark cannot be written, is so never finished by a recovery. REQUIRES: Locked().
  IoResult Withdraw(const JournalRecord& unit);
  // Appends a mark of this run (ref, count) and syncs. REQUIRES: Locked().
  IoResult Mark(JournalType type, uint32_t ref, int32_t count = 0);
  // Appends records of any run (recovery's marks) and syncs.
  IoResult AppendAll(const std::vector<JournalRecord>& records);

  // Every whole record from the start, with where it lies; stops at the first torn
  // one. Returns the end of the last whole record, or -1 when a read failed: what
  // lies past it is not known to be torn.
  int64_t ForEach(const std::function<void(const JournalRecord&, int64_t offset)>& visit);
  // The same, each record's fields left in the bytes read.
  int64_t ForEachRead(const std::function<void(const JournalRead&)>& visit);
  bool ReadRecord(int64_t offset, JournalRecord* out, size_t* size = nullptr);

  // Drops the oldest runs while the journal is past bound, keeping the newest; the
  // rest is written anew and renamed over the journal, the directory synced.
  // REQUIRES: Locked().
  IoResult Compact(int64_t bound = kJournalBound);

 private:
  // A new journal given its name only once its header is written and synced; EEXIST
  // when another run named one first, ENOTSUP where the file system makes no file
  // without a name.
  IoResult CreateUnnamed(const std::string& path, const std::vector<uint8_t>& header);
  // Where no file can be made without a name: made under a temporary one, its header
  // synced, then linked as path without replacing anything (EEXIST when another run
  // named one first), the temporary name removed and the directory synced.
  IoResult CreateNamed(const std::string& path, const std::vector<uint8_t>& header);
  IoResult Append(const std::vector<uint8_t>& bytes);
  // Append, then sync. Records whose sync failed are cut off again: the change they
  // commit is told as not made, and a mark's failure is told too (the next start undoes
  // the run), so the journal must not make them true after all.
  IoResult AppendSynced(const std::vector<uint8_t>& bytes);
  // Reads the records after scanned_to_: the highest run id, the end. EIO when a
  // read failed, scanned_to_ left where the failure was.
  IoResult ScanNew();
  enum class Found { kWhole, kTorn, kReadFailed };
  Found Read(int64_t offset, JournalRecord* out, size_t* size);
  // The whole records from `from` on, read a piece of at least a megabyte at a time;
  // stops at the first torn one. The end of the last whole record, or -1 when a read
  // failed (*failed_at: where).
  int64_t Scan(int64_t from, const std::function<void(const JournalRead&)>& visit,
               int64_t* failed_at = nullptr);

  RecordFile file_;
  std::string path_;
  JournalHeader header_;
  JournalHeader made_header_;   // what a journal made here holds: this run's files'
  std::optional<mode_t> mode_;  // what a journal made here is given
  bool locked_ = false;
  int64_t scanned_to_ = 0;
  uint64_t max_run_ = 0;
  uint64_t run_id_ = 0;
  bool begun_ = false;
  bool begin_kept_ = false;  // the journal still holds this run's begin record
  uint32_t next_seq_ = 1;
  // Where the last record Commit wrote lies, and its seq.
  int64_t committed_at_ = -1;
  int64_t committed_end_ = -1;
  uint32_t committed_seq_ = 0;
  JournalRecord begin_;
};

// Holds the journal's lock for a scope, when there is a journal.
class JournalLock {
 public:
  explicit JournalLock(Journal* journal) : journal_(journal) {
    if (journal_ && !journal_->Locked()) {
      const IoResult locked = journal_->Lock();
      ok_ = locked.ok();
      interrupted_ = locked.err == EINTR;
      mine_ = ok_;
    }
  }
  ~JournalLock() {
    if (mine_) journal_->Unlock();
  }
  JournalLock(const JournalLock&) = delete;
  JournalLock& operator=(const JournalLock&) = delete;
  bool ok() const { return ok_; }
  // The wait was ended by an ending signal, which is still pending: nothing is written.
  bool interrupted() const { return interrupted_; }

 private:
  Journal* journal_;
  bool ok_ = true;
  bool interrupted_ = false;
  bool mine_ = false;
};
