#pragma once
// The whole-record commands of the browser: D, U, A, F, C and V. D and U need a
// record on screen; the loop asks that before it runs them.

#include "browser/session.h"

// False when the run must end: the change failed while an ending signal came, and its
// failure stays on the bottom row (EndWithFailure).
bool DeleteRecord(BrowserSession& session);
bool UndeleteRecord(BrowserSession& session);
bool AppendRecord(BrowserSession& session);
void FindRecord(BrowserSession& session);
void ContinueSearch(BrowserSession& session);
void VerifyUserFile(BrowserSession& session);
