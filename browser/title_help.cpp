/*
 * Draws two full-screen layouts, the title frame and the help page, each starting from a cleared
 * screen. ShowHelp puts down the fixed header and then the key table, whose rows 3 to 17 fit
 * between the rules on rows 2 and 19. It does not bring back the earlier screen, so the caller has
 * to redraw, as InteractiveLoop does.
 */
#include "browser/title_help.h"

#include <string>

#include "base/version.h"
#include "screen/primitives.h"

namespace {

const std::string kTitle = "Morl's D.R.A.V. " + std::string(kVersion);
// The parentheses matter: with braces this would be a string of two characters, not a row of
// dashes.
const std::string kRule(kCols, '-');

// Sets no colour, so the caller must choose one first.
void DrawRule(Console& console, int row) {
  console.Locate(row, 1);
  console.Print(kRule);
}

struct HelpEntry {
  int row;
  int col;
  const char* key;
  const char* description;
};

constexpr HelpEntry kHelpEntries[] = {
    {3, 6, "E ", "= Edit current record"},   {3, 49, "G ", "= Go to a record"},
    {5, 6, "D ", "= Delete current record"}, {5, 49, "U ", "= Undelete current record"},
    {7, 6, "F ", "= Find a record"},         {7, 49, "C ", "= Continue last search"},
    {9, 6, "A ", "= Append a record"},       {9, 49, "V ", "= Verify user file"},
    {11, 6, "T ", "= Top of file (# 1)"},    {11, 49, "B ", "= Bottom of file (# "},
    {13, 6, "+ ", "= Next record"},          {13, 49, "- ", "= Previous record"},
    {15, 6, "R ", "= Read-only fields"},     {15, 49, "? ", "= This help screen"},
    {17, 32, "Q ", "= Quit program"},
};

}  // namespace

void ShowTitleBar(Console& console) {
  console.Cls();
  PrintCentered(console, kTitle, 1, 15);
  console.Color(6, 0);
  DrawRule(console, 2);
  DrawRule(console, 24);
}

void ShowHelpHeader(Console& console) {
  console.Cls();
  PrintCentered(console, kTitle + " - Help Screen (Interactive Mode)", 1, 15);
  console.Color(6, 0);
  DrawRule(console, 2);
  DrawRule(console, 19);
  DrawRule(console, 24);
  // Has to follow the rule on row 19, since it is printed over the middle of those dashes.
  PrintCentered(console, "[ See DRAV200.DOC for the Batch Mode commands ]", 19, 12);
  PrintCentered(console, "D.R.A.V. " + std::string(kVersion) + " - Morl's Dravex", 20, 15);
  PrintCentered(console, "This program is copyrighted; all rights are reserved.", 21, 11);
  PrintCentered(console, "It may be shared freely as long as it is passed on unchanged.", 22, 11);
  PrintCentered(console, "Questions and reports: README.md, section \"Questions and reports\".", 23,
                13);
}

void ShowHelp(Console& console, int count) {
  ShowHelpHeader(console);
  for (const HelpEntry& entry : kHelpEntries) {
    console.Locate(entry.row, entry.col);
    console.Color(15, 0);
    console.Print(entry.key);
    console.Color(10, 0);
    console.Print(entry.description);
    // The table leaves this entry's bracket open; with 250 records it ends as "(# 250)". The match
    // is on the key's text, trailing blank included.
    if (std::string_view(entry.key) == "B ") console.Print(std::to_string(count) + ")");
  }
  PressAnyKey(console);
}
