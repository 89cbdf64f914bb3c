#pragma once
// The whole-record commands of the browser: D, U, A, F, C and V. D and U need a
// record on screen; the loop asks that before it runs them.

#include "browser/session.h"

void DeleteRecord(BrowserSession& session);
void UndeleteRecord(BrowserSession& session);
void AppendRecord(BrowserSession& session);
void FindRecord(BrowserSession& session);
void ContinueSearch(BrowserSession& session);
void VerifyUserFile(BrowserSession& session);
