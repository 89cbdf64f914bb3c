#pragma once
// Start-up step 4: NETWORKS.LST from the data directory, progress on row 4.

#include <string>

#include "board/networks.h"
#include "startup/failure.h"
#include "terminal/console.h"

StepResult LoadNetworks(Console& console, const std::string& netpath, NetworkTable* networks);
