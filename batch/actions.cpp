#include "batch/actions.h"

#include <cstdint>
#include <cstdio>
#include <optional>

#include "platform/ascii.h"
#include "platform/safe_text.h"
#include "platform/signals.h"
#include "userdb/fields.h"
#include "userdb/format.h"
#include "userdb/record_changes.h"

namespace {

constexpr int kResultColor = 10;
constexpr int kFailureColor = 12;
constexpr int kHeldStretch = 512;

double NumberOf(const UserRecord& user, const Member& m) {
  if (m.encoding == Encoding::kReal32) return GetReal(user, m);
  return static_cast<double>(GetInt(user, m));
}

void ApplyNumber(const BatchRequest& req, double value, UserRecord& user) {
  const Member& m = Field(req.field).member;
  switch (req.verb) {
    case BatchAction::kPlus:
      return StoreNumber(user, m, NumberOf(user, m) + value);
    case BatchAction::kMinus:
      return StoreNumber(user, m, NumberOf(user, m) - value);
    case BatchAction::kEqual:
      return StoreNumber(user, m, value);
    default:
      return StoreNumber(user, m, 0);
  }
}

void ApplyText(const BatchRequest& req, const ActionValues& values, UserRecord& user,
               IndexRecord& entry) {
  const FieldInfo& info = Field(req.field);
  const bool clear = req.verb == BatchAction::kClear;
  if (clear && info.kind == FieldKind::kMacro) {
    ClearMacro(user, info.member);
  } else if (req.field == 1 || req.field == 3) {
    StoreNameOrHandle(user, entry, req.field, clear ? "" : values.text, true);
  } else {
    StoreText(user, info.member, clear ? "" : values.text);
  }
}

// A position already as asked keeps its byte, so an off NUL never turns into a blank.
void ApplyLetters(const BatchRequest& req, const ActionValues& values, UserRecord& user) {
  const bool flags = Field(req.field).kind == FieldKind::kFlagLetters;
  for (char letter : values.letters) {
    if (!flags) {
      SetAccFlag(user, letter, values.on);
    } else if (FlagLetterOn(user, letter) != values.on) {
      SetFlagLetter(user, letter, values.on);
    }
  }
}

// The field's value as the record screen shows it, trimmed.
std::string ShownValue(const UserRecord& user, int field, const NetworkTable& networks) {
  const FieldInfo& info = Field(field);
  if (field == kPasswordField) return std::string(kPasswordMask);
  if (info.kind == FieldKind::kForwarding) {
    return Trim(ForwardingText(user, networks.Name(static_cast<int>(GetInt(user, um::fwdtonet)))));
  }
  if (info.kind == FieldKind::kMacro) return Trim(MacroText(user, info.member));
  return Trim(FieldValueText(user, field));
}

// What a run has written that is not yet synced.
struct WrittenSoFar {
  int records = 0;
  int last = 0;
  bool index = false;
  bool user = false;
  void Add(const WriteStatus& status) {
    if (!status.wrote_index && !status.wrote_user) return;
    ++records;
    last = status.recno;
    index = index || status.wrote_index;
    user = user || status.wrote_user;
  }
};

// A failed sync is reported at the last record written.
WriteStatus SyncWritten(UserDatabase& db, const WrittenSoFar& written) {
  if (written.index && !db.idx.Sync().ok()) return FailedAt(kIdxName, written.last);
  if (written.user && !db.dat.Sync().ok()) return FailedAt(kDatName, written.last);
  return WriteStatus{};
}

// A signal that came during a stretch ends the run as soon as the hold is
// lifted; what was written is synced and counted first. Standard error, since
// a line-mode page is printed only at the end of the run.
void SayIfStopped(UserDatabase& db, const WrittenSoFar& written) {
  if (PendingEndingSignal() == 0) return;
  SyncWritten(db, written);
  std::fprintf(stderr, "Stopped by signal after %d records were written.\n", written.records);
}

Message Failure(const WriteStatus& status, int written) {
  return {{kFailureColor, FailureText(status) + "; " + std::to_string(written) +
                              " records were written before it."}};
}

}  // namespace

void ApplyAction(const BatchRequest& req, const ActionValues& values, UserRecord& user,
                 IndexRecord& entry) {
  const Member& m = Field(req.field).member;
  switch (GroupOf(req.field)) {
    case FieldGroup::kText:
      ApplyText(req, values, user, entry);
      break;
    case FieldGroup::kSwitch:
      if (Field(req.field).kind == FieldKind::kForwarding) {
        SwitchForwardingOff(user);  // TRU was refused: forwarding is never switched on
      } else {
        StoreNumber(user, m, req.verb == BatchAction::kTrue ? 1 : 0);
      }
      break;
    case FieldGroup::kDate:
      StoreText(user, m, values.text);
      break;
    case FieldGroup::kNumber:
      ApplyNumber(req, values.number, user);
      break;
    case FieldGroup::kCoded:
      StoreNumber(user, m, values.code);
      break;
    case FieldGroup::kColor:
      StoreNumber(user, m, values.number);
      break;
    case FieldGroup::kLetters:
      ApplyLetters(req, values, user);
      break;
  }
}

BatchResult RunBatchAction(UserDatabase& db, const NetworkTable& networks, BatchRequest& req,
                           const ActionValues& values) {
  req.firstuser = req.allusers ? 1 : req.user;
  req.lastuser = req.user;
  // One sync per file at the end of a run over many records, not one per record.
  const SyncMode sync = req.allusers ? SyncMode::kByCaller : SyncMode::kEachChange;

  WrittenSoFar written;
  int skipped = 0;
  std::string old_text;
  std::string new_text;
  std::optional<HeldSignals> held;
  for (int n = req.firstuser; n <= req.lastuser; ++n) {
    // The ending signals are held over a stretch of records, not record by
    // record, and acted on between two stretches.
    if ((n - req.firstuser) % kHeldStretch == 0) {
      if (held) SayIfStopped(db, written);
      held.reset();
      held.emplace();
    }
    const WriteStatus status = ChangeUser(
        db, n,
        [&](UserRecord& user, IndexRecord& entry) {
          // ALL never changes or revives a deleted user.
          if (req.allusers && IsDeleted(entry)) {
            ++skipped;
            return;
          }
          if (req.allusers) {
            ApplyAction(req, values, user, entry);
            return;
          }
          old_text = ShownValue(user, req.field, networks);
          ApplyAction(req, values, user, entry);
          new_text = ShownValue(user, req.field, networks);
        },
        sync);
    if (!status.ok) {
      SyncWritten(db, written);  // so that the records it counts are on disk
      return {false, Failure(status, written.records)};
    }
    written.Add(status);
  }
  if (sync == SyncMode::kByCaller) {
    if (const WriteStatus status = SyncWritten(db, written); !status.ok) {
      return {false, Failure(status, written.records - 1)};
    }
  }
  if (req.allusers) SayIfStopped(db, written);

  if (req.allusers) {
    return {true,
            {{kResultColor, std::to_string(written.records) + " records changed, " +
                                std::to_string(skipped) + " deleted records skipped."}}};
  }
  return {true,
          {{kResultColor, "Record " + std::to_string(req.user) + ", " +
                              std::string(Field(req.field).label) + " " + old_text + " -> " +
                              new_text}}};
}
