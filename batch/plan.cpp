#include "batch/plan.h"

std::variant<BatchPlan, Message> PlanBatchRequest(const BatchRequest& req, int count,
                                                  const Where* where) {
  const RequestError error = ValidateRequest(req, count);
  if (error != RequestError::kNone) return ErrorMessage(req, error);
  BatchPlan plan;
  // Validation passed, so the action fits the field.
  const ActionNeeds needs = ActionFitsField(req.field, req.verb).value_or(ActionNeeds{});
  if (std::optional<Message> refusal = CheckValues(req, needs, &plan.change.values))
    return *refusal;
  plan.change.field = req.field;
  plan.change.verb = req.verb;
  // ALL never changes or revives a deleted user.
  plan.selection =
      req.allusers ? AllRecords(count, DeletedUsers::kSkipped, where) : OneRecord(req.user);
  return plan;
}
