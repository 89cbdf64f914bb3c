#pragma once
// One fixed-width line edited in place at the cursor, in the colours in effect.

#include <string>

#include "terminal/console.h"

// REQUIRES: buffer is at least one character; the caller has set the colours and
// put the cursor on the field's first cell. Returns true for Enter (buffer trimmed of
// blanks, never of NULs), false for Esc (buffer exactly as given). masked draws each
// character other than a blank or NUL as "*". pending_delete_to_end is armed by Ctrl-Q
// and fired by a lower-case y; it outlives the call, so the caller keeps it.
bool LineEditor(Console& console, std::string& buffer, bool masked, bool& pending_delete_to_end);
