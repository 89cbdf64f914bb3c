#pragma once
// The three forms of a listing: tsv (the default), csv and JSON Lines; and how
// it writes the two dates: as stored (the default) or as YYYY-MM-DD.

enum class ListFormat { kTsv, kCsv, kJson };
enum class ListDates { kStored, kIso };
