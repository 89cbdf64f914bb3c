#include "batch/syntax.h"

namespace {

// One line of the summary: a 13-column label in green, then its description.
void Entry(Console& console, const char* label, const char* text) {
  console.Color(2, 0);
  console.Print(label);
  console.Color(7, 0);
  console.PrintLine(text);
}

}  // namespace

void ShowBatchSyntax(Console& console) {
  console.Color(7, 0);
  console.NewLine();
  console.PrintLine("Syntax for DRAV2 Batch Mode:");
  console.NewLine();
  console.Color(14, 0);
  console.Print("DRAV2 ");
  console.Color(5, 0);
  console.PrintLine("/User# /Field# /ActionCmd /Value1 /Value2");

  console.Color(2, 0);
  console.Print("  /User#     ");
  console.Color(7, 0);
  console.Print("- from 1 to the whoever's last or ");
  console.Color(4, 0);
  console.Print("ALL");
  console.Color(7, 0);
  console.PrintLine(" to get 'em all.");
  Entry(console, "  /Field#    ", "- the field number used in Interactive Mode, see the docs.");
  Entry(console, "  /ActionCmd ", "- one of PLUS/MINUS/EQUAL/CLEAR/TRUE/FALSE/COLOR/FLAG,");
  console.PrintLine("               first three characters mininum, the action being taken.");
  Entry(console, "  /Value1    ", "- if needed, the value used for the action. ");
  Entry(console, "  /Value2    ", "- if needed.");
  console.NewLine();

  console.Print("The following characters are all valid delimiters: ");
  console.Color(11, 0);
  console.Print("!@#$%^&*./");
  console.Color(9, 0);
  console.PrintLine(" and SPACE.");
  console.Color(7, 0);
  console.NewLine();
}
