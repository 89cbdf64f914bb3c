#pragma once
// The batch syntax summary, printed from the cursor.

#include "platform/console.h"

void ShowBatchSyntax(Console& console);
