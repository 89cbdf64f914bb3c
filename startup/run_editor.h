#pragma once
// The user's editor on a file, as git runs it: $VISUAL, else $EDITOR, else
// `editor` when the PATH has one, else vi; a command with arguments, given to
// sh -c '<editor> "$@"' editor FILE. The terminal's modes are put back after it,
// so an editor that died in raw mode leaves the shell usable.

#include <string>

// The command that edits files.
std::string ChosenEditor();

// Runs it on path and waits. The exit status, or -1 when it could not be run
// or a signal ended it. INT and QUIT reach the editor alone meanwhile.
int RunEditor(const std::string& editor, const std::string& path);
