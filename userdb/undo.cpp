#include "userdb/undo.h"

#include <algorithm>
#include <array>
#include <climits>
#include <map>
#include <optional>
#include <set>
#include <span>

#include "base/signals.h"
#include "userdb/change_range.h"
#include "userdb/journal_fields.h"

namespace {

// Deep enough for any chain of undos of undos a journal holds.
constexpr int kMaxUndoDepth = 1000;

// The newest undo of the run that is not itself taken back and went through all of
// it (whole) or stopped part-way with something put back (not whole): its id, 0 when
// there is none.
uint64_t UndoOf(const std::vector<JournalRun>& runs, const JournalRun& run, int depth, bool whole) {
  if (depth > kMaxUndoDepth) return 0;
  uint64_t newest = 0;
  for (const JournalRun& other : runs) {
    if (other.begin.kind != RunKind::kUndo || other.begin.target != run.id) continue;
    if (!other.done || other.put_back || other.records == 0 || other.ended == whole) continue;
    if (UndoOf(runs, other, depth + 1, true) == 0) newest = std::max(newest, other.id);
  }
  return newest;
}

// A whole undo after one that stopped part-way puts back only the rest; a redo of the
// stopped one after it brings its part back again, and the run is then partly undone.
bool PartRedoneAfter(const std::vector<JournalRun>& runs, const JournalRun& run, uint64_t undo) {
  for (const JournalRun& other : runs) {
    if (other.begin.kind != RunKind::kUndo || other.begin.target != run.id) continue;
    if (!other.done || other.put_back || other.records == 0 || !other.ended) continue;
    if (other.id < undo && UndoOf(runs, other, 1, true) > undo) return true;
  }
  return false;
}

size_t FileIndex(JournalFileId file) {
  return file == JournalFileId::kIndex ? 0 : 1;
}

int64_t RecordBase(JournalFileId file, int n) {
  return file == JournalFileId::kIndex ? IndexOffset(n) : UserOffset(n);
}

size_t RecordSize(JournalFileId file) {
  return file == JournalFileId::kIndex ? kIndexRecordSize : kUserRecordSize;
}

std::string_view NameOf(JournalFileId file) {
  return file == JournalFileId::kIndex ? kIdxName : kDatName;
}

// What the target wrote, one item per thing taken back, newest first: a field, or
// an append (or an undo's cut) whose fields go back together or not at all.
struct Item {
  int record = 0;
  bool length = false;               // an append or a cut: the files' lengths change back too
  bool cut = false;                  // the unit cut its files; taking it back lengthens them
  std::array<int64_t, 2> lengths{};  // both files' lengths before the unit (index, user)
  std::vector<JournalField> fields;
};

WriteStatus ReadItems(Journal& journal, const JournalRun& target, std::vector<Item>* items) {
  // In a run of groups each record is written once, by the newest group that holds
  // it; an older one planned it before the board changed it (userdb/change_range.cpp).
  std::set<int> written_later;
  for (auto unit = target.units.rbegin(); unit != target.units.rend(); ++unit) {
    // A step whose failed write was put back wrote nothing.
    if (target.failed.count(unit->seq) != 0) continue;
    if (unit->type == JournalType::kChange && target.closed.count(unit->seq) == 0) continue;
    JournalRecord rec;
    if (!journal.ReadRecord(unit->offset, &rec))
      return FailedAt(kJnlName, 0, ChangeFault::kReadFailed);
    if (rec.fields.empty()) continue;
    // What the unit wrote past a file's end (an append, the entries past a short
    // index) goes back together, by cutting the file back; an undo's cut, likewise,
    // by writing the tail again.
    Item tail;
    tail.length = true;
    tail.cut = rec.cut;
    tail.lengths = {rec.idx_length, rec.dat_length};
    std::vector<JournalField> fields;
    for (JournalField& f : rec.fields) {
      const int64_t end = f.offset + static_cast<int64_t>(f.was.size());
      (rec.cut || end > tail.lengths[FileIndex(f.file)] ? tail.fields : fields)
          .push_back(std::move(f));
    }
    // Marked as written only once the unit's other fields are read.
    std::set<int> records;
    if (!tail.fields.empty()) {
      tail.record = RecordOfField(tail.fields.back());
      for (const JournalField& f : tail.fields) {
        records.insert(RecordOfField(f));
        if (f.file == JournalFileId::kUser) tail.record = RecordOfField(f);
      }
      items->push_back(std::move(tail));
    }
    rec.fields = std::move(fields);
    for (auto f = rec.fields.rbegin(); f != rec.fields.rend(); ++f) {
      const int n = RecordOfField(*f);
      if (unit->type == JournalType::kGroup && written_later.count(n) != 0) continue;
      records.insert(n);
      items->push_back(Item{n, false, false, {}, {std::move(*f)}});
    }
    if (unit->type == JournalType::kGroup) written_later.insert(records.begin(), records.end());
  }
  return {};
}

// Every record the item's fields reach: a tail journaled whole spans many.
std::set<int> RecordsOf(const Item& item) {
  std::set<int> records;
  for (const JournalField& f : item.fields)
    for (int n = RecordOfField(f); n <= LastRecordOfField(f); ++n) records.insert(n);
  return records;
}

// The two files as the undo leaves them: the records it touches, read once, and
// both lengths. Bytes past a length read as zeros, as ReadField reads them.
class Picture {
 public:
  explicit Picture(UserDatabase& db) : db_(db) { length_ = {db.idx.Length(), db.dat.Length()}; }
  bool LengthsRead() const { return length_[0] >= 0 && length_[1] >= 0; }

