#pragma once
// The lines of a field's change that a run and its preview both show.

#include <optional>
#include <string>
#include <string_view>

enum class ChangeTense { kChanged, kWouldChange };

// Where each record of an ALL request went; together they are every whole record.
struct AllCounts {
  int changed = 0;
  int held = 0;                  // matched, but already held what the request asks
  int skipped = 0;               // deleted
  std::optional<int> unmatched;  // when a selection chose the records
};

// "K records changed, S deleted records skipped."; ", H records already held it"
// after the first clause when H is not 0; and, when a selection chose the records,
// ", M records did not match." in place of the full stop. The preview's tense:
// "K records would change, H records already hold it, ...".
std::string AllResultText(ChangeTense tense, const AllCounts& counts);

// "Record N, " + the field's label + " " + old + " -> " + new: one record's change.
std::string ChangeLineText(int n, int field, std::string_view old_text, std::string_view new_text);
