#pragma once
// -C DIR and --board=DIR: the run goes on as if it had been started in DIR.

#include <optional>
#include <string>
#include <string_view>

// Makes dir the current directory. nullopt when it is a board's main directory;
// else the line for standard error, "drav2: /srv/bbs holds no SYSPATHS.CFG.",
// and nothing has been read beyond the directory itself.
std::optional<std::string> EnterBoardDirectory(std::string_view dir);