  int64_t& Length(JournalFileId file) { return length_[FileIndex(file)]; }

  // REQUIRES: the field lies within one record.
  std::span<uint8_t> Bytes(const JournalField& f, WriteStatus* status) {
    const int n = RecordOfField(f);
    std::vector<uint8_t>& record = Record(f.file, n, status);
    const auto at = static_cast<size_t>(f.offset - RecordBase(f.file, n));
    return std::span(record).subspan(at, std::min(f.was.size(), record.size() - at));
  }

  // Loads both parts of record n, so that its outcome can be shown whole.
  UndoneRecord& Outcome(int n, WriteStatus* status) {
    auto [it, made] = outcomes_.try_emplace(n);
    if (made) {
      it->second.n = n;
      const std::vector<uint8_t>& entry = Record(JournalFileId::kIndex, n, status);
      const std::vector<uint8_t>& user = Record(JournalFileId::kUser, n, status);
      std::copy(entry.begin(), entry.end(), it->second.entry_was.bytes.begin());
      std::copy(user.begin(), user.end(), it->second.user_was.bytes.begin());
    }
    return it->second;
  }

  void SetLength(JournalFileId file, int64_t length) {
    Length(file) = length;
    for (auto& [key, bytes] : records_) {
      if (key.first != file) continue;
      const int64_t base = RecordBase(file, key.second);
      for (size_t i = 0; i < bytes.size(); ++i)
        if (base + static_cast<int64_t>(i) >= length) bytes[i] = 0;
    }
  }

  // Every outcome with both parts as they now stand, in record order.
  std::vector<UndoneRecord> Outcomes(WriteStatus* status) {
    std::vector<UndoneRecord> out;
    for (auto& [n, outcome] : outcomes_) {
      const std::vector<uint8_t>& entry = Record(JournalFileId::kIndex, n, status);
      const std::vector<uint8_t>& user = Record(JournalFileId::kUser, n, status);
      std::copy(entry.begin(), entry.end(), outcome.entry.bytes.begin());
      std::copy(user.begin(), user.end(), outcome.user.bytes.begin());
      out.push_back(outcome);
    }
    return out;
  }

