#pragma once
// The Linux options that may lead the command line. No batch request starts
// with "-" unless with a negative number, so every leading argument that begins
// with "-" and is not a number is an option, up to a lone "--"; from the first
// other argument on, everything is the DOS-style request. Single-dash options
// are never bundled: "-hV" is one unknown option. A long option's value is given
// as --name=value; -C takes the next argument, as git -C and make -C do.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "report/list_format.h"
#include "terminal/colors.h"

// What the options asked for, handed on to the rest of the run.
struct ProgramOptions {
  bool help = false;
  bool version = false;
  bool list = false;
  bool check = false;
  bool stats = false;
  bool dry_run = false;
  bool delete_users = false;  // --delete: the request is a record number or ALL
  bool undelete_users = false;
  bool fix_index = false;
  bool recover = false;
  bool edit = false;                 // --edit: the listing in an editor, then applied
  std::optional<std::string> apply;  // --apply=FILE: an edited listing
  std::optional<std::string> base;   // --base=FILE: the listing the edit started from
  bool history = false;
  // --undo, or --undo=ID: the run's id as given; checked when the request is read.
  std::optional<std::string> undo;
  std::optional<ListFormat> format;
  std::optional<ListDates> dates;
  // As given; read into their types, and checked together, before any file is opened.
  std::optional<std::string> fields;
  std::optional<std::string> where;
  // When the request ends in known options, the line that shows them in front:
  // "Options go before the request: drav2 --dry-run ALL 20 EQU 1"; else empty.
  // A refused request adds it under its message.
  std::string misplaced;
  std::optional<std::string> board;    // -C DIR, --board=DIR: the board's main directory
  std::optional<std::string> dosbox;   // --dosbox=FILE: the emulator's drive mounts
  ColorWhen color = ColorWhen::kAuto;  // line mode's colours
};

// kRequired: given as --name=value, or after its short name as the next argument.
// kOptional: --name alone, or --name=value.
enum class OptionValue { kNone, kRequired, kOptional };

// One row per option: a new option is a row here plus the member it sets.
struct Option {
  std::string_view name;        // "--help"
  std::string_view short_name;  // "-h", or empty
  OptionValue value;
  std::string_view value_name;  // shown in the help text as --name=VALUE
  std::string_view help;        // its line in the help text
  // Sets the member; returns the fault ("drav2: ...") for a value it cannot use, else "".
  std::string (*apply)(ProgramOptions& options, std::string_view value);
  std::string_view choices = {};  // the values it takes, when they are few: "tsv csv json"
};

std::span<const Option> OptionTable();

struct OptionReading {
  ProgramOptions options;
  std::vector<std::string> request;  // the arguments from the first non-option on
  std::string error;                 // the first fault, "drav2: ..."; empty when none
};

// args: the arguments after the program name. Reading stops at the first fault;
// an option given twice is one ("drav2: --where is given twice.").
OptionReading ReadOptions(std::span<const std::string> args);

// The request's arguments joined by single blanks, as the DOS command line was.
std::string JoinRequest(std::span<const std::string> request);
