#include "editor/field_editor.h"

// Placeholder until the field editor lands; the owner replaces this file.
void EditField(ProgramState&) {}
