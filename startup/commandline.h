#pragma once
// The command line as the program sees it. Batch mode owns the form of it that
// may be logged and shown (SafeCommandLine in batch/batch.h).

#include <string>
#include <string_view>

// Leading blanks removed, cut at the first CR or LF, a-z upper-cased; trailing
// blanks and every other byte stay.
std::string CommandLineText(std::string_view raw);
