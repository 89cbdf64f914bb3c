#pragma once
// Edits of many users at once, cell by cell, as an edited listing asks for them:
// each record's change made on a fresh copy, as every change is (ChangeUser:
// re-read just before the write, only the changed bytes written, journaled), and
// a cell the board changed since the listing was made left as it is.

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "userdb/field_values.h"
#include "userdb/userfile.h"

// One changed cell of a record.
struct CellEdit {
  int column = 0;     // the caller's column, handed back to CurrentCell
  int field = 0;      // 1-56; 0 for the Status column
  std::string label;  // as messages name the column: "City", "Status"
  std::string base;   // the cell as the listing showed it
  std::string now;    // the cell as edited
  FieldValue value;   // the checked new value; Status: code 1 deleted, 0 active
};

struct RecordEdits {
  int n = 0;
  std::vector<CellEdit> cells;
};

// The column's cell for record n as it is now, in the listing's form.
using CurrentCell =
    std::function<std::string(const CellEdit& cell, int n, const UserRecord& user, bool deleted)>;

// What undeleting gives, from MAIN.CFG.
struct UndeleteRights {
  int16_t security = 0;
  int16_t timeperday = 0;
};

struct [[nodiscard]] EditsResult {
  WriteStatus status;    // the failure that ended the run; ok() when all were done
  int changed = 0;       // records whose bytes changed
  int left = 0;          // cells left as they are: the board changed them meanwhile
  bool stopped = false;  // an ending signal came; it is still pending
};

// Applies the edits in record order, one ChangeUser a record. A cell whose column
// shows for the fresh record something other than the base's value (compared as
// SameFieldCell compares) is left and told: "Record 9, Calls: changed meanwhile to
// 71; left as it is."; a record deleted meanwhile keeps all its cells, "Record 9:
// deleted meanwhile; left as it is.". A Status cell deletes or undeletes as D and
// U do. The ending signals are held for the run; one that comes stops it after
// the record it came in. A failure ends the run.
EditsResult ApplyRecordEdits(UserDatabase& db, std::span<const RecordEdits> edits,
                             const CurrentCell& current, const UndeleteRights& rights,
                             const std::function<void(const std::string& line)>& told);
