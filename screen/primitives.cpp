/*
 * Draws the shared prompts and messages using the console's cursor and colour state. A waiting
 * message clears the bottom row, prints in its colour and then blocks for a key. Colours stay in
 * effect afterwards, so the order of calls decides how later text looks.
 */
#include "screen/primitives.h"

void ClearStatusLine(Console& console) {
  console.Locate(kRows, 1);
  console.Print(kBlankLine);  // in the previous colour, on purpose
  console.Locate(kRows, 1);
}

void StatusLine(Console& console, int fg, std::string_view text) {
  ClearStatusLine(console);
  console.Color(fg, 0);
  console.Print(text);
}

void PrintCentered(Console& console, std::string_view text, int row, int fg) {
  // An odd remainder rounds to the left: 23 characters start at (80 - 23) / 2 = 28.
  int col = (kCols - static_cast<int>(text.size())) / 2;
  console.Locate(row, col);
  console.Color(fg, 0);
  console.Print(text);
  console.Color(7, 0);
}

void WaitKey(Console& console) {
  console.WaitInKey();
}

void ReportAndWait(Console& console, int fg, std::string_view text) {
  StatusLine(console, fg, text);
  WaitKey(console);
}

void EndWithFailure(Console& console, int fg, std::string_view text) {
  constexpr std::string_view kWait = " Press any key to resume.";
  if (text.ends_with(kWait)) text.remove_suffix(kWait.size());
  StatusLine(console, fg, text);
  console.MarkErrorRow(kRows);
}

void PressAnyKey(Console& console) {
  ReportAndWait(console, 15, "Press any key to resume.");
}

bool ConfirmAction(Console& console, std::string_view word) {
  console.ShowCursor(true);  // a window closed just before leaves it hidden
  ClearStatusLine(console);
  console.Print("Please confirm action [");
  console.Color(13, 0);
  console.Print(word);
  console.Color(10, 0);
  console.Print("] (Y/N): ");
  // Any other key, Enter included, is passed over without a redraw, so neither answer is a
  // default.
  for (;;) {
    std::string answer = console.WaitInKey();
    if (answer == "Y" || answer == "y") return true;
    if (answer == "N" || answer == "n") return false;
  }
}
