#include "batch/result_text.h"

std::string AllResultText(ChangeTense tense, int changed, int skipped,
                          std::optional<int> unmatched) {
  std::string text =
      std::to_string(changed) +
      (tense == ChangeTense::kChanged ? " records changed, " : " records would change, ") +
      std::to_string(skipped) + " deleted records skipped";
  if (unmatched) text += ", " + std::to_string(*unmatched) + " records did not match";
  return text + ".";
}
