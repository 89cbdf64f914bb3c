#include "batch/result_text.h"

std::string AllResultText(ChangeTense tense, const AllCounts& counts) {
  const bool ran = tense == ChangeTense::kChanged;
  std::string text =
      std::to_string(counts.changed) + (ran ? " records changed, " : " records would change, ");
  if (counts.held != 0) {
    text += std::to_string(counts.held) +
            (ran ? " records already held it, " : " records already hold it, ");
  }
  text += std::to_string(counts.skipped) + " deleted records skipped";
  if (counts.unmatched) text += ", " + std::to_string(*counts.unmatched) + " records did not match";
  return text + ".";
}
