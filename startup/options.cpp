#include "startup/options.h"

#include <array>

namespace {

constexpr std::array kOptions = {
    OptionSpec{"--help", "-h", OptionValue::kNone, "", "show this help and exit",
               [](ProgramOptions& o, std::string_view) {
                 o.help = true;
                 return std::string();
               }},
    OptionSpec{"--version", "-V", OptionValue::kNone, "", "show the version and exit",
               [](ProgramOptions& o, std::string_view) {
                 o.version = true;
                 return std::string();
               }},
};

bool IsOption(std::string_view arg) {
  if (arg.starts_with("--")) return true;
  for (const OptionSpec& spec : kOptions)
    if (!spec.short_name.empty() && arg == spec.short_name) return true;
  return false;
}

const OptionSpec* FindOption(std::string_view name) {
  for (const OptionSpec& spec : kOptions)
    if (name == spec.name || (!spec.short_name.empty() && name == spec.short_name)) return &spec;
  return nullptr;
}

// Applies one option argument; returns the fault, empty when none.
std::string ApplyOption(std::string_view arg, ProgramOptions& options) {
  const size_t equals = arg.find('=');
  const std::string_view name = arg.substr(0, equals);
  const OptionSpec* spec = FindOption(name);
  if (!spec) return "drav2: unknown option " + std::string(name);
  const bool has_value = equals != std::string_view::npos;
  if (spec->value == OptionValue::kNone && has_value)
    return "drav2: option " + std::string(spec->name) + " takes no value";
  if (spec->value == OptionValue::kRequired && !has_value)
    return "drav2: option " + std::string(spec->name) +
           " needs a value: " + std::string(spec->name) + "=" + std::string(spec->value_name);
  return spec->apply(options, has_value ? arg.substr(equals + 1) : std::string_view());
}

}  // namespace

std::span<const OptionSpec> OptionTable() {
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
