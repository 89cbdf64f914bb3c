#pragma once
// Start-up step 5: USERFILE.IDX on row 5, USERFILE.DAT on row 6, a missing
// index noted on row 7 and rebuilt (row 8) from the user file, then logged.

struct ProgramState;
struct StepResult;

// On success both files are open, browse.count is the record count and
// browse.current is 1 (0 when there are no records).
StepResult OpenUserDatabase(ProgramState& state);
