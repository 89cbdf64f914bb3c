#pragma once
// The count line of a request for ALL, for a run and for its preview.

#include <optional>
#include <string>

enum class ChangeTense { kChanged, kWouldChange };

// "K records changed, S deleted records skipped." and, when a selection chose the
// records, ", M records did not match." in place of the full stop.
std::string AllResultText(ChangeTense tense, int changed, int skipped,
                          std::optional<int> unmatched);
