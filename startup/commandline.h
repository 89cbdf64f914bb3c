#pragma once
// The command line as the program sees it, and the form of it that may be
// written to the log and the screen.

#include <string>
#include <string_view>

// Leading blanks removed, cut at the first CR or LF, a-z upper-cased; trailing
// blanks and every other byte stay.
std::string CommandLineText(std::string_view raw);

// For the log and the screen: every other control byte shows as ".".
std::string SafeCommandLine(std::string_view text);
