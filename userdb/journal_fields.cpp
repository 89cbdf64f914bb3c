/*
 * Turns one record's edit into the whole-member fields that a journal change holds, and reads such
 * fields back against the files. One walk, ForEachFieldOfEdit, finds the fields and hands each to
 * a callback, so the vector and the pooled list get the same fields in the same order. The other
 * functions go the opposite way: from a field to its file, to the records it spans, and to whether
 * its bytes now match the old or the new ones.
 */
#include "userdb/journal_fields.h"

#include <algorithm>

#include "userdb/byte_runs.h"
#include "userdb/index_gap.h"

namespace {

// Each byte of a record by the member it lies in, made from the members, which lie
// in order of their offsets one after another: a record's every run asks for two.
template <size_t Size, size_t N>
constexpr std::array<uint8_t, Size> MembersByByte(const std::array<Member, N>& members) {
  // Member numbers are stored in one byte each, so 256 members, numbered 0 to 255, are the most
  // that fit.
  static_assert(N <= 256);
  std::array<uint8_t, Size> of{};
  for (size_t m = 0; m < N; ++m)
    for (int at = members[m].offset; at < members[m].offset + members[m].width; ++at)
      of[static_cast<size_t>(at)] = static_cast<uint8_t>(m);
  return of;
}
constexpr auto kUserMemberOf = MembersByByte<kUserRecordSize>(kUserMembers);
constexpr auto kIndexMemberOf = MembersByByte<kIndexRecordSize>(kIndexMembers);

// The runs of one part, each widened to the members it touches, merged where they
// meet; each field handed to add(file, offset, was, now).
template <size_t N, size_t Size, typename Add>
void AddFields(JournalFileId file, int64_t base, std::span<const uint8_t> was,
               std::span<const uint8_t> now, const std::array<Member, N>& members,
               const std::array<uint8_t, Size>& member_of, const Add& add) {
  // The range waiting to be added, end exclusive, counted from the start of the part; a begin of
  // -1 means none is waiting.
  int begin = -1;
  int end = -1;
  auto flush = [&] {
    if (begin < 0) return;
    const auto from = static_cast<size_t>(begin);
    const auto width = static_cast<size_t>(end - begin);
    add(file, base + begin, was.subspan(from, width), now.subspan(from, width));
    begin = end = -1;
  };
  for (ByteRun r = NextDifferingRun(was, now, 0); r.length > 0;
       r = NextDifferingRun(was, now, r.offset + r.length)) {
    const Member& first = members[member_of[static_cast<size_t>(r.offset)]];
    const Member& last = members[member_of[static_cast<size_t>(r.offset + r.length - 1)]];
    // Members that touch stay in one field. With members at 0, 4, 8 and 16, the first three 4
    // wide, changes at bytes 5 and 8 give one field from 4 to 12; a further change at 16 starts
    // another, since 16 > 12.
    if (begin >= 0 && first.offset > end) flush();
    if (begin < 0) begin = first.offset;
    end = std::max(end, last.offset + last.width);
  }
  // The last range has no later run to push it out; when nothing differed, this adds nothing.
  flush();
}

// Each field of the edit, in the order written: the gap and the entry, then the record.
template <typename Add>
void ForEachFieldOfEdit(const RecordEdit& edit, const Add& add) {
  const bool entry_changed = NextDifferingRun(edit.was_entry, edit.entry, 0).length > 0;
  if (entry_changed && edit.short_index_length >= 0) {
    // Past a short index's end, recovery reads zeros: they are what the entry held.
    if (edit.gap != nullptr) {
      std::vector<JournalField> gap;
      AddGapFields(*edit.gap, &gap);
      for (const JournalField& f : gap) add(f.file, f.offset, f.was, f.now);
    }
    std::array<uint8_t, kIndexRecordSize> was{};
    // How much of the entry the file really held: an index ending 10 bytes into it keeps 10 and
    // leaves the rest zero; one ending before it gives a negative difference, clamped to 0.
    const int64_t kept =
        std::clamp<int64_t>(edit.short_index_length - IndexOffset(edit.n), 0, kIndexRecordSize);
    std::copy_n(edit.was_entry.begin(), kept, was.begin());
    add(JournalFileId::kIndex, IndexOffset(edit.n), was, edit.entry);
  } else if (entry_changed) {
    AddFields(JournalFileId::kIndex, IndexOffset(edit.n), edit.was_entry, edit.entry, kIndexMembers,
              kIndexMemberOf, add);
  }
  AddFields(JournalFileId::kUser, UserOffset(edit.n), edit.was_user, edit.user, kUserMembers,
            kUserMemberOf, add);
}

}  // namespace

std::vector<JournalField> FieldsOfEdit(const RecordEdit& edit) {
  std::vector<JournalField> fields;
  ForEachFieldOfEdit(edit, [&](JournalFileId file, int64_t offset, std::span<const uint8_t> was,
                               std::span<const uint8_t> now) {
    // The bytes are copied because the spans may point into the walk's own locals, gone once it
    // returns.
    fields.push_back({file, offset, {was.begin(), was.end()}, {now.begin(), now.end()}});
  });
  return fields;
}

void AppendFieldsOfEdit(const RecordEdit& edit, JournalFieldList* out) {
  ForEachFieldOfEdit(edit,
                     [out](JournalFileId file, int64_t offset, std::span<const uint8_t> was,
                           std::span<const uint8_t> now) { out->Add(file, offset, was, now); });
}

RecordFile& FileOf(UserDatabase& db, JournalFileId file) {
  return file == JournalFileId::kIndex ? db.idx : db.dat;
}

int RecordOfField(const JournalField& field) {
  return RecordOfField(field.file, field.offset);
}

int RecordOfField(JournalFileId file, int64_t offset) {
  const int size = file == JournalFileId::kIndex ? kIndexRecordSize : kUserRecordSize;
  return static_cast<int>(offset / size) + 1;
}

int LastRecordOfField(const JournalField& field) {
  return LastRecordOfField(field.file, field.offset, field.was.size());
}

int LastRecordOfField(JournalFileId file, int64_t offset, size_t width) {
  // Without this, an empty field at the start of record 3 would be said to end in record 2.
  if (width == 0) return RecordOfField(file, offset);
  const int size = file == JournalFileId::kIndex ? kIndexRecordSize : kUserRecordSize;
  return static_cast<int>((offset + static_cast<int64_t>(width) - 1) / size) + 1;
}

FieldNow CompareField(std::span<const uint8_t> current, const JournalField& field) {
  // Tested before the old bytes, so a field whose two sides are equal counts as written.
  if (std::equal(current.begin(), current.end(), field.now.begin(), field.now.end()))
    return FieldNow::kNow;
  if (std::equal(current.begin(), current.end(), field.was.begin(), field.was.end()))
    return FieldNow::kWas;
  if (current.size() != field.was.size()) return FieldNow::kOther;
  // With was 1 2 and now 3 4, a current 3 2 is torn, while 3 9 is something else.
  for (size_t i = 0; i < current.size(); ++i)
    if (current[i] != field.was[i] && current[i] != field.now[i]) return FieldNow::kOther;
  return FieldNow::kTorn;
}

IoResult ReadField(UserDatabase& db, const JournalField& field, std::vector<uint8_t>* out) {
  // Sized to the old bytes, so that CompareField is given equal widths; whatever out held before
  // is dropped.
  out->assign(field.was.size(), 0);
  return FileOf(db, field.file).ReadAt(field.offset, *out);
}
