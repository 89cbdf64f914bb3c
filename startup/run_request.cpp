/*
 * Turns the parsed options and the command line into one RunRequest, or into the message that
 * refuses them. ReadRunRequest calls Conflict first, and its later steps lean on what that has
 * ruled out, such as --apply without --base. Conflict asks the listing, journal and whole-record
 * checks in turn, and the first fault found is the one told. After that the mode is chosen, and
 * the paths, run number, selection and columns are read into the fields that mode uses.
 */
#include "startup/run_request.h"

#include <filesystem>
#include <vector>

#include "base/safe_text.h"
#include "report/listing_reader.h"

namespace {

// An empty command line or one starting with '?' is not a batch request; ReadRunRequest then
// leaves run.batch at its defaults.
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

// The requests beyond a field's change, by their option's name.
std::vector<std::string_view> WholeRecordRequests(const ProgramOptions& o) {
  std::vector<std::string_view> requests;
  if (o.delete_users) requests.push_back("--delete");
  if (o.undelete_users) requests.push_back("--undelete");
  if (o.fix_index) requests.push_back("--fix-index");
  return requests;
}

// Checks --delete, --undelete and --fix-index; without one of them it finds nothing and Conflict
// goes on to its own tests. Reports are put before requests, so --delete with --list is told as
// "--list and --delete cannot be given together."
std::optional<std::string> WholeRecordConflict(const ProgramOptions& o,
                                               std::string_view commandline) {
  std::vector<std::string_view> given = Reports(o);
  const std::vector<std::string_view> requests = WholeRecordRequests(o);
  if (requests.empty()) return std::nullopt;
  given.insert(given.end(), requests.begin(), requests.end());
  if (given.size() > 1) {
    return "drav2: " + std::string(given[0]) + " and " + std::string(given[1]) +
           " cannot be given together.";
  }
  if (o.fix_index && !commandline.empty()) return "drav2: --fix-index takes no request.";
  if (o.fix_index && o.where) return "drav2: --fix-index takes no --where.";
  // Just one request is left at this point, as two would have been refused above, so requests[0]
  // names the right option.
  if (!o.fix_index && (commandline.empty() || !IsBatchRequest(commandline)))
    return "drav2: " + std::string(requests[0]) + " needs a record number or ALL.";
  // No report can be present here, so these options are refused without testing for --list,
  // --check or --stats.
  if (o.fields) return "drav2: --fields needs --list.";
  if (o.dates) return "drav2: --dates needs --list.";
  if (o.format) return "drav2: --format needs --list, --check or --stats.";
  return std::nullopt;
}

// --apply and --edit take the users from the listing, and nothing else besides.
std::optional<std::string> ListingEditConflict(const ProgramOptions& o,
                                               std::string_view commandline) {
  if (o.base && !o.apply) return "drav2: --base needs --apply.";
  if (!o.apply && !o.edit) return std::nullopt;
  const std::string name = o.apply ? "--apply" : "--edit";
  if (o.apply && o.edit) return std::string("drav2: --apply and --edit cannot be given together.");
  std::vector<std::string_view> given = Reports(o);
  for (std::string_view request : WholeRecordRequests(o)) given.push_back(request);
  // --history and --undo are not gathered here: JournalConflict refuses them, as it counts --apply
  // and --edit among the other options.
  if (o.recover) given.push_back("--recover");
  if (!given.empty())
    return "drav2: " + name + " and " + std::string(given[0]) + " cannot be given together.";
  if (!commandline.empty()) return "drav2: " + name + " takes no batch request.";
  if (o.apply && !o.base)
    return std::string("drav2: --apply needs --base, the listing the edit started from.");
  if (o.apply && (o.where || o.fields))
    return std::string("drav2: --apply takes no --where or --fields: the listing chose them.");
  if (o.edit && o.dry_run)
    return std::string("drav2: --edit shows its changes and asks first; it takes no --dry-run.");
  return std::nullopt;
}

// -C enters the board's directory before the files are read; the listings are the
// caller's, named from where drav2 was started (drav2 -C DIR --list > users.tsv).
std::string InCallersDirectory(const ProgramOptions& o, const std::string& path) {
  if (!o.board || path.empty() || path.front() == '/') return path;
  std::error_code error;
  // The path is completed from the current directory, so this must run before -C takes effect.
  // Started in /work, "users.tsv" becomes "/work/users.tsv". If the directory cannot be told, the
  // path stays as given.
  const std::filesystem::path full = std::filesystem::absolute(path, error);
  return error ? path : full.string();
}

// The form a listing is read in: --format, or its name's ending.
std::optional<ListFormat> FormOf(const ProgramOptions& o, const std::string& path) {
  return o.format ? o.format : FormatOfName(path);
}

// --recover, --history and --undo work on the journal and take nothing else but
// -C, --dosbox and --color (and --undo a --dry-run).
std::optional<std::string> JournalConflict(const ProgramOptions& o, std::string_view commandline) {
  // Leaves out --dry-run, --recover, --history and --undo, which the tests below weigh one by one,
  // because --undo may go with --dry-run and the other two may not.
  const bool others = o.list || o.check || o.stats || o.where || o.fields || o.dates || o.format ||
                      !WholeRecordRequests(o).empty() || o.apply || o.edit || o.base ||
                      !commandline.empty();
  if (o.recover && (others || o.dry_run || o.history || o.undo))
    return "drav2: --recover is given alone.";
  if (o.history && (others || o.dry_run || o.undo)) return "drav2: --history is given alone.";
  if (o.undo && others) return "drav2: --undo takes only --dry-run.";
  return std::nullopt;
}

std::optional<std::string> Conflict(const ProgramOptions& o, std::string_view commandline) {
  if (o.apply || o.edit || o.base) {
    if (std::optional<std::string> conflict = ListingEditConflict(o, commandline)) return conflict;
  }
  if (std::optional<std::string> conflict = JournalConflict(o, commandline)) return conflict;
  // These are fully checked by now. Going on would refuse valid runs: --undo --dry-run has no
  // batch request, which the last test below demands, and --edit --format has no --list.
  if (o.undo || o.apply || o.edit) return std::nullopt;
  if (std::optional<std::string> conflict = WholeRecordConflict(o, commandline)) return conflict;
  // Stops for the same reason: --fix-index --dry-run has an empty command line and would fail the
  // last test.
  if (!WholeRecordRequests(o).empty()) return std::nullopt;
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
  // --stats needs no mention: a report with a command line was refused above, so with --stats the
  // command line is empty and the last condition holds.
  if (o.dry_run && (o.list || o.check || !IsBatchRequest(commandline)))
    return "drav2: --dry-run needs a batch request.";
  return std::nullopt;
}

// A run's id as --history shows it: decimal digits, not 0.
std::optional<uint64_t> RunId(std::string_view text) {
  uint64_t id = 0;
  for (char ch : text) {
    // The bound is tested before multiplying, so id * 10 + 9 still fits in 64 bits. The largest
    // number taken is 18446744073709551609. Leading zeros are accepted, so "007" is run 7; empty
    // text leaves id at 0 and is refused below.
    if (ch < '0' || ch > '9' || id > (UINT64_MAX - 9) / 10) return std::nullopt;
    id = id * 10 + static_cast<uint64_t>(ch - '0');
  }
  if (id == 0) return std::nullopt;
  return id;
}

}  // namespace

