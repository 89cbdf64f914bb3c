#pragma once
// Start-up steps 1 and 3: SYSPATHS.CFG with progress on row 2, MAIN.CFG on row 3.
// Both records come from the current directory and are never written.

#include <string>

#include "board/config.h"
#include "startup/failure.h"
#include "terminal/console.h"

StepResult LoadSysPaths(Console& console, SysPaths* syspaths);
StepResult LoadMainConfig(Console& console, const std::string& cfgpath, MainConfig* mainconfig);
