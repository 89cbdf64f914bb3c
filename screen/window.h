#pragma once
// Framed pop-up windows, each drawn on a copy of the shown video page in the
// page above it and shown in one step; closing shows the page below again.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/console.h"

// The caller sets every member but result (which it sets too for waitfor 2).
struct WindowSpec {
  int16_t waitfor = 0;  // 0 return at once, 1 wait for a key, 2 pick a line
  int16_t edge = 0;     // 0 blank, 1 single line, 2 double line
  int16_t row = 0;      // top edge
  int16_t col = 0;      // left edge
  int16_t edgefg = 0;
  int16_t edgebg = 0;
  int16_t textfg = 0;
  int16_t textbg = 0;
  int16_t selfg = 0;
  int16_t selbg = 0;
  int16_t titlefg = 0;
  int16_t titlebg = 0;
  int16_t footfg = 0;
  int16_t footbg = 0;
  // In for waitfor 2: the line selected first. Out: the KeyCode (waitfor 1),
  // the line chosen or -1 for Esc (waitfor 2), else 0.
  int16_t result = 0;
};

// Text lines indexed from lower to lower + size - 1; a window needs lower 1.
struct WindowLines {
  int lower = 1;
  std::vector<std::string> lines;

  int upper() const { return lower + static_cast<int>(lines.size()) - 1; }
  const std::string& operator[](int i) const { return lines[i - lower]; }
};

enum class WindowStatus {
  kOk,
  kNotEnoughPages,
  kTextArrayDimensions,
  kOffScreen,
  kEdgeType,
  kNoUniqueCharacter,
};

// The message an ending window error writes.
std::string_view WindowErrorMessage(WindowStatus status);

// Draws the window on the page above the shown one and shows it; then waits as
// waitfor says. On an error page 0 is shown and active and holds the message
// on its own line; the caller must end the program.
WindowStatus ShowWindow(Console& console, WindowSpec& win, const WindowLines& lines,
                        std::string_view title, std::string_view footer);
// Shows and activates the page below the shown one; nothing on page 0.
void CloseWindow(Console& console);

struct VideoState {
  int mode;     // 3: 80-column colour text
  int columns;  // text columns
  int page;     // the shown page
};
VideoState GetVideoState(const Console& console);
