#pragma once
// The last step of a run, once the program has its exit status: the terminal
// comes back first, then the screen is printed where it would otherwise be lost.

#include <functional>

#include "platform/console.h"

// Calls restore_terminal, then prints the shown page as lines, the rows that hold
// a refusal, failure or warning on err_fd and the rest on out_fd (each in colour
// when it is a terminal): always after a line-mode run, and after a full-screen
// run only when it failed, since leaving the alternate screen hides its message.
// Status 2 (no terminal for the editor) has said all it has to on standard error.
void FinishRun(const Console& console, int status, const std::function<void()>& restore_terminal,
               int out_fd, int err_fd);
