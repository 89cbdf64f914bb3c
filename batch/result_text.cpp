/*
 * Words the count line for ALL and the line for one changed record, in the past tense for a run
 * and the conditional for a preview.
 */
#include "batch/result_text.h"

#include "userdb/fields.h"

std::string AllResultText(ChangeTense tense, const AllCounts& counts) {
  const bool ran = tense == ChangeTense::kChanged;
  std::string text =
      std::to_string(counts.changed) + (ran ? " records changed, " : " records would change, ");
  if (counts.held != 0) {
    text += std::to_string(counts.held) +
            (ran ? " records already held it, " : " records already hold it, ");
  }
  text += std::to_string(counts.skipped) + " deleted records skipped";
  // Shown even at 0 when a filter was given, unlike the held count: 3 changed, 0 held, 1 skipped
  // and 0 unmatched gives "3 records changed, 1 deleted records skipped, 0 records did not match."
  if (counts.unmatched) text += ", " + std::to_string(*counts.unmatched) + " records did not match";
  return text + ".";
}

std::string ChangeLineText(int n, int field, std::string_view old_text, std::string_view new_text) {
  return "Record " + std::to_string(n) + ", " + std::string(Field(field).label) + " " +
         std::string(old_text) + " -> " + std::string(new_text);
}
