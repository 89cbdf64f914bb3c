#include "startup/run_request.h"

#include "batch/batch.h"

namespace {

bool IsBatchRequest(std::string_view commandline) {
  return !commandline.empty() && commandline.front() != '?';
}

std::optional<std::string> Conflict(const ProgramOptions& o, std::string_view commandline) {
  if (o.list && o.check) return "drav2: --list and --check cannot be given together.";
  if ((o.list || o.check) && !commandline.empty())
    return std::string("drav2: ") + (o.list ? "--list" : "--check") + " takes no batch request.";
  if (o.format && !o.list) return "drav2: --format needs --list.";
  if (o.fields && !o.list) return "drav2: --fields needs --list.";
  if (o.where && o.check) return "drav2: --check takes no --where.";
  if (o.dry_run && (o.list || o.check || !IsBatchRequest(commandline)))
    return "drav2: --dry-run needs a batch request.";
  return std::nullopt;
}

}  // namespace

std::variant<RunRequest, RunRequestError> ReadRunRequest(const ProgramOptions& options,
                                                         std::string_view commandline) {
  if (std::optional<std::string> conflict = Conflict(options, commandline))
    return RunRequestError{*conflict};

  RunRequest run;
  if (options.list) run.mode = RunMode::kList;
  if (options.check) run.mode = RunMode::kCheck;
  if (options.dry_run) run.mode = RunMode::kPreview;
  if (options.where) {
    std::variant<Where, WhereError> where = ReadWhere(*options.where);
    if (auto* error = std::get_if<WhereError>(&where)) return RunRequestError{error->message};
    if (run.mode == RunMode::kList) {
      run.list.where = std::get<Where>(std::move(where));
    } else {
      if (!IsBatchRequest(commandline) || !IsAllRequest(commandline))
        return RunRequestError{"drav2: --where needs ALL."};
      run.where = std::get<Where>(std::move(where));
    }
  }
  if (run.mode != RunMode::kList) return run;

  run.list.format = options.format.value_or(ListFormat::kTsv);
  std::variant<std::vector<Column>, ColumnsError> columns =
      ReadColumns(options.fields.value_or(""));
  if (auto* error = std::get_if<ColumnsError>(&columns)) return RunRequestError{error->message};
  run.list.columns = std::get<std::vector<Column>>(std::move(columns));
  return run;
}
