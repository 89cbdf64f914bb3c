#include "startup/options.h"

#include <array>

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
           }},
    Option{"--fields", "", OptionValue::kRequired, "LIST", "the fields listed: 1,3,19-24",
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
    Option{"--dry-run", "", OptionValue::kNone, "", "show what a request would change",
           [](ProgramOptions& o, std::string_view) {
             o.dry_run = true;
             return std::string();
           }},
};

bool IsOption(std::string_view arg) {
  if (arg.starts_with("--")) return true;
  for (const Option& option : kOptions)
    if (!option.short_name.empty() && arg == option.short_name) return true;
  return false;
}

const Option* FindOption(std::string_view name) {
  for (const Option& option : kOptions)
    if (name == option.name || (!option.short_name.empty() && name == option.short_name))
      return &option;
  return nullptr;
}

// Applies one option argument; returns the fault, empty when none.
std::string ApplyOption(std::string_view arg, ProgramOptions& options) {
  const size_t equals = arg.find('=');
  const std::string_view name = arg.substr(0, equals);
  const Option* option = FindOption(name);
  if (!option) return "drav2: unknown option " + std::string(name);
  const bool has_value = equals != std::string_view::npos;
  if (option->value == OptionValue::kNone && has_value)
    return "drav2: option " + std::string(option->name) + " takes no value";
  if (option->value == OptionValue::kRequired && !has_value)
    return "drav2: option " + std::string(option->name) +
           " needs a value: " + std::string(option->name) + "=" + std::string(option->value_name);
  return option->apply(options, has_value ? arg.substr(equals + 1) : std::string_view());
}

}  // namespace

std::span<const Option> OptionTable() {
  return kOptions;
}

OptionReading ReadOptions(std::span<const std::string> args) {
  OptionReading reading;
  size_t i = 0;
  for (; i < args.size() && IsOption(args[i]); ++i) {
    if (args[i] == "--") {
      ++i;
      break;
    }
    reading.error = ApplyOption(args[i], reading.options);
    if (!reading.error.empty()) return reading;
  }
  reading.request.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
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
