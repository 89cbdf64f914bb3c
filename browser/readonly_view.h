#pragma once
// The R command: the members without a field number, in a pop-up window.

#include "browser/session.h"

// REQUIRES: a record on screen. False after an ending window error (its message is
// already on page 0).
bool ShowReadOnlyView(BrowserSession& session);
