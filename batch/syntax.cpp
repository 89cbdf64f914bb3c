/*
 * Prints the batch help in several colours, starting at the cursor. Say and Option put out the
 * coloured pieces, and ShowBatchSyntax strings them together in reading order.
 */
#include "batch/syntax.h"

namespace {

// Ends no line and leaves its colour set, so pieces can be joined and a plain print after it keeps
// that colour.
void Say(Console& console, int fg, std::string_view text) {
  console.Color(fg, 0);
  console.Print(text);
}

// One option line: the label in green, 13 columns wide, then its description.
void Option(Console& console, std::string_view label, std::string_view description) {
  Say(console, 2, label);
  Say(console, 7, description);
  console.NewLine();
}

}  // namespace

void ShowBatchSyntax(Console& console) {
  console.Color(7, 0);
  console.NewLine();
  console.PrintLine("Syntax for DRAV2 Batch Mode:");
  console.NewLine();
  Say(console, 14, "DRAV2 ");
  Say(console, 5, "/User# /Field# /ActionCmd /Value1 /Value2");
  console.NewLine();
  Say(console, 2, "  /User#     ");
  Say(console, 7, "- from 1 to the whoever's last or ");
  Say(console, 4, "ALL");
  Say(console, 7, " to get 'em all.");
  console.NewLine();
  Option(console, "  /Field#    ", "- the field number used in Interactive Mode, see the docs.");
  Option(console, "  /ActionCmd ", "- one of PLUS/MINUS/EQUAL/CLEAR/TRUE/FALSE/COLOR/FLAG,");
  // Continues the description above in the colour Option left behind; the 15 blanks match the 13
  // label columns plus "- ".
  console.PrintLine("               first three characters mininum, the action being taken.");
  Option(console, "  /Value1    ", "- if needed, the value used for the action. ");
  Option(console, "  /Value2    ", "- if needed.");
  console.NewLine();
  Say(console, 7, "The following characters are all valid delimiters: ");
  Say(console, 11, "!@#$%^&*./");
  Say(console, 9, " and SPACE.");
  console.NewLine();
  // Keeps colour 9 from carrying over into later output.
  console.Color(7, 0);
  console.NewLine();
}
