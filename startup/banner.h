#pragma once
// Row 1 of every run that shows a page: "DRAV v2.00ß² initializing...".

#include "terminal/console.h"

// Clears the page first; leaves colour 7 on 0.
void ShowBanner(Console& console);