 private:
  std::vector<uint8_t>& Record(JournalFileId file, int n, WriteStatus* status) {
    auto [it, made] = records_.try_emplace({file, n});
    if (made) {
      it->second.assign(RecordSize(file), 0);
      const int64_t base = RecordBase(file, n);
      if (!FileOf(db_, file).ReadAt(base, it->second).ok() && status->ok())
        *status = FailedAt(NameOf(file), n, ChangeFault::kReadFailed);
      for (size_t i = 0; i < it->second.size(); ++i)
        if (base + static_cast<int64_t>(i) >= Length(file)) it->second[i] = 0;
    }
    return it->second;
  }

  UserDatabase& db_;
  std::array<int64_t, 2> length_{};
  std::map<std::pair<JournalFileId, int>, std::vector<uint8_t>> records_;
  std::map<int, UndoneRecord> outcomes_;
};

bool Holds(std::span<const uint8_t> bytes, const std::vector<uint8_t>& want) {
  return std::equal(bytes.begin(), bytes.end(), want.begin(), want.end());
}

// A field taken back in bytes that hold the record as it stands: false when the
// board changed it since (neither what the run wrote nor what it found).
bool TakeBack(std::span<uint8_t> bytes, const JournalField& f) {
  if (Holds(bytes, f.now)) {
    std::copy(f.was.begin(), f.was.end(), bytes.begin());
    return true;
  }
  return Holds(bytes, f.was);
}

// Where an append (or a cut) left a file and where taking it back leaves it.
struct LengthChange {
  JournalFileId file = JournalFileId::kUser;
  int64_t left = 0;  // the length the unit left
  int64_t back = 0;  // the length it had before
};

// Per file the unit's fields lie in. nullopt when the unit cannot be taken back by
// its length alone: a field across the old end that changed bytes before it.
std::optional<std::vector<LengthChange>> LengthsOf(const Item& item) {
  std::vector<LengthChange> changes;
  for (JournalFileId file : {JournalFileId::kIndex, JournalFileId::kUser}) {
    int64_t first = INT64_MAX;
    int64_t end = -1;
    for (const JournalField& f : item.fields) {
      if (f.file != file) continue;
      first = std::min(first, f.offset);
      end = std::max(end, f.offset + static_cast<int64_t>(f.was.size()));
    }
    if (end < 0) continue;
    if (item.cut) {
      changes.push_back({file, first, end});
      continue;
    }
    const int64_t before = item.lengths[FileIndex(file)];
    // A field across the old end (a partial entry completed) keeps its bytes before it.
    for (const JournalField& f : item.fields) {
      if (f.file != file || f.offset >= before) continue;
      const auto kept = static_cast<size_t>(before - f.offset);
      if (!std::equal(f.was.begin(), f.was.begin() + static_cast<std::ptrdiff_t>(kept),
                      f.now.begin()))
        return std::nullopt;
    }
    changes.push_back({file, end, before});
  }
  return changes;
}

// Calls piece(bytes, at) for the picture's bytes of each record the field's first
// width bytes reach, in order; at is the piece's place in the field.
template <typename Piece>
void ForEachPiece(Picture& picture, const JournalField& f, size_t width, WriteStatus* status,
                  Piece piece) {
  const int64_t size = static_cast<int64_t>(RecordSize(f.file));
  const int64_t end = f.offset + static_cast<int64_t>(width);
  for (int64_t at = f.offset; at < end;) {
    const int64_t upto = std::min((at / size + 1) * size, end);
    JournalField part{f.file, at, std::vector<uint8_t>(static_cast<size_t>(upto - at)), {}};
    piece(picture.Bytes(part, status), at - f.offset);
    at = upto;
  }
}

// The field's bytes as the picture holds them, record by record.
std::vector<uint8_t> Read(Picture& picture, const JournalField& f, WriteStatus* status) {
  std::vector<uint8_t> bytes;
  ForEachPiece(picture, f, f.was.size(), status, [&](std::span<uint8_t> piece, int64_t) {
    bytes.insert(bytes.end(), piece.begin(), piece.end());
  });
  return bytes;
}

void Write(Picture& picture, const JournalField& f, const std::vector<uint8_t>& bytes,
           WriteStatus* status) {
  ForEachPiece(picture, f, bytes.size(), status, [&](std::span<uint8_t> piece, int64_t at) {
    std::copy_n(bytes.begin() + at, piece.size(), piece.begin());
  });
}

// Takes the items back in the picture, newest first. The length items that went
// back are kept in *applied, in that order.
WriteStatus Simulate(Picture& picture, const std::vector<Item>& items,
                     std::vector<const Item*>* applied) {
  WriteStatus status;
  for (const Item& item : items) {
    if (!item.length) {
      UndoneRecord& outcome = picture.Outcome(item.record, &status);
      if (!TakeBack(picture.Bytes(item.fields.front(), &status), item.fields.front()))
        outcome.left.push_back(item.fields.front());
      continue;
    }
    const std::optional<std::vector<LengthChange>> changes = LengthsOf(item);
    bool whole = changes.has_value();
    for (const LengthChange& c : changes.value_or(std::vector<LengthChange>{}))
      whole = whole && picture.Length(c.file) == c.left;
    for (const JournalField& f : item.fields) whole = whole && Read(picture, f, &status) == f.now;
    const std::set<int> records = RecordsOf(item);
    // Taken back already, by an undo of the same run that stopped after it (and after
    // the older appends, which cut further): nothing to do, and nothing changed since.
    bool back = changes.has_value() && !whole;
    for (const LengthChange& c : changes.value_or(std::vector<LengthChange>{}))
      back =
          back && (item.cut ? picture.Length(c.file) >= c.back : picture.Length(c.file) <= c.back);
    for (const JournalField& f : item.fields)
      back = back && (!item.cut || Read(picture, f, &status) == f.was);
    if (back) continue;
    if (!whole) {
      for (int n : records) picture.Outcome(n, &status).length_left = true;
      continue;
    }
    // Each record as found, before a cut zeroes its bytes: the line names the user.
    for (int n : records) picture.Outcome(n, &status);
    for (const LengthChange& c : *changes) {
      if (c.back < c.left) picture.SetLength(c.file, c.back);
      if (c.back > c.left) picture.Length(c.file) = c.back;
    }
    for (const JournalField& f : item.fields)
      if (item.cut) Write(picture, f, f.was, &status);
    for (int n : records) {
      UndoneRecord& r = picture.Outcome(n, &status);
      r.length = item.cut ? UndoneRecord::Length::kAppended : UndoneRecord::Length::kCut;
      for (const JournalField& f : item.fields)
        if (f.file == JournalFileId::kUser && RecordOfField(f) == n) r.whole = true;
    }
    applied->push_back(&item);
  }
  return status;
}

void Count(UndoResult& result) {
  for (const UndoneRecord& r : result.records) {
    if (r.Left()) {
      ++result.changed_since;
    } else if (r.user != r.user_was || r.entry != r.entry_was ||
               r.length != UndoneRecord::Length::kSame) {
      ++result.put_back;
    }
  }
}

// An append taken back, or a cut undone, journaled first: each file's tail as it
// holds it now, synced, then cut off (the user file's first, so the index is never
// the shorter) or written (the index's first, as an append writes), then both synced.
// A write that fails puts back the other file's, if it was made, and marks the step
// undone: the item is then not taken back at all. *made: it was, whole (also when a
// sync failed after it).
WriteStatus TakeBackLength(UserDatabase& db, Journal& journal, const Item& item, bool* made) {
  *made = false;
  JournalRecord group;
  group.type = JournalType::kGroup;
  group.dat_length = db.dat.Length();
  group.idx_length = db.idx.Length();
  group.cut = !item.cut;
  group.append = item.cut;
  const std::vector<LengthChange> changes = LengthsOf(item).value_or(std::vector<LengthChange>{});
  for (const LengthChange& c : changes) {
    RecordFile& file = FileOf(db, c.file);
    if (file.Length() != c.left)
      return FailedAt(NameOf(c.file), item.record, ChangeFault::kPastTheEnd);
    JournalField tail;
    tail.file = c.file;
    tail.offset = std::min(c.back, c.left);
    tail.was.assign(static_cast<size_t>(std::max(c.back, c.left) - tail.offset), 0);
    tail.now = tail.was;
    if (c.back < c.left) {
      if (!file.ReadAt(tail.offset, tail.was).ok())
        return FailedAt(NameOf(c.file), item.record, ChangeFault::kReadFailed);
    } else {
      for (const JournalField& f : item.fields)
        if (f.file == c.file)
          std::copy(f.was.begin(), f.was.end(), tail.now.begin() + (f.offset - tail.offset));
    }
    group.fields.push_back(std::move(tail));
  }
  if (!journal.Commit(group).ok())
    return FailedAt(kJnlName, item.record, ChangeFault::kJournalFailed);
  std::vector<const JournalField*> order;
  for (const JournalField& f : group.fields) order.push_back(&f);
  const JournalFileId first = group.cut ? JournalFileId::kUser : JournalFileId::kIndex;
  std::stable_partition(order.begin(), order.end(),
                        [&](const JournalField* f) { return f->file == first; });
  const auto step = [&](const JournalField& f, bool back) {
    RecordFile& file = FileOf(db, f.file);
    return group.cut != back ? file.Truncate(f.offset)
                             : file.WriteAt(f.offset, back ? f.was : f.now);
  };
  for (size_t i = 0; i < order.size(); ++i) {
    if (step(*order[i], false).ok()) continue;
    WriteStatus failed = FailedAt(NameOf(order[i]->file), item.record);
    for (size_t j = i; j-- > 0;)
      if (!step(*order[j], true).ok() || !FileOf(db, order[j]->file).Sync().ok())
        failed.not_put_back = NameOf(order[j]->file);
    if (failed.not_put_back.empty()) {
      (void)journal.Mark(JournalType::kUndone, group.seq);
    } else {
      *made = true;  // in part: told as not put back
    }
    return failed;
  }
  *made = true;
  for (const JournalField* f : order)
    if (!FileOf(db, f->file).Sync().ok())
      return FailedAt(NameOf(f->file), item.record, ChangeFault::kSyncFailed);
  return {};
}

// The items of record n that are fields, applied to its fresh copies.
void TakeBackFields(const std::vector<const Item*>& items, int n, UserRecord& user,
                    IndexRecord& entry, std::vector<JournalField>* left) {
  for (const Item* item : items) {
    const JournalField& f = item->fields.front();
    const std::span<uint8_t> record =
        f.file == JournalFileId::kIndex ? std::span<uint8_t>(entry.bytes) : std::span(user.bytes);
    const auto at = static_cast<size_t>(f.offset - RecordBase(f.file, n));
    const std::span<uint8_t> bytes = record.subspan(at, std::min(f.was.size(), record.size() - at));
    if (!TakeBack(bytes, f) && left) left->push_back(f);
  }
}

// The target's steps read, with the files' lengths that the picture starts from.
WriteStatus ReadTarget(Journal& journal, const JournalRun& target, const Picture& picture,
                       std::vector<Item>* items) {
  if (WriteStatus read = ReadItems(journal, target, items); !read.ok()) return read;
  if (!picture.LengthsRead()) return FailedAt(kDatName, 0, ChangeFault::kStatFailed);
  return {};
}

}  // namespace

