#include "userdb/journal.h"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <map>
#include <string>

#include "base/files.h"
#include "base/signals.h"

namespace {

constexpr char kMagic[8] = {'D', 'R', 'A', 'V', '2', 'J', 'N', 'L'};
constexpr uint32_t kVersion = 1;
// length, type, flags, two spare bytes, run, seq; the crc32 ends the record.
constexpr size_t kRecordHead = 4 + 1 + 1 + 2 + 8 + 4;
constexpr size_t kRecordMin = kRecordHead + 4;
// A group record holds at most about a megabyte of fields (userdb/change_range.cpp);
// anything longer is not one of ours.
constexpr size_t kRecordMax = 64 * 1024 * 1024;

uint32_t Crc(std::span<const uint8_t> bytes) {
  return static_cast<uint32_t>(
      crc32(crc32(0L, Z_NULL, 0), bytes.data(), static_cast<uInt>(bytes.size())));
}

class Writer {
 public:
  void U8(uint8_t v) { out.push_back(v); }
  void U32(uint32_t v) { Little(v, 4); }
  void U64(uint64_t v) { Little(v, 8); }
  void Bytes(std::span<const uint8_t> b) { out.insert(out.end(), b.begin(), b.end()); }
  std::vector<uint8_t> out;

 private:
  void Little(uint64_t v, int n) {
    for (int i = 0; i < n; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
};

class Reader {
 public:
  explicit Reader(std::span<const uint8_t> b) : bytes_(b) {}
  bool ok() const { return ok_; }
  size_t at() const { return at_; }
  uint8_t U8() { return static_cast<uint8_t>(Little(1)); }
  uint32_t U32() { return static_cast<uint32_t>(Little(4)); }
  uint64_t U64() { return Little(8); }
  bool Skip(size_t n) {
    if (!Need(n)) return false;
    at_ += n;
    return true;
  }
  std::vector<uint8_t> Bytes(size_t n) {
    if (!Need(n)) return {};
    std::vector<uint8_t> v(bytes_.begin() + static_cast<std::ptrdiff_t>(at_),
                           bytes_.begin() + static_cast<std::ptrdiff_t>(at_ + n));
    at_ += n;
    return v;
  }

 private:
  bool Need(size_t n) {
    if (!ok_ || bytes_.size() - at_ < n) ok_ = false;
    return ok_;
  }
  uint64_t Little(int n) {
    if (!Need(static_cast<size_t>(n))) return 0;
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) v |= static_cast<uint64_t>(bytes_[at_ + i]) << (8 * i);
    at_ += static_cast<size_t>(n);
    return v;
  }
  std::span<const uint8_t> bytes_;
  size_t at_ = 0;
  bool ok_ = true;
};

}  // namespace

std::vector<uint8_t> EncodeJournalHeader(const JournalHeader& header) {
  Writer w;
  w.Bytes(std::span(reinterpret_cast<const uint8_t*>(kMagic), sizeof kMagic));
  w.U32(kVersion);
  w.U64(header.dat.dev);
  w.U64(header.dat.ino);
  w.U64(header.idx.dev);
  w.U64(header.idx.ino);
  w.U32(Crc(w.out));
  return w.out;
}

bool DecodeJournalHeader(std::span<const uint8_t> bytes, JournalHeader* out) {
  if (bytes.size() < kJournalHeaderSize) return false;
  if (std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) return false;
  Reader r(bytes.subspan(sizeof kMagic));
  if (r.U32() != kVersion) return false;
  out->dat.dev = r.U64();
  out->dat.ino = r.U64();
  out->idx.dev = r.U64();
  out->idx.ino = r.U64();
  const uint32_t crc = r.U32();
  return r.ok() && crc == Crc(bytes.first(kJournalHeaderSize - 4));
}

namespace {

// The head of each field before its two runs of bytes.
constexpr size_t kFieldHead = JournalFieldList::kHead;

void PutLittle(uint8_t* at, uint64_t v, int n) {
  for (int i = 0; i < n; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

void JournalFieldList::Add(JournalFileId file, int64_t offset, std::span<const uint8_t> was,
                           std::span<const uint8_t> now) {
  const size_t need = size_ + kFieldHead + was.size() + now.size();
  if (need > room_) {
    // Doubled from 64 KiB: a whole file's group is moved a few times, not per field.
    const size_t room = std::max({need, 2 * room_, size_t{64 * 1024}});
    auto pool = std::make_unique_for_overwrite<uint8_t[]>(room);
    if (size_ > 0) std::memcpy(pool.get(), pool_.get(), size_);
    pool_ = std::move(pool);
    room_ = room;
  }
  uint8_t* at = pool_.get() + size_;
  at[0] = static_cast<uint8_t>(file);
  PutLittle(at + 1, static_cast<uint64_t>(offset), 8);
  PutLittle(at + 9, was.size(), 4);
  if (!was.empty()) std::memcpy(at + kFieldHead, was.data(), was.size());
  if (!now.empty()) std::memcpy(at + kFieldHead + was.size(), now.data(), now.size());
  size_ = need;
  ++count_;
}

namespace {

// The record's size in the journal, its crc32 included.
size_t EncodedSize(const JournalRecord& rec) {
  size_t size = kRecordHead + 4;
  switch (rec.type) {
    case JournalType::kBegin:
      return size + 8 + 1 + 8 + 4 + rec.text.size();
    case JournalType::kChange:
    case JournalType::kGroup:
      size += 8 + 8 + 4;
      if (rec.listed != nullptr) return size + rec.listed->Size();
      for (const JournalField& f : rec.fields) size += kFieldHead + f.was.size() + f.now.size();
      return size;
    default:
      return size + 4 + 4;
  }
}

// Stores into room made beforehand: a group of a whole file is some hundred thousand
// small pieces, each a byte or a few, too many for a vector grown a byte at a time.
class Filler {
 public:
  explicit Filler(uint8_t* at) : at_(at) {}
  void U8(uint8_t v) { *at_++ = v; }
  void U32(uint32_t v) { Little(v, 4); }
  void U64(uint64_t v) { Little(v, 8); }
  void Bytes(std::span<const uint8_t> b) {
    if (!b.empty()) std::memcpy(at_, b.data(), b.size());
    at_ += b.size();
  }
  uint8_t* at() const { return at_; }

 private:
  void Little(uint64_t v, int n) {
    for (int i = 0; i < n; ++i) *at_++ = static_cast<uint8_t>(v >> (8 * i));
  }
  uint8_t* at_;
};

}  // namespace

void AppendJournalRecord(const JournalRecord& rec, std::vector<uint8_t>* out) {
  const size_t size = EncodedSize(rec);
  const size_t start = out->size();
  out->resize(start + size);
  uint8_t* const begin = out->data() + start;
  Filler w(begin);
  w.U32(static_cast<uint32_t>(size));
  w.U8(static_cast<uint8_t>(rec.type));
  w.U8(static_cast<uint8_t>((rec.append ? 1 : 0) | (rec.cut ? 2 : 0) |
                            (rec.counts_records ? 4 : 0)));
  w.U8(0);
  w.U8(0);
  w.U64(rec.run);
  w.U32(rec.seq);
  switch (rec.type) {
    case JournalType::kBegin:
      w.U64(static_cast<uint64_t>(rec.time));
      w.U8(static_cast<uint8_t>(rec.kind));
      w.U64(rec.target);
      w.U32(static_cast<uint32_t>(rec.text.size()));
      w.Bytes(std::span(reinterpret_cast<const uint8_t*>(rec.text.data()), rec.text.size()));
      break;
    case JournalType::kChange:
    case JournalType::kGroup:
      w.U64(static_cast<uint64_t>(rec.dat_length));
      w.U64(static_cast<uint64_t>(rec.idx_length));
      if (rec.listed != nullptr) {
        w.U32(static_cast<uint32_t>(rec.listed->Count()));
        w.Bytes(rec.listed->Bytes());
        break;
      }
      w.U32(static_cast<uint32_t>(rec.fields.size()));
      for (const JournalField& f : rec.fields) {
        w.U8(static_cast<uint8_t>(f.file));
        w.U64(static_cast<uint64_t>(f.offset));
        w.U32(static_cast<uint32_t>(f.was.size()));
        w.Bytes(f.was);
        w.Bytes(f.now);
      }
      break;
    default:
      w.U32(rec.ref);
      w.U32(static_cast<uint32_t>(rec.count));
      break;
  }
  w.U32(Crc(std::span<const uint8_t>(begin, size - 4)));
}

std::vector<uint8_t> EncodeJournalRecord(const JournalRecord& rec) {
  std::vector<uint8_t> out;
  AppendJournalRecord(rec, &out);
  return out;
}

size_t DecodeJournalRecord(std::span<const uint8_t> bytes, JournalRecord* out,
                           std::span<const uint8_t>* fields) {
  *fields = {};
  if (bytes.size() < kRecordMin) return 0;
  Reader head(bytes);
  const size_t size = head.U32();
  if (size < kRecordMin || size > bytes.size() || size > kRecordMax) return 0;
  const std::span<const uint8_t> whole = bytes.first(size);
  Reader crc_at(whole.subspan(size - 4));
  if (crc_at.U32() != Crc(whole.first(size - 4))) return 0;

  const std::span<const uint8_t> body = whole.first(size - 4).subspan(4);
  Reader r(body);
  JournalRecord rec;
  rec.type = static_cast<JournalType>(r.U8());
  const uint8_t flags = r.U8();
  rec.append = (flags & 1) != 0;
  rec.cut = (flags & 2) != 0;
  rec.counts_records = (flags & 4) != 0;
  r.U8();
  r.U8();
  rec.run = r.U64();
  rec.seq = r.U32();
  std::span<const uint8_t> listed;
  switch (rec.type) {
    case JournalType::kBegin: {
      rec.time = static_cast<int64_t>(r.U64());
      rec.kind = static_cast<RunKind>(r.U8());
      rec.target = r.U64();
      const std::vector<uint8_t> text = r.Bytes(r.U32());
      rec.text.assign(text.begin(), text.end());
      break;
    }
    case JournalType::kChange:
    case JournalType::kGroup: {
      rec.dat_length = static_cast<int64_t>(r.U64());
      rec.idx_length = static_cast<int64_t>(r.U64());
      const uint32_t n = r.U32();
      // Each field's head checked and its bytes passed over, without a reader's
      // byte-by-byte steps: a whole file's group holds tens of thousands.
      const size_t from = r.at();
      size_t at = from;
      for (uint32_t i = 0; i < n; ++i) {
        if (body.size() - at < kFieldHead) return 0;
        const auto file = static_cast<JournalFileId>(body[at]);
        if (file != JournalFileId::kIndex && file != JournalFileId::kUser) return 0;
        const uint8_t* width_at = body.data() + at + 9;
        const size_t width =
            static_cast<size_t>(width_at[0]) | static_cast<size_t>(width_at[1]) << 8 |
            static_cast<size_t>(width_at[2]) << 16 | static_cast<size_t>(width_at[3]) << 24;
        at += kFieldHead;
        if ((body.size() - at) / 2 < width) return 0;
        at += 2 * width;
      }
      if (r.ok() && r.Skip(at - from)) listed = body.subspan(from, at - from);
      break;
    }
    case JournalType::kDone:
    case JournalType::kUndone:
    case JournalType::kEnded:
    case JournalType::kRecovered:
      rec.ref = r.U32();
      rec.count = static_cast<int32_t>(r.U32());
      break;
    default:
      return 0;
  }
  if (!r.ok() || r.at() != size - 8) return 0;
  *out = std::move(rec);
  *fields = listed;
  return size;
}

namespace {

// A record's fields as they lie in its bytes, made whole fields.
void AddListedFields(std::span<const uint8_t> listed, std::vector<JournalField>* out) {
  for (size_t at = 0; at < listed.size();) {
    const JournalFieldList::View f = JournalFieldList::FieldAt(listed, at);
    out->push_back({f.file, f.offset, {f.was.begin(), f.was.end()}, {f.now.begin(), f.now.end()}});
    at = f.next;
  }
}

}  // namespace

size_t DecodeJournalRecord(std::span<const uint8_t> bytes, JournalRecord* out) {
  std::span<const uint8_t> listed;
  const size_t size = DecodeJournalRecord(bytes, out, &listed);
  if (size > 0) AddListedFields(listed, &out->fields);
  return size;
}

IoResult Journal::CreateUnnamed(const std::string& path, const std::vector<uint8_t>& header) {
  if (IoResult made = file_.CreateUnnamed(path, mode_); !made.ok()) {
    // Only a file system that cannot make one is tried the other way; a failure is told.
    const bool unsupported = made.err == EOPNOTSUPP || made.err == EISDIR || made.err == EINVAL;
    return unsupported ? IoResult{ENOTSUP} : made;
  }
  IoResult made = file_.WriteAt(0, header);
  if (made.ok()) made = file_.Sync();
  if (made.ok()) {
    made = file_.LinkAs(path);
    // No /proc, or no hard links here: the other way.
    if (!made.ok() && made.err != EEXIST) made = IoResult{ENOTSUP};
  }
  if (made.ok()) {
    made = SyncDirectoryOf(path);
    if (!made.ok()) (void)RemoveFile(path);
  }
  if (!made.ok()) file_.Close();
  return made;
}

IoResult Journal::CreateNamed(const std::string& path, const std::vector<uint8_t>& header) {
  const std::string temporary = path + "." + std::to_string(getpid()) + ".tmp";
  (void)RemoveFile(temporary);  // a killed run's of this pid; Create refuses one left
  IoResult made = file_.Create(temporary, mode_);
  if (!made.ok()) return made;
  made = file_.WriteAt(0, header);
  if (made.ok()) made = file_.Sync();
  bool left = false;
  // Never replaces a journal another run named meanwhile (EEXIST then).
  if (made.ok()) made = MoveNoReplace(temporary, path, &left);
  if (!made.ok()) {
    file_.Close();
    (void)RemoveFile(temporary);
    return made;
  }
  if (left) (void)RemoveFile(temporary);  // only a second name of the journal
  made = SyncDirectoryOf(path);
  if (!made.ok()) {
    file_.Close();
    (void)RemoveFile(path);
    return made;
  }
  // The open file is the journal now, by its own name.
  file_.Close();
  return file_.Open(path, true);
}

IoResult Journal::OpenOrCreate(const std::string& path, const JournalHeader& header,
                               std::optional<mode_t> mode) {
  Close();
  path_ = path;
  mode_ = mode;
  made_header_ = header;
  // A name that another run sets aside between the look and the open is looked at
  // again: a journal is then made, or the one now there opened.
  IoResult opened{ENOENT};
  for (int look = 0; look < 3 && opened.err == ENOENT; ++look) {
    if (ProbeEntry(path) == EntryState::kMissing) {
      // Made without a name first, so that a kill, or a second run starting meanwhile,
      // never finds a journal without its header.
      const std::vector<uint8_t> bytes = EncodeJournalHeader(header);
      IoResult made = CreateUnnamed(path, bytes);
      if (made.err == ENOTSUP) made = CreateNamed(path, bytes);
      if (made.ok()) {
        header_ = header;
        scanned_to_ = kJournalHeaderSize;
        return {};
      }
      if (made.err != EEXIST) return made;
      // Another run made it meanwhile: open that one.
    }
    opened = file_.Open(path, true);
  }
  if (!opened.ok()) return opened;
  std::vector<uint8_t> head(kJournalHeaderSize);
  size_t got = 0;
  if (!file_.ReadAt(0, head, &got).ok()) return IoResult{EIO};
  if (got < static_cast<size_t>(kJournalHeaderSize) || !DecodeJournalHeader(head, &header_)) {
    file_.Close();
    return IoResult{EBADMSG};
  }
  // One made before journals took the user file's bits may be read by more people
  // than the user file: narrowed to its bits. Where we may not (not its owner), as it is.
  if (mode_) (void)file_.NarrowPermissions(*mode_);
  scanned_to_ = kJournalHeaderSize;
  return {};
}

IoResult Journal::OpenReadOnly(const std::string& path) {
  Close();
  path_ = path;
  if (IoResult opened = file_.Open(path, false); !opened.ok()) return opened;
  std::vector<uint8_t> head(kJournalHeaderSize);
  size_t got = 0;
  const bool read = file_.ReadAt(0, head, &got).ok();
  if (!read || got < static_cast<size_t>(kJournalHeaderSize) ||
      !DecodeJournalHeader(head, &header_)) {
    file_.Close();
    return IoResult{read ? EBADMSG : EIO};  // a failed read is no proof it is not ours
  }
  scanned_to_ = kJournalHeaderSize;
  return {};
}

void Journal::Close() {
  if (locked_) Unlock();
  file_.Close();
  scanned_to_ = 0;
}

IoResult Journal::Lock() {
  // A wait ends as any other when an ending signal comes that the caller holds.
  if (IoResult locked = file_.LockExclusive([] { return PendingEndingSignal() != 0; });
      !locked.ok())
    return locked;
  locked_ = true;
  // A compaction elsewhere renamed a new journal over this one, or a set-aside moved
  // it away: take the one the name names now, or make one of this run's files.
  if (!file_.StillAtPath()) {
    file_.Unlock();
    locked_ = false;
    const JournalHeader header = made_header_;
    // The compaction may have dropped this run's begin: the scan under the lock says.
    begin_kept_ = false;
    if (IoResult opened = OpenOrCreate(path_, header, mode_); !opened.ok()) return opened;
    max_run_ = std::max(max_run_, run_id_);
    return Lock();
  }
  // A failure lets the lock go: no change follows it, and another run may go on.
  auto failed = [this](IoResult result) {
    Unlock();
    return result;
  };
  // A record that could not be read may be whole: nothing past it is cut.
  if (IoResult scanned = ScanNew(); !scanned.ok()) return failed(scanned);
  // What lies past the last whole record is a killed run's unsynced tail, which
  // no change relied on; records appended after it would never be read.
  const int64_t length = file_.Length();
  if (length < 0) return failed(IoResult{EIO});
  if (length > scanned_to_) {
    if (IoResult cut = file_.Truncate(scanned_to_); !cut.ok()) return failed(cut);
    if (IoResult synced = file_.Sync(); !synced.ok()) return failed(synced);
  }
  return {};
}

void Journal::Unlock() {
  file_.Unlock();
  locked_ = false;
}

IoResult Journal::ScanNew() {
  int64_t failed_at = scanned_to_;
  const int64_t end = Scan(
      scanned_to_,
      [this](const JournalRead& read) {
        const JournalRecord& rec = read.record;
        max_run_ = std::max(max_run_, rec.run);
        if (rec.type == JournalType::kBegin && begun_ && rec.run == run_id_) begin_kept_ = true;
      },
      &failed_at);
  scanned_to_ = end < 0 ? failed_at : end;
  return end < 0 ? IoResult{EIO} : IoResult{};
}

Journal::Found Journal::Read(int64_t offset, JournalRecord* out, size_t* size) {
  std::vector<uint8_t> head(4);
  size_t got = 0;
  if (!file_.ReadAt(offset, head, &got).ok()) return Found::kReadFailed;
  if (got < 4) return Found::kTorn;
  const size_t length = static_cast<size_t>(head[0]) | static_cast<size_t>(head[1]) << 8 |
                        static_cast<size_t>(head[2]) << 16 | static_cast<size_t>(head[3]) << 24;
  if (length < kRecordMin || length > kRecordMax) return Found::kTorn;
  std::vector<uint8_t> bytes(length);
  if (!file_.ReadAt(offset, bytes, &got).ok()) return Found::kReadFailed;
  if (got < length) return Found::kTorn;
  const size_t decoded = DecodeJournalRecord(bytes, out);
  if (size != nullptr) *size = decoded;
  return decoded == length ? Found::kWhole : Found::kTorn;
}

bool Journal::ReadRecord(int64_t offset, JournalRecord* out, size_t* size) {
  return Read(offset, out, size) == Found::kWhole;
}

int64_t Journal::Scan(int64_t from, const std::function<void(const JournalRead&)>& visit,
                      int64_t* failed_at) {
  // A journal near its bound is some thousand records: read record by record, its
  // passes would cost two system calls each.
  constexpr size_t kPiece = 1024 * 1024;
  const int64_t length = file_.Length();
  if (length < 0) return -1;
  std::vector<uint8_t> piece;
  int64_t piece_at = from;  // where piece's bytes begin in the journal
  size_t piece_got = 0;     // how many came from it
  int64_t at = from;
  // Whether the `need` bytes from `at` are read, reading them from `at` on if not.
  auto have = [&](size_t need) {
    if (at + static_cast<int64_t>(need) <= piece_at + static_cast<int64_t>(piece_got))
      return Found::kWhole;
    piece.resize(std::max(kPiece, need));
    piece_at = at;
    piece_got = 0;
    if (!file_.ReadAt(at, piece, &piece_got).ok()) return Found::kReadFailed;
    return piece_got >= need ? Found::kWhole : Found::kTorn;
  };
  while (at < length) {
    Found found = have(4);
    if (found == Found::kWhole) {
      const uint8_t* head = piece.data() + (at - piece_at);
      const size_t size = static_cast<size_t>(head[0]) | static_cast<size_t>(head[1]) << 8 |
                          static_cast<size_t>(head[2]) << 16 | static_cast<size_t>(head[3]) << 24;
      if (size < kRecordMin || size > kRecordMax) break;
      found = have(size);
      if (found == Found::kWhole) {
        const std::span<const uint8_t> bytes(piece.data() + (at - piece_at), size);
        JournalRecord rec;
        std::span<const uint8_t> fields;
        if (DecodeJournalRecord(bytes, &rec, &fields) != size) break;
        visit({rec, fields, bytes, at});
        at += static_cast<int64_t>(size);
        continue;
      }
    }
    if (found == Found::kReadFailed) {
      if (failed_at != nullptr) *failed_at = at;
      return -1;
    }
    break;
  }
  return at;
}

int64_t Journal::ForEachRead(const std::function<void(const JournalRead&)>& visit) {
  return Scan(kJournalHeaderSize, visit);
}

int64_t Journal::ForEach(const std::function<void(const JournalRecord&, int64_t)>& visit) {
  return ForEachRead([&](const JournalRead& read) {
    JournalRecord rec = read.record;
    AddListedFields(read.fields, &rec.fields);
    visit(rec, read.offset);
  });
}

void Journal::StartRun(RunKind kind, uint64_t target, std::string text) {
  begun_ = false;
  run_id_ = 0;
  next_seq_ = 1;
  begin_ = JournalRecord{};
  begin_.type = JournalType::kBegin;
  begin_.kind = kind;
  begin_.target = target;
  begin_.text = std::move(text);
}

IoResult Journal::Append(const std::vector<uint8_t>& bytes) {
  const int64_t end = file_.Length();
  if (end < 0) return IoResult{EIO};
  if (IoResult wrote = file_.WriteAt(end, bytes); !wrote.ok()) {
    (void)file_.Truncate(end);  // a torn tail left is cut off under the next lock
    return wrote;
  }
  scanned_to_ = end + static_cast<int64_t>(bytes.size());
  return {};
}

IoResult Journal::Commit(JournalRecord& unit) {
  std::vector<uint8_t> bytes;
  if (!begun_) {
    run_id_ = max_run_ + 1;
    begin_.run = run_id_;
    begin_.seq = 0;
    begin_.time = static_cast<int64_t>(std::time(nullptr));
  }
  // Written again, as it was, where another run's compaction dropped it while this run
  // (an editor left open) went on: its later changes keep their date and kind.
  if (!begun_ || !begin_kept_) AppendJournalRecord(begin_, &bytes);
  unit.run = run_id_;
  unit.seq = next_seq_;
  const auto unit_from = static_cast<int64_t>(bytes.size());
  AppendJournalRecord(unit, &bytes);
  if (journal_testing::skip_commit_sync) {
    if (IoResult wrote = Append(bytes); !wrote.ok()) return wrote;
  } else if (IoResult wrote = AppendSynced(bytes); !wrote.ok()) {
    return wrote;
  }
  committed_end_ = scanned_to_;
  committed_at_ = scanned_to_ - static_cast<int64_t>(bytes.size()) + unit_from;
  committed_seq_ = unit.seq;
  begun_ = true;
  begin_kept_ = true;
  max_run_ = std::max(max_run_, run_id_);
  ++next_seq_;
  return {};
}

IoResult Journal::Withdraw(const JournalRecord& unit) {
  if (committed_at_ < 0 || unit.seq != committed_seq_ || file_.Length() != committed_end_)
    return IoResult{EINVAL};
  if (IoResult cut = file_.Truncate(committed_at_); !cut.ok()) return cut;
  scanned_to_ = committed_at_;
  committed_at_ = committed_end_ = -1;
  return file_.Sync();
}

IoResult Journal::Mark(JournalType type, uint32_t ref, int32_t count) {
  JournalRecord mark;
  mark.type = type;
  mark.run = run_id_;
  mark.seq = next_seq_++;
  mark.ref = ref;
  mark.count = count;
  return AppendAll({mark});
}

IoResult Journal::AppendAll(const std::vector<JournalRecord>& records) {
  std::vector<uint8_t> bytes;
  for (const JournalRecord& rec : records) AppendJournalRecord(rec, &bytes);
  return AppendSynced(bytes);
}

IoResult Journal::AppendSynced(const std::vector<uint8_t>& bytes) {
  if (IoResult wrote = Append(bytes); !wrote.ok()) return wrote;
  const IoResult synced = file_.Sync();
  if (!synced.ok()) {
    const int64_t start = scanned_to_ - static_cast<int64_t>(bytes.size());
    if (file_.Truncate(start).ok()) scanned_to_ = start;
  }
  return synced;
}

IoResult Journal::Compact(int64_t bound) {
  const int64_t length = file_.Length();
  if (length <= bound) return {};
  // Each run's records and their total size; the newest runs are kept while they fit.
  std::map<uint64_t, int64_t> sizes;
  if (ForEachRead([&](const JournalRead& read) {
        sizes[read.record.run] += static_cast<int64_t>(read.bytes.size());
      }) < 0)
    return IoResult{EIO};
  int64_t kept = 0;
  uint64_t oldest_kept = 0;
  for (auto it = sizes.rbegin(); it != sizes.rend(); ++it) {
    if (kept > 0 && kept + it->second > bound / 2) break;
    kept += it->second;
    oldest_kept = it->first;
  }
  const std::string temporary = path_ + ".new";
  (void)RemoveFile(temporary);  // a killed compaction's; Create below refuses one left
  RecordFile out;
  // The new journal keeps the permission bits of the one it replaces.
  mode_t mode = 0;
  if (!file_.Permissions(&mode)) return IoResult{EIO};
  if (IoResult made = out.Create(temporary, mode); !made.ok()) return made;
  IoResult result = out.WriteAt(0, EncodeJournalHeader(header_));
  int64_t at = kJournalHeaderSize;
  // The records kept, copied as they lie, a megabyte or so a write.
  std::vector<uint8_t> kept_bytes;
  auto write_kept = [&] {
    if (!result.ok() || kept_bytes.empty()) return;
    result = out.WriteAt(at, kept_bytes);
    at += static_cast<int64_t>(kept_bytes.size());
    kept_bytes.clear();
  };
  const int64_t read = ForEachRead([&](const JournalRead& record) {
    // This process's own run stays: an open editor's session goes on adding to it.
    const uint64_t run = record.record.run;
    if (!result.ok() || (run < oldest_kept && run != run_id_)) return;
    kept_bytes.insert(kept_bytes.end(), record.bytes.begin(), record.bytes.end());
    if (kept_bytes.size() >= 1024 * 1024) write_kept();
  });
  write_kept();
  // A record that could not be read would be lost with the old journal.
  if (result.ok() && read < 0) result = IoResult{EIO};
  if (result.ok()) result = out.Sync();
  if (result.ok()) result = RenameOver(temporary, path_);
  if (!result.ok()) {
    out.Close();
    (void)RemoveFile(temporary);  // the journal itself is untouched
    return result;
  }
  out.Close();
  const IoResult synced = SyncDirectoryOf(path_);
  // The new file is the journal now; the lock moves to it.
  file_.Unlock();
  locked_ = false;
  if (IoResult opened = file_.Open(path_, true); !opened.ok()) return opened;
  scanned_to_ = kJournalHeaderSize;
  if (IoResult locked = Lock(); !locked.ok()) return locked;
  return synced;
}
