#pragma once
// The command line as the program sees it. Batch mode owns the form of it that
// may be logged and shown (SafeCommandLine in batch/batch.h).

#include <string>
#include <string_view>

// Leading blanks removed, a-z upper-cased; trailing blanks and every other byte
// stay, CR and LF too, so that a request holding one is refused, never cut short.
// The form that is logged and shown is cut at the first (SafeCommandLine).
std::string CommandLineText(std::string_view raw);
