#include "batch/syntax.h"

// Placeholder until batch mode lands; the owner replaces this file.
void ShowBatchSyntax(Console&) {}
