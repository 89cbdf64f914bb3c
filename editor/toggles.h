#pragma once
// Fields 40 and 41 edited as letter sets: a letter key (either case) switches
// its letter, Space or Enter accepts, Esc abandons. Only `rec` in memory changes.

#include "terminal/console.h"
#include "userdb/records.h"

// Both return true when accepted (Space or Enter), false after Esc.
bool ToggleFlagLetters(Console& console, UserRecord& rec);
bool ToggleAccFlagBits(Console& console, UserRecord& rec);
