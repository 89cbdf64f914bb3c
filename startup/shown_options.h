#pragma once
// The options of a batch run as the echo and the log's "Command Line: " show
// them, in front of the request.

#include <string>

#include "startup/options.h"

// "--where=..." and a blank, the value made safe as the request is and quoted
// when it holds a blank; "" when no option changes what the request does.
std::string ShownOptions(const ProgramOptions& options);