bool IsUndone(const std::vector<JournalRun>& runs, const JournalRun& run) {
  const uint64_t undo = UndoOf(runs, run, 0, true);
  return undo != 0 && !PartRedoneAfter(runs, run, undo);
}

bool IsPartlyUndone(const std::vector<JournalRun>& runs, const JournalRun& run) {
  return !IsUndone(runs, run) &&
         (UndoOf(runs, run, 0, false) != 0 || UndoOf(runs, run, 0, true) != 0);
}

std::optional<JournalRun> NewestToUndo(const std::vector<JournalRun>& runs) {
  for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
    if (run->begin.kind == RunKind::kUndo || run->put_back || run->records == 0) continue;
    if (run->Pending()) continue;
    if (!IsUndone(runs, *run)) return *run;
  }
  return std::nullopt;
}

UndoResult PreviewUndo(UserDatabase& db, Journal& journal, const JournalRun& target) {
  UndoResult result;
  std::vector<Item> items;
  Picture picture(db);
  if (result.status = ReadTarget(journal, target, picture, &items); !result.status.ok())
    return result;
  std::vector<const Item*> applied;
  result.status = Simulate(picture, items, &applied);
  WriteStatus read;
  result.records = picture.Outcomes(&read);
  if (result.status.ok()) result.status = read;
  Count(result);
  return result;
}

