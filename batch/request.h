#pragma once
// A batch request as read from the command line, and every check it must pass
// before any record is touched.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The actions a request can name, by the first three letters of token 3.
enum class BatchAction {
  kNone,
  kUnknown,
  kPlus,
  kMinus,
  kEqual,
  kClear,
  kTrue,
  kFalse,
  kDate,
  kColor,
  kFlag
};
// Each action by its whole word; a request names it by the word's first three letters.
struct ActionName {
  std::string_view word;  // "PLUS"
  BatchAction action;
};
std::span<const ActionName> ActionNames();

// kNone for an empty text, kUnknown for one that names no action.
BatchAction ReadAction(std::string_view action);

// Why validation refused a request; the numbers are the five batch error codes.
enum class RequestError {
  kNone = 0,
  kUserNumber = 1,
  kFieldNumber = 2,
  kNoAction = 3,
  kUnknownAction = 4,
  kActionNotForField = 5,
};

// The request as the command line gives it, read once and never changed after.
struct BatchRequest {
  int user = 0;  // record number from token 1; unused when allusers
  bool allusers = false;
  bool target_only = false;  // nothing follows token 1
  int field = 0;             // from token 2; 0 when it names no field
  std::string action;        // the first three characters of token 3, as messages show it
  BatchAction verb = BatchAction::kNone;  // action, read once
  std::string value1;                     // token 4
  std::string value2;                     // token 5

  // What the messages and the value checks need beyond the members above.
  std::string user_printed;       // token 1's number in print form
  std::string field_printed;      // token 2's
  std::string run_before_value1;  // the delimiters that separated value 1 from token 3
  std::string run_before_value2;  // and value 2 from value 1
  std::string first_dropped;      // the first token after the fifth, which the split drops
  bool password = false;          // field 6: no value is ever shown
};

// Splits the command line and reads the request's members; validates nothing.
BatchRequest ReadBatchRequest(std::string_view commandline);

// The first failing test of the five codes against count records; kNone when all pass.
RequestError ValidateRequest(const BatchRequest& req, int count);
bool IsKnownAction(std::string_view action);
// Which values an action takes on a field.
struct ActionNeeds {
  bool value1 = false;
  bool value2 = false;
};
// The values the action needs when the field accepts it; nullopt when it does not.
std::optional<ActionNeeds> ActionFitsField(int field, BatchAction action);
// Whether a request may name the action on the field at all: it fits the field and
// the value checks do not refuse it for the field (TRUE on field 10).
bool FieldTakesAction(int field, BatchAction action);
// One name, handle or password for every user is never a sound request: ALL is
// refused on fields 1, 3 and 6.
bool AllowsAll(int field);

// One line of output: runs of text, each in its colour on 0.
struct MessagePart {
  int color;
  std::string text;
  bool operator==(const MessagePart&) const = default;
};
using Message = std::vector<MessagePart>;

// The message of a refusing code.
Message ErrorMessage(const BatchRequest& req, RequestError error);

// How batch treats a field: which actions it takes and how values are stored.
enum class FieldGroup { kText, kSwitch, kDate, kNumber, kCoded, kLetters, kColor };
// REQUIRES: 1 <= field <= 56.
FieldGroup GroupOf(int field);

// The values of a request that passed every check, ready to store.
struct ActionValues {
  std::string text;     // EQU text and DAT date, in CP437
  double number = 0;    // PLU, MIN, EQU numbers; COL
  int code = 0;         // coded EQU: the value stored
  std::string letters;  // FLA
  bool on = false;      // FLA ON
};

// The refusals beyond the five codes, for a request that passed validation and
// whose action needs `needs`: nullopt when the request can run, with values filled in.
std::optional<Message> CheckValues(const BatchRequest& req, ActionNeeds needs,
                                   ActionValues* values);
