/*
 * Chains the loaders in order of need, the first giving the paths the others read from, and stops
 * at the first failure.
 */
#include "startup/board_files.h"

#include "startup/load_config.h"
#include "startup/load_networks.h"

StepResult LoadBoardFiles(Console& console, DataPaths* paths, MainConfig* mainconfig,
                          NetworkTable* networks) {
  SysPaths syspaths;
  if (StepResult step = LoadSysPaths(console, &syspaths); !step.ok()) return step;
  *paths = BuildDataPaths(syspaths);
  // *paths is already filled if this step fails.
  if (StepResult step = LoadMainConfig(console, paths->cfgpath, mainconfig); !step.ok())
    return step;
  return LoadNetworks(console, paths->netpath, networks);
}
