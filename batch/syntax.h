#pragma once
// The batch syntax summary, printed from the cursor.

#include "terminal/console.h"

void ShowBatchSyntax(Console& console);
