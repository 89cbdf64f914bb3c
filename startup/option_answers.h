#pragma once
// What the options alone answer, before anything is read, created or logged:
// the help text, the version, and the message for an option that is not known.

#include <optional>
#include <string>

#include "startup/options.h"

struct OptionAnswer {
  int status = 0;
  std::string out;  // for standard output
  std::string err;  // for standard error
};

// The answer when the options end the run by themselves; nullopt when the request runs.
std::optional<OptionAnswer> AnswerOptions(const OptionReading& reading);

std::string HelpText();
// "drav2 " and the version text, its code-page-437 bytes drawn as UTF-8 glyphs.
std::string VersionText();
