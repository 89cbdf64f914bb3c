#pragma once
// Start-up steps 1 to 4: SYSPATHS.CFG, the data paths it gives, MAIN.CFG and
// NETWORKS.LST, in that order; each prints its own progress. The interactive
// start-up and the read-only modes read the board through this one path.

#include "board/config.h"
#include "board/networks.h"
#include "startup/failure.h"
#include "terminal/console.h"

StepResult LoadBoardFiles(Console& console, DataPaths* paths, MainConfig* mainconfig,
                          NetworkTable* networks);
