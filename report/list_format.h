#pragma once
// The three forms of a listing: tsv (the default), csv and JSON Lines.

enum class ListFormat { kTsv, kCsv, kJson };
