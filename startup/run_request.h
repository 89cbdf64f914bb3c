#pragma once
// What the options beyond --help and --version ask the run to be, read into
// types and checked against each other and the request before any file is opened.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "batch/request.h"
#include "report/listing.h"
#include "report/listing_edits.h"
#include "report/stats.h"
#include "startup/options.h"
#include "userdb/where.h"

enum class RunMode {
  kProgram,   // the editor, the syntax summary or a batch request, as the command line says
  kList,      // --list
  kCheck,     // --check
  kStats,     // --stats
  kPreview,   // --dry-run: a batch request that changes nothing
  kStatus,    // --delete, --undelete: a record number or ALL
  kFixIndex,  // --fix-index
  kRecover,   // --recover: what a crash left half done made whole, and nothing else
  kApply,     // --apply=FILE --base=FILE: an edited listing applied
  kEdit,      // --edit: the listing edited in an editor, then applied
  kHistory,   // --history: the runs the journal holds
  kUndo,      // --undo: a run taken back (with --dry-run: shown)
};

struct RunRequest {
  RunMode mode = RunMode::kProgram;
  ListRequest list;                        // kList: its format, columns and selection
  StatsRequest stats;                      // kStats: its form and selection
  std::optional<ListFormat> check_format;  // kCheck: rows in this form; nullopt: lines
  std::optional<Where> where;              // kProgram, kPreview, kStatus: the selection of ALL
  BatchRequest batch;     // kProgram, kPreview, kStatus: the request, read once; checked later
  bool undelete = false;  // kStatus: --undelete
  bool dry_run =
      false;  // kStatus, kFixIndex, kApply, kUndo: change nothing, show what would change
  ListingSources apply;          // kApply: the edited listing and its base, each with its form
  std::optional<uint64_t> undo;  // kUndo: the run --undo=ID names; none: the newest
};

// The fault, "drav2: ...", when the options do not go together or do not read.
struct RunRequestError {
  std::string message;
};

// commandline: as the program sees it (CommandLineText).
std::variant<RunRequest, RunRequestError> ReadRunRequest(const ProgramOptions& options,
                                                         std::string_view commandline);
