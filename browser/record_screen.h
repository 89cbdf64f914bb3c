#pragma once
// The record screen: the header on row 1 and the 56 fields on rows 3 to 22,
// drawn over the previous record's without a clear.

#include "browser/session.h"
#include "terminal/console.h"
#include "userdb/records.h"

// Row 1, columns 1-15 and 72-80: "[Record n]" and "[Active ]" or "[Deleted]".
// With no record (count 0) the state is left blank.
void DrawRecordHeader(BrowserSession& session);
// Rows 3-22: the labels, then every value in its slot; with no record every
// slot is blank. Leaves colour 6 on 0.
void DrawRecord(BrowserSession& session);
// The macro at the cursor in the colour in effect: "<Not Defined>", or its first
// 64 characters with control codes (other than 3) and 255 as dots in colour 14,
// each followed by colour 6 on 0 again.
void ShowMacro(Console& console, const UserRecord& rec, const Member& macro);
