#pragma once
// A start-up step either works or gives the line that ends the program.

#include <string>
#include <string_view>

#include "base/dospath.h"
#include "terminal/console.h"

struct [[nodiscard]] StepResult {
  std::string failure;  // the line for row 7; empty when the step worked
  std::string detail;   // a further line for row 8, or empty
  bool ok() const { return failure.empty(); }
};

// path + problem + " Program aborted.", e.g. "MAIN.CFG not found. Program aborted."
StepResult Aborted(std::string_view path, std::string_view problem);
// The failure for a file that the step must read: missing, unreadable or
// ambiguous; ok when the lookup found a readable file.
StepResult LookupFailure(const FileLookup& lookup, std::string_view dospath);
// A file that a step reads whole, with its progress on row: "Checking for " dospath,
// the lookup into *found, then, when it is readable, "Opening, reading & closing ".
StepResult LookUpForReading(Console& console, int row, const std::string& dospath,
                            FileLookup* found);
