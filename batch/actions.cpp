#include "batch/actions.h"

#include <cstdint>
#include <optional>

#include "base/ascii.h"
#include "base/output_channel.h"
#include "base/safe_text.h"
#include "base/signals.h"
#include "batch/result_text.h"
#include "batch/shown_value.h"
#include "batch/unfinished_run.h"
#include "userdb/change_range.h"
#include "userdb/fields.h"
#include "userdb/format.h"
#include "userdb/record_changes.h"

namespace {

constexpr int kResultColor = 10;
constexpr int kFailureColor = 12;

void ApplyNumber(const BatchChange& change, double value, UserRecord& user) {
  const Member& m = Field(change.field).member;
  switch (change.verb) {
    case BatchAction::kPlus:
      return StoreNumber(user, m, NumberOf(user.bytes, m) + value);
    case BatchAction::kMinus:
      return StoreNumber(user, m, NumberOf(user.bytes, m) - value);
    case BatchAction::kEqual:
      return StoreNumber(user, m, value);
    default:
      return StoreNumber(user, m, 0);
  }
}

void ApplyText(const BatchChange& change, UserRecord& user, IndexRecord& entry) {
  const FieldInfo& info = Field(change.field);
  const bool clear = change.verb == BatchAction::kClear;
  const std::string& text = change.values.text;
  if (clear && info.kind == FieldKind::kMacro) {
    ClearMacro(user, info.member);
  } else if (change.field == 1 || change.field == 3) {
    StoreNameOrHandle(user, entry, change.field, clear ? "" : text, true);
  } else {
    StoreText(user, info.member, clear ? "" : text);
  }
}

// A position already as asked keeps its byte, so an off NUL never turns into a blank.
void ApplyLetters(const BatchChange& change, UserRecord& user) {
  const ActionValues& values = change.values;
  const bool flags = Field(change.field).kind == FieldKind::kFlagLetters;
  for (char letter : values.letters) {
    if (!flags) {
      SetAccFlag(user, letter, values.on);
    } else if (FlagLetterOn(user, letter) != values.on) {
      SetFlagLetter(user, letter, values.on);
    }
  }
}

// One record's failed read or write says that 0 records were written before it,
// as ALL's does; a refusal of the files' state says only what it is.
Message Failure(const WriteStatus& status) {
  std::string text = FailureText(status);
  if (status.fault == ChangeFault::kReadFailed || status.fault == ChangeFault::kWriteFailed)
    text += "; 0 records were written before it";
  return {{kFailureColor, text + "."}};
}

// The signals are held around the change and its report: one that comes meanwhile
// ends the program as the hold is lifted, after a change done, never before a
// failure is told.
BatchResult RunOne(UserDatabase& db, const NetworkTable& networks, const BatchChange& change,
                   int n) {
  HeldSignals held;
  std::string old_text;
  std::string new_text;
  const WriteStatus status = ChangeUser(db, n, [&](UserRecord& user, IndexRecord& entry) {
    old_text = ShownValue(user, change.field, networks);
    ApplyAction(change, user, entry);
    new_text = ShownValue(user, change.field, networks);
  });
  if (status.fault == ChangeFault::kInterrupted) {
    // Stopped while it waited for another run's change: as ALL stops, before it wrote.
    StandardError().WriteNow(StopText(0) + "\n");
    return {false, {}};
  }
  if (!status.ok()) {
    BatchResult failed{false, {Failure(status)}};
    if (TakePendingEndingSignals() != 0) failed.lines.push_back({{kFailureColor, StopText(0)}});
    return failed;
  }
  const Message line{{kResultColor, ChangeLineText(n, change.field, old_text, new_text)}};
  return {true, {line}};
}

BatchResult RunAll(UserDatabase& db, const BatchPlan& plan) {
  HeldSignals held;
  const RecordSelection& selection = plan.selection;
  AllCounts counts;
  if (selection.where) counts.unmatched = 0;
  int matched = 0;
  const NumberedChange change = [&](int n, UserRecord& user, IndexRecord& entry, RangePass pass) {
    const int counted = pass == RangePass::kWrite ? 1 : 0;
    // The selection reads the fresh copy of the stretch, as the change does.
    switch (selection.Choose(n, user.bytes, IsDeleted(entry))) {
      case Choice::kDeleted:
        counts.skipped += counted;
        return;
      case Choice::kUnmatched:
        *counts.unmatched += counted;
        return;
      case Choice::kChosen:
        matched += counted;
        ApplyAction(plan.change, user, entry);
        return;
    }
  };
  const RangeResult result = ChangeUserRange(db, selection.first, selection.last, change);
  if (result.stopped || !result.status.ok()) return {false, UnfinishedRunLines(result)};
  // A matched record whose bytes the change left as they were was not written.
  counts.changed = result.written;
  counts.held = matched - result.written;
  const Message line{{kResultColor, AllResultText(ChangeTense::kChanged, counts)}};
  return {true, {line}};
}

}  // namespace

void ApplyAction(const BatchChange& change, UserRecord& user, IndexRecord& entry) {
  const Member& m = Field(change.field).member;
  const ActionValues& values = change.values;
  switch (GroupOf(change.field)) {
    case FieldGroup::kText:
      ApplyText(change, user, entry);
      break;
    case FieldGroup::kSwitch:
      if (Field(change.field).kind == FieldKind::kForwarding) {
        SwitchForwardingOff(user);  // TRU was refused: forwarding is never switched on
      } else {
        StoreNumber(user, m, change.verb == BatchAction::kTrue ? 1 : 0);
      }
      break;
    case FieldGroup::kDate:
      StoreText(user, m, values.text);
      break;
    case FieldGroup::kNumber:
      ApplyNumber(change, values.number, user);
      break;
    case FieldGroup::kCoded:
      StoreNumber(user, m, values.code);
      break;
    case FieldGroup::kColor:
      StoreNumber(user, m, values.number);
      break;
    case FieldGroup::kLetters:
      ApplyLetters(change, user);
      break;
  }
}

BatchResult RunBatchAction(UserDatabase& db, const NetworkTable& networks, const BatchPlan& plan) {
  if (plan.selection.all) return RunAll(db, plan);
  return RunOne(db, networks, plan.change, plan.selection.first);
}
