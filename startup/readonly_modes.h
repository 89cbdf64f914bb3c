#pragma once
// --list and --check: no banner, no progress, no page and no log line; their
// lines go straight to `out` as a stream, failures as one line to `err`.

#include <cstdio>

#include "startup/run_request.h"

// Exit status: 0, or 1 after a failure.
int RunListMode(const ListRequest& request, std::FILE* out, std::FILE* err);
// Exit status: 0 when nothing was found, 3 when something was, 1 after a failure.
int RunCheckMode(std::FILE* out, std::FILE* err);
