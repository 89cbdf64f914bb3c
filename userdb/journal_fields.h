#pragma once
// What a change journals: every field it is about to change, whole, as it finds it
// and as it leaves it; and how recovery and undo find a field now.

#include <cstdint>
#include <span>
#include <vector>

#include "userdb/change_write.h"
#include "userdb/journal.h"
#include "userdb/userfile.h"

// The members that hold the changed runs of the entry and the record, each whole
// (the entry of a short index whole, from its start). Empty when nothing changed.
std::vector<JournalField> FieldsOfEdit(const RecordEdit& edit);
// The same, appended to out.
void AppendFieldsOfEdit(const RecordEdit& edit, JournalFieldList* out);

RecordFile& FileOf(UserDatabase& db, JournalFileId file);
// The record the field lies in, from 1.
int RecordOfField(const JournalField& field);
int RecordOfField(JournalFileId file, int64_t offset);
// The last record the field's bytes reach: a file's tail journaled whole spans many.
int LastRecordOfField(const JournalField& field);
int LastRecordOfField(JournalFileId file, int64_t offset, size_t width);

// What a field holds now against what a change found (was) and left (now).
enum class FieldNow {
  kWas,    // the bytes the change found
  kNow,    // the bytes it wrote
  kTorn,   // each byte one of the two: the change's own write, cut short by a crash
  kOther,  // something else: the board changed it since, and it is left as it is
};
FieldNow CompareField(std::span<const uint8_t> current, const JournalField& field);
// Reads the field's bytes as the file holds them now (zeros past its end).
IoResult ReadField(UserDatabase& db, const JournalField& field, std::vector<uint8_t>* out);
