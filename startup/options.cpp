#include "startup/options.h"

#include <algorithm>
#include <array>

#include "base/safe_text.h"
#include "batch/batch.h"

namespace {

constexpr std::array kOptions = {
    Option{"--help", "-h", OptionValue::kNone, "", "show this help and exit",
           [](ProgramOptions& o, std::string_view) {
             o.help = true;
             return std::string();
           }},
    Option{"--version", "-V", OptionValue::kNone, "", "show the version and exit",
           [](ProgramOptions& o, std::string_view) {
             o.version = true;
             return std::string();
           }},
    Option{"--list", "", OptionValue::kNone, "", "list the users, a line each, and exit",
           [](ProgramOptions& o, std::string_view) {
             o.list = true;
             return std::string();
           }},
    Option{"--format", "", OptionValue::kRequired, "FORMAT",
           "tsv (default), csv or json; --stats: json",
           [](ProgramOptions& o, std::string_view v) {
             if (v == "tsv") o.format = ListFormat::kTsv;
             if (v == "csv") o.format = ListFormat::kCsv;
             if (v == "json") o.format = ListFormat::kJson;
             return o.format ? std::string() : "drav2: --format must be tsv, csv or json.";
           },
           "tsv csv json"},
    Option{"--dates", "", OptionValue::kRequired, "DATES", "stored (default) or iso: YYYY-MM-DD",
           [](ProgramOptions& o, std::string_view v) {
             if (v == "stored") o.dates = ListDates::kStored;
             if (v == "iso") o.dates = ListDates::kIso;
             return o.dates ? std::string() : "drav2: --dates must be stored or iso.";
           },
           "stored iso"},
    Option{"--fields", "", OptionValue::kRequired, "LIST",
           "the fields listed: 1,3,19-24 or Name,Security",
           [](ProgramOptions& o, std::string_view v) {
             o.fields = std::string(v);
             return std::string();
           }},
    Option{"--where", "", OptionValue::kRequired, "EXPR",
           "only users that match, for --list, --stats or ALL",
           [](ProgramOptions& o, std::string_view v) {
             o.where = std::string(v);
             return std::string();
           }},
    Option{"--check", "", OptionValue::kNone, "", "report all that is wrong, change nothing",
           [](ProgramOptions& o, std::string_view) {
             o.check = true;
             return std::string();
           }},
    Option{"--stats", "", OptionValue::kNone, "", "a picture of the user base on one page",
           [](ProgramOptions& o, std::string_view) {
             o.stats = true;
             return std::string();
           }},
    Option{"--board", "-C", OptionValue::kRequired, "DIR",
           "run as if started in DIR, the board's main directory",
           [](ProgramOptions& o, std::string_view v) {
             o.board = std::string(v);
             return std::string();
           }},
    Option{"--dosbox", "", OptionValue::kRequired, "FILE",
           "map the drives a DOSBox configuration mounts",
           [](ProgramOptions& o, std::string_view v) {
             o.dosbox = std::string(v);
             return std::string();
           }},
    Option{"--color", "", OptionValue::kRequired, "WHEN",
           "line mode's colours: auto (default), always, never",
           [](ProgramOptions& o, std::string_view v) {
             if (v == "auto") {
               o.color = ColorWhen::kAuto;
             } else if (v == "always") {
               o.color = ColorWhen::kAlways;
             } else if (v == "never") {
               o.color = ColorWhen::kNever;
             } else {
               return std::string("drav2: --color must be auto, always or never.");
             }
             return std::string();
           },
           "auto always never"},
    Option{"--dry-run", "", OptionValue::kNone, "", "show what a request would change",
           [](ProgramOptions& o, std::string_view) {
             o.dry_run = true;
             return std::string();
           }},
    Option{"--delete", "", OptionValue::kNone, "", "delete the user N, or ALL: --delete N",
           [](ProgramOptions& o, std::string_view) {
             o.delete_users = true;
             return std::string();
           }},
    Option{"--undelete", "", OptionValue::kNone, "", "undelete the user N, or ALL",
           [](ProgramOptions& o, std::string_view) {
             o.undelete_users = true;
             return std::string();
           }},
    Option{"--fix-index", "", OptionValue::kNone, "", "mend the index; deleted users stay deleted",
           [](ProgramOptions& o, std::string_view) {
             o.fix_index = true;
             return std::string();
           }},
    Option{"--edit", "", OptionValue::kNone, "",
           "edit the listing in $VISUAL or $EDITOR, then apply it",
           [](ProgramOptions& o, std::string_view) {
             o.edit = true;
             return std::string();
           }},
    Option{"--apply", "", OptionValue::kRequired, "FILE",
           "apply an edited listing, made from the --base one",
           [](ProgramOptions& o, std::string_view v) {
             o.apply = std::string(v);
             return std::string();
           }},
    Option{"--base", "", OptionValue::kRequired, "FILE", "the listing an --apply edit started from",
           [](ProgramOptions& o, std::string_view v) {
             o.base = std::string(v);
             return std::string();
           }},
    Option{"--recover", "", OptionValue::kNone, "",
           "finish or undo what a crash left half done, and exit",
           [](ProgramOptions& o, std::string_view) {
             o.recover = true;
             return std::string();
           }},
    Option{"--history", "", OptionValue::kNone, "", "the runs the journal holds, newest first",
           [](ProgramOptions& o, std::string_view) {
             o.history = true;
             return std::string();
           }},
    Option{"--undo", "", OptionValue::kOptional, "ID",
           "undo the newest run, or run ID; --dry-run: show it",
           [](ProgramOptions& o, std::string_view v) {
             o.undo = std::string(v);
             return std::string();
           }},
};

bool IsDigit(char ch) {
  return ch >= '0' && ch <= '9';
}

// "-5", "-.5": a negative number, which only a request begins with.
bool IsNegativeNumber(std::string_view arg) {
  if (arg.size() < 2 || arg[0] != '-') return false;
  return IsDigit(arg[1]) || (arg[1] == '.' && arg.size() > 2 && IsDigit(arg[2]));
}

bool IsOption(std::string_view arg) {
  return arg.starts_with('-') && !IsNegativeNumber(arg);
}

// A long option's name ends at its "="; a single-dash argument is a name whole.
std::string_view NameOf(std::string_view arg) {
  if (!arg.starts_with("--")) return arg;
  return arg.substr(0, arg.find('='));
}

const Option* FindOption(std::string_view name) {
  for (const Option& option : kOptions)
    if (name == option.name || (!option.short_name.empty() && name == option.short_name))
      return &option;
  return nullptr;
}

// Applies one option argument; returns the fault, empty when none. next: the
// value of a short option that takes the next argument (-C DIR), else null.
std::string ApplyOption(std::string_view arg, const std::string* next, ProgramOptions& options,
                        std::vector<const Option*>& given) {
  const std::string_view name = NameOf(arg);
  const Option* option = FindOption(name);
  if (!option) return "drav2: unknown option " + EchoedText(name);
  if (std::find(given.begin(), given.end(), option) != given.end())
    return "drav2: " + std::string(option->name) + " is given twice.";
  given.push_back(option);
  // An empty file or directory is a slip (an unset shell variable), never "none".
  const bool names_a_path = option->value_name == "FILE" || option->value_name == "DIR";
  if (next) {
    if (names_a_path && next->empty())
      return "drav2: option " + std::string(name) + " needs a value: " + std::string(name) + " " +
             std::string(option->value_name);
    return option->apply(options, *next);
  }
  const size_t equals = arg.find('=');
  const bool has_value = name.size() < arg.size();
  if (option->value == OptionValue::kNone && has_value)
    return "drav2: option " + std::string(option->name) + " takes no value";
  if ((option->value == OptionValue::kOptional || names_a_path) && has_value &&
      equals + 1 == arg.size())
    return "drav2: option " + std::string(option->name) +
           " needs a value after =: " + std::string(option->name) + "=" +
           std::string(option->value_name);
  if (option->value == OptionValue::kRequired && !has_value)
    return "drav2: option " + std::string(option->name) +
           " needs a value: " + std::string(option->name) + "=" + std::string(option->value_name);
  return option->apply(options, has_value ? arg.substr(equals + 1) : std::string_view());
}

bool IsKnownOption(std::string_view arg) {
  return FindOption(NameOf(arg)) != nullptr;
}

// An argument as it could be typed back into a shell.
std::string ShellWord(std::string_view arg) {
  const bool plain = !arg.empty() && arg.find_first_not_of(
                                         "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                         "0123456789_-=,.:/+%@") == std::string_view::npos;
  if (plain) return std::string(arg);
  std::string quoted = "'";
  for (char ch : arg) quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
  return quoted + "'";
}

// The request's trailing known options moved in front of it, after the options given
// before it (which stay: --delete ALL --dry-run is --delete --dry-run ALL), in the forms
// a refusal shows (the board's code page, the password masked).
std::string Misplaced(std::span<const std::string> before, std::span<const std::string> request) {
  size_t first = request.size();
  while (first > 1 && IsKnownOption(request[first - 1])) --first;
  if (first == request.size()) return "";
  std::string line = "Options go before the request: drav2";
  for (const std::string& arg : before)
    if (arg != "--") line += " " + ShownForm(ShellWord(arg));
  for (size_t i = first; i < request.size(); ++i) line += " " + ShownForm(ShellWord(request[i]));
  return line + " " + SafeCommandLine(JoinRequest(request.first(first)));
}

}  // namespace

std::span<const Option> OptionTable() {
  return kOptions;
}

OptionReading ReadOptions(std::span<const std::string> args) {
  OptionReading reading;
  std::vector<const Option*> given;
  size_t i = 0;
  for (; i < args.size() && IsOption(args[i]); ++i) {
    if (args[i] == "--") {
      ++i;
      break;
    }
    const Option* option = FindOption(NameOf(args[i]));
    const bool takes_next =
        option && option->value == OptionValue::kRequired && args[i] == option->short_name;
    if (takes_next && i + 1 == args.size()) {
      reading.error = "drav2: option " + args[i] + " needs a value: " + args[i] + " " +
                      std::string(option->value_name);
      return reading;
    }
    const std::string& arg = args[i];
    const std::string* next = takes_next ? &args[++i] : nullptr;
    reading.error = ApplyOption(arg, next, reading.options, given);
    if (!reading.error.empty()) return reading;
  }
  reading.request.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
  reading.options.misplaced =
      Misplaced(std::span(args).first(i), std::span<const std::string>(reading.request));
  return reading;
}

std::string JoinRequest(std::span<const std::string> request) {
  std::string line;
  for (size_t i = 0; i < request.size(); ++i) {
    if (i > 0) line += ' ';
    line += request[i];
  }
  return line;
}
