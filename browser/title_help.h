#pragma once
// The frame the record screen is drawn into, and the help screen of the ? key.

#include "terminal/console.h"

// Clears the screen; the title centred on row 1, dashes on rows 2 and 24. Leaves 6 on 0.
void ShowTitleBar(Console& console);
// The fixed part of the help screen: heading, rules, pointer and credit lines.
void ShowHelpHeader(Console& console);
// The fifteen command keys, count in the B entry; returns after a key.
void ShowHelp(Console& console, int count);