UndoResult UndoRun(UserDatabase& db, Journal& journal, const JournalRun& target) {
  UndoResult result;
  std::vector<Item> items;
  Picture picture(db);
  if (result.status = ReadTarget(journal, target, picture, &items); !result.status.ok())
    return result;
  std::vector<const Item*> applied;
  if (result.status = Simulate(picture, items, &applied); !result.status.ok()) return result;
  std::map<int, UndoneRecord> outcomes;
  for (UndoneRecord& r : picture.Outcomes(&result.status)) outcomes[r.n] = std::move(r);
  if (!result.status.ok()) return result;

  // Then the fields, in stretches as ALL writes them, each record re-read just before.
  // A field past where the undo leaves its file's end is gone with the tail.
  std::map<int, std::vector<const Item*>> fields;
  for (const Item& item : items) {
    const JournalField& f = item.fields.front();
    if (!item.length && f.offset < picture.Length(f.file)) fields[item.record].push_back(&item);
  }

  // The appends first, newest first: what they leave decides which records remain.
  // An ending signal stops the undo after the one it came in.
  std::set<int> by_length;
  for (const Item* item : applied) {
    if (PendingEndingSignal() != 0) {
      result.stopped = true;
      break;
    }
    bool made = false;
    result.status = TakeBackLength(db, journal, *item, &made);
    if (made) by_length.merge(RecordsOf(*item));
    if (!result.status.ok()) break;
  }
  if (result.stopped || !result.status.ok()) {
    // What went back stays, as the message says, and the end mark counts it.
    result.written = static_cast<int>(by_length.size());
    if (journal.RunStarted() &&
        !journal.Mark(JournalType::kEnded, 0, static_cast<int32_t>(by_length.size())).ok()) {
      result.end_journaled = false;
      if (result.status.ok()) result.status = FailedAt(kJnlName, 0, ChangeFault::kJournalFailed);
    }
    if (!result.status.ok()) db.change_failed = true;
    return result;
  }

  for (auto& [n, outcome] : outcomes)
    if (fields.count(n) != 0) outcome.left.clear();  // as the write finds them, once, below
  if (!fields.empty()) {
    const RangeResult range = ChangeUserRange(
        db, fields.begin()->first, fields.rbegin()->first,
        [&](int n, UserRecord& user, IndexRecord& entry, RangePass pass) {
          const auto of = fields.find(n);
          if (of == fields.end()) return;
          UndoneRecord& outcome = outcomes[n];
          const bool write = pass == RangePass::kWrite;
          if (write) {
            outcome.user_was = user;
            outcome.entry_was = entry;
          }
          TakeBackFields(of->second, n, user, entry, write ? &outcome.left : nullptr);
          if (write) {
            outcome.user = user;
            outcome.entry = entry;
          }
        },
        {}, static_cast<int>(by_length.size()));
    result.status = range.status;
    result.stopped = range.stopped;
    result.written = range.written;
    result.end_journaled = range.end_journaled;
  } else if (journal.RunStarted()) {
    if (!journal.Mark(JournalType::kDone, 0, static_cast<int32_t>(by_length.size())).ok())
      result.status = FailedAt(kJnlName, 0, ChangeFault::kJournalFailed);
    (void)journal.Compact();
  }
  result.written += static_cast<int>(by_length.size());
  if (!result.status.ok()) db.change_failed = true;
  for (auto& [n, outcome] : outcomes) result.records.push_back(std::move(outcome));
  Count(result);
  return result;
}