std::variant<RunRequest, RunRequestError> ReadRunRequest(const ProgramOptions& options,
                                                         std::string_view commandline) {
  if (std::optional<std::string> conflict = Conflict(options, commandline))
    return RunRequestError{*conflict};

  RunRequest run;
  // The order matters, as a later line overrides an earlier one: --dry-run --delete first becomes
  // kPreview and then kStatus, and run.dry_run keeps the wish to change nothing.
  if (options.list) run.mode = RunMode::kList;
  if (options.check) {
    run.mode = RunMode::kCheck;
    run.check_format = options.format;
  }
  if (options.stats) run.mode = RunMode::kStats;
  if (options.dry_run) run.mode = RunMode::kPreview;
  if (options.delete_users || options.undelete_users) run.mode = RunMode::kStatus;
  if (options.fix_index) run.mode = RunMode::kFixIndex;
  run.undelete = options.undelete_users;
  run.dry_run = options.dry_run;
  if (options.recover) run.mode = RunMode::kRecover;
  if (IsBatchRequest(commandline)) run.batch = ReadBatchRequest(commandline);
  if (options.apply) {
    run.mode = RunMode::kApply;
    // Both forms are tested here so that they can be dereferenced below. options.base is known to
    // be set, since Conflict refuses --apply without it.
    for (const std::string* path : {&*options.apply, &*options.base}) {
      if (!FormOf(options, *path))
        return RunRequestError{"drav2: the form of " + EchoedText(*path) +
                               " is not told by its name (.tsv, .csv, .json, .jsonl); give "
                               "--format."};
    }
    run.apply = {InCallersDirectory(options, *options.apply), *FormOf(options, *options.apply),
                 InCallersDirectory(options, *options.base), *FormOf(options, *options.base)};
    // Returns early because the selection and columns read below do not apply: --where and
    // --fields were refused with --apply.
    return run;
  }
  if (options.edit) run.mode = RunMode::kEdit;
  if (options.history) run.mode = RunMode::kHistory;
  if (options.undo) {
    run.mode = RunMode::kUndo;
    // A bare --undo leaves run.undo unset, which stands for the newest run.
    if (!options.undo->empty()) {
      std::optional<uint64_t> id = RunId(*options.undo);
      if (!id)
        return RunRequestError{"drav2: --undo=ID takes a run's number from drav2 --history."};
      run.undo = id;
    }
  }
  // The selection goes to the field its mode reads: list for --list and --edit, stats for --stats,
  // and run.where for the rest.
  if (options.where) {
    std::variant<Where, WhereError> where = ReadWhere(*options.where);
    if (auto* error = std::get_if<WhereError>(&where)) return RunRequestError{error->message};
    if (run.mode == RunMode::kList || run.mode == RunMode::kEdit) {
      run.list.where = std::get<Where>(std::move(where));
    } else if (run.mode == RunMode::kStats) {
      run.stats.where = std::get<Where>(std::move(where));
    } else {
      // run.batch was filled only for a batch request, so that is tested before allusers. A
      // selection beside a single record number is refused.
      if (!IsBatchRequest(commandline) || !run.batch.allusers)
        return RunRequestError{"drav2: --where needs ALL."};
      run.where = std::get<Where>(std::move(where));
    }
  }
  // An absent --format compares unequal to kJson, so json is then false.
  if (run.mode == RunMode::kStats) run.stats.json = options.format == ListFormat::kJson;
  if (run.mode != RunMode::kList && run.mode != RunMode::kEdit) return run;

  run.list.format = options.format.value_or(ListFormat::kTsv);
  std::variant<std::vector<Column>, ColumnsError> columns = ReadColumns(options.fields);
  if (auto* error = std::get_if<ColumnsError>(&columns)) return RunRequestError{error->message};
  run.list.columns = std::get<std::vector<Column>>(std::move(columns));
  // Works on the columns just read, so it must follow them; without --dates they stay as they are.
  if (options.dates == ListDates::kIso) UseIsoDates(run.list.columns);
  return run;
}
