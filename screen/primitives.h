#pragma once
// Console conventions shared by every screen: the StatusLine on row 25,
// centred headings, key waits, the Y/N confirmation and the one-item entry.

#include <string>
#include <string_view>

#include "terminal/console.h"

// 79 blanks: clearing the StatusLine never writes column 80 of row 25.
inline const std::string kBlankLine(79, ' ');

// Row 25: kBlankLine in the colour in effect, the cursor back at column 1.
void ClearStatusLine(Console& console);
// Row 25: cleared, then text in fg on 0; the cursor stays behind it.
void StatusLine(Console& console, int fg, std::string_view text);
// A message that waits: StatusLine, then WaitKey.
void ReportAndWait(Console& console, int fg, std::string_view text);
// A failure the run ends on (an ending signal came while its change was written):
// text on the StatusLine without its " Press any key to resume." and no wait, its row
// for standard error when the page is printed after the terminal is restored.
void EndWithFailure(Console& console, int fg, std::string_view text);
// At column (80 - length) / 2; leaves 7 on 0.
void PrintCentered(Console& console, std::string_view text, int row, int fg);
// Any key, extended keys included; the key is discarded.
void WaitKey(Console& console);
// "Press any key to resume." in 15 on 0, then WaitKey.
void PressAnyKey(Console& console);
// "Please confirm action [" word "] (Y/N): "; true for Y, false for N; leaves 10 on 0.
bool ConfirmAction(Console& console, std::string_view word);
// One item typed at the cursor, echoed in the colour in effect, with its quote and comma
// rules; Esc gives an empty item.
std::string ConsoleInput(Console& console);
