/*
 * Runs each record's cells through one ChangeUser call, whose callback compares every cell with
 * the fresh copies and edits those copies in place. The callback only collects messages and
 * counts; the loop reports and totals them once ChangeUser returns, then stops at a failure or a
 * pending signal.
 */
#include "userdb/cell_edits.h"

#include "base/signals.h"
#include "userdb/delete.h"

namespace {

std::string Record(int n) {
  return "Record " + std::to_string(n);
}

}  // namespace

EditsResult ApplyRecordEdits(UserDatabase& db, std::span<const RecordEdits> edits,
                             const CurrentCell& current, const UndeleteRights& rights,
                             const std::function<void(const std::string& line)>& told) {
  HeldSignals held;
  EditsResult result;
  for (const RecordEdits& record : edits) {
    if (PendingEndingSignal() != 0) {
      result.stopped = true;
      return result;
    }
    std::vector<std::string> lines;
    int left = 0;
    bool changed = false;
    const WriteStatus status = ChangeUser(db, record.n, [&](UserRecord& user, IndexRecord& entry) {
      // Called once, on the copies read just before the write.
      lines.clear();
      left = 0;
      const UserRecord was_user = user;
      const IndexRecord was_entry = entry;
      const bool deleted = IsDeleted(entry);
      // A deleted record accepts nothing but a lone Status cell; with three other cells, left
      // becomes 3 and the copies stay untouched.
      const bool status_edit = record.cells.size() == 1 && record.cells.front().field == 0;
      if (deleted && !status_edit) {
        // Its rows took no other cell while active: the board deleted it since.
        left = static_cast<int>(record.cells.size());
        lines.push_back(Record(record.n) + ": deleted meanwhile; left as it is.");
        return;
      }
      for (const CellEdit& cell : record.cells) {
        const std::string now = current(cell, record.n, user, deleted);
        const FieldInfo* f = cell.field ? &Field(cell.field) : nullptr;
        // Tested before the base: if the listing showed 70, the edit asks for 71 and the board has
        // already stored 71, the cell counts as neither left nor changed.
        if (SameFieldCell(f, now, cell.now)) continue;  // already as asked
        if (!SameFieldCell(f, now, cell.base)) {
          ++left;
          lines.push_back(Record(record.n) + ", " + cell.label + ": changed meanwhile to " + now +
                          "; left as it is.");
          continue;
        }
        if (!f) {
          if (cell.value.code == 1) {
            ApplyDelete(user, entry);
          } else {
            (void)ApplyUndelete(user, entry, rights.security, rights.timeperday);
          }
          continue;
        }
        StoreFieldValue(*f, cell.value, user, entry);
      }
      changed = user != was_user || entry != was_entry;
    });
    // Told before the status check, so a record whose write fails still gets its messages.
    for (const std::string& line : lines) told(line);
    result.left += left;
    if (!status.ok()) {
      result.status = status;
      return result;
    }
    if (changed) ++result.changed;
  }
  // Catches a signal that came during the last record, which no further loop pass would see.
  if (PendingEndingSignal() != 0) result.stopped = true;
  return result;
}
