/*
 * Builds the start-up line from three prints in one colour, 14 on 0.
 */
#include "startup/banner.h"

#include "base/version.h"

void ShowBanner(Console& console) {
  console.Cls();
  console.Color(14, 0);
  console.Print("DRAV ");
  console.Print(kVersion);
  console.Print(" initializing...");
  console.NewLine();
  console.Color(7, 0);
}
