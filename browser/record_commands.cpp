#include "browser/record_commands.h"

// Placeholders until the record operations land; the owner replaces this file.
void DeleteRecord(ProgramState&) {}
void UndeleteRecord(ProgramState&) {}
void AppendRecord(ProgramState&) {}
void FindRecord(ProgramState&) {}
void ContinueSearch(ProgramState&) {}
void VerifyUserFile(ProgramState&) {}
