#include "startup/run_request.h"

#include <vector>

#include "batch/batch.h"

namespace {

bool IsBatchRequest(std::string_view commandline) {
  return !commandline.empty() && commandline.front() != '?';
}

// The report the options ask for, by its option's name; empty when none.
std::vector<std::string_view> Reports(const ProgramOptions& o) {
  std::vector<std::string_view> reports;
  if (o.list) reports.push_back("--list");
  if (o.check) reports.push_back("--check");
  if (o.stats) reports.push_back("--stats");
  return reports;
}

std::optional<std::string> Conflict(const ProgramOptions& o, std::string_view commandline) {
  const std::vector<std::string_view> reports = Reports(o);
  if (reports.size() > 1) {
    return "drav2: " + std::string(reports[0]) + " and " + std::string(reports[1]) +
           " cannot be given together.";
  }
  if (!reports.empty() && !commandline.empty())
    return "drav2: " + std::string(reports[0]) + " takes no batch request.";
  if (o.format && !o.list && !o.check && !o.stats)
    return "drav2: --format needs --list, --check or --stats.";
  if (o.stats && o.format && *o.format != ListFormat::kJson)
    return "drav2: --stats writes its page, or with --format=json one object.";
  if (o.fields && !o.list) return "drav2: --fields needs --list.";
  if (o.dates && !o.list) return "drav2: --dates needs --list.";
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
  if (options.check) {
    run.mode = RunMode::kCheck;
    run.check_format = options.format;
  }
  if (options.stats) run.mode = RunMode::kStats;
  if (options.dry_run) run.mode = RunMode::kPreview;
  if (options.where) {
    std::variant<Where, WhereError> where = ReadWhere(*options.where);
    if (auto* error = std::get_if<WhereError>(&where)) return RunRequestError{error->message};
    if (run.mode == RunMode::kList) {
      run.list.where = std::get<Where>(std::move(where));
    } else if (run.mode == RunMode::kStats) {
      run.stats.where = std::get<Where>(std::move(where));
    } else {
      if (!IsBatchRequest(commandline) || !IsAllRequest(commandline))
        return RunRequestError{"drav2: --where needs ALL."};
      run.where = std::get<Where>(std::move(where));
    }
  }
  if (run.mode == RunMode::kStats) run.stats.json = options.format == ListFormat::kJson;
  if (run.mode != RunMode::kList) return run;

  run.list.format = options.format.value_or(ListFormat::kTsv);
  std::variant<std::vector<Column>, ColumnsError> columns = ReadColumns(options.fields);
  if (auto* error = std::get_if<ColumnsError>(&columns)) return RunRequestError{error->message};
  run.list.columns = std::get<std::vector<Column>>(std::move(columns));
  if (options.dates == ListDates::kIso) UseIsoDates(run.list.columns);
  return run;
}
