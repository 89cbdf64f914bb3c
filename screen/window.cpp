/*
 * Draws a framed text window on a copy of the shown page and, on request, waits for a key or a
 * picked line. ShowWindow is the path through it: it copies page p to p + 1, checks the spec,
 * measures the lines into a Frame, draws while p is still on screen, then shows p + 1 and waits.
 * Windows stack this way, one page each, and CloseWindow steps back one. Errors leave through
 * Fail, which drops the whole stack to page 0.
 */
#include "screen/window.h"

#include <algorithm>
#include <array>

#include "base/ascii.h"
#include "terminal/keycode.h"

namespace {

constexpr int kTextMode = 3;
constexpr int kLastPage = kPages - 1;

struct EdgeChars {
  char top_left, top_right, bottom_left, bottom_right, vertical, horizontal;
};
// Indexed straight by WindowSpec::edge, which ShowWindow checks first; a further style needs a row
// here and a wider check there.
constexpr std::array<EdgeChars, 3> kEdges = {{
    {' ', ' ', ' ', ' ', ' ', ' '},
    {'\xDA', '\xBF', '\xC0', '\xD9', '\xB3', '\xC4'},
    {'\xC9', '\xBB', '\xC8', '\xBC', '\xBA', '\xCD'},
}};

// Where the window lies once its lines are known.
struct Frame {
  int row, col;  // top-left corner
  int n, width;  // lines, longest line
  int bottom() const { return row + n + 1; }
  // An edge and a blank on each side make the box width + 4 columns: col 10 and width 10 end at
  // column 23.
  int right() const { return col + width + 3; }
};

WindowStatus Fail(Console& console, WindowStatus status) {
  // Page 0 is made active before printing, so the message lands there and not on the window's
  // page.
  console.SetActivePage(0);
  console.SetShownPage(0);
  console.PrintLine(WindowErrorMessage(status));
  return status;
}

// width must be at least the text's length, or the negative count turns into a huge size;
// Frame::width, the longest line, ensures that.
std::string Padded(const std::string& text, int width) {
  return text + std::string(width - static_cast<int>(text.size()), ' ');
}

// Rounds down for negatives too, where / alone rounds toward zero: -3 gives -(4 / 2) = -2, not -1.
int FloorHalf(int x) {
  return x >= 0 ? x / 2 : -((1 - x) / 2);
}

// x / 2, an exact half going to the even neighbour.
int HalfToEven(int x) {
  // 5 gives 2, which is even and stays; 7 gives 3, which is odd and becomes 4.
  int q = FloorHalf(x);
  return (x % 2 != 0 && q % 2 != 0) ? q + 1 : q;
}

// A caption that would start left of column 1 starts there; none runs past column 80.
void PutCaption(Console& console, int row, int col, std::string_view text, int fg, int bg) {
  col = std::max(col, 1);
  console.Locate(row, col);
  console.Color(fg, bg);
  console.Print(text.substr(0, static_cast<size_t>(kCols - col + 1)));
}

void DrawEdgeRow(Console& console, const WindowSpec& win, int row, int col, char left, char right,
                 char horizontal, int width) {
  console.Locate(row, col);
  console.Color(win.edgefg, win.edgebg);
  console.Print(left + std::string(width + 2, horizontal) + right);
}

void DrawWindow(Console& console, const WindowSpec& win, const WindowLines& lines, const Frame& f,
                const EdgeChars& e) {
  console.ShowCursor(false);
  DrawEdgeRow(console, win, f.row, f.col, e.top_left, e.top_right, e.horizontal, f.width);
  for (int i = 1; i <= f.n; ++i) {
    console.Locate(f.row + i, f.col);
    console.Color(win.edgefg, win.edgebg);
    console.Print(std::string(1, e.vertical));
    console.Color(win.textfg, win.textbg);
    console.Print(" " + Padded(lines[i], f.width) + " ");
    console.Color(win.edgefg, win.edgebg);
    console.Print(std::string(1, e.vertical));
  }
  DrawEdgeRow(console, win, f.bottom(), f.col, e.bottom_left, e.bottom_right, e.horizontal,
              f.width);
}

void DrawCaptions(Console& console, const WindowSpec& win, const Frame& f, std::string_view title,
                  std::string_view footer) {
  // Twice the window's centre, so half of sum minus the length is the start column. For columns 10
  // to 23 the sum is 34: a caption of 7 starts at 13 as title but at 14 as footer, since the two
  // round 27 / 2 differently.
  const int sum = f.col + f.right() + 1;
  if (!title.empty()) {
    PutCaption(console, f.row, FloorHalf(sum - static_cast<int>(title.size())), title, win.titlefg,
               win.titlebg);
  }
  if (!footer.empty()) {
    PutCaption(console, f.bottom(), HalfToEven(sum - static_cast<int>(footer.size())), footer,
               win.footfg, win.footbg);
  }
}

// Each line's hot key: its first character, leading blanks skipped and upper-cased,
// that no earlier line has taken. False when a line has none left.
bool MakeHotKeys(const WindowLines& lines, int n, std::string* keys) {
  for (int w = 1; w <= n; ++w) {
    const std::string& line = lines[w];
    // An empty or all-blank line gives npos, skips the loop and fails the whole call.
    size_t start = line.find_first_not_of(' ');
    bool found = false;
    for (size_t i = start; i != std::string::npos && i < line.size() && !found; ++i) {
      const char ch = UpperAsciiChar(line[i]);
      if (keys->find(ch) == std::string::npos) {
        // Position w - 1 in keys belongs to line w, which Select counts on to turn a position back
        // into a line. "Save" and "Search" give S and E.
        keys->push_back(ch);
        found = true;
      }
    }
    if (!found) return false;
  }
  return true;
}

void PaintLine(Console& console, const WindowLines& lines, const Frame& f, int i, int fg, int bg) {
  console.Locate(f.row + i, f.col + 2);
  console.Color(fg, bg);
  console.Print(Padded(lines[i], f.width));
}

// The line the user picks: 1 to n, or -1 for Esc.
int16_t Select(Console& console, const WindowSpec& win, const WindowLines& lines, const Frame& f,
               const std::string& keys) {
  int s = (win.result >= 1 && win.result <= f.n) ? win.result : 1;
  int o = s > 1 ? 1 : 2;  // differs from s, so the highlight is painted at once
  int16_t result = 0;
  for (;;) {
    if (o != s) {
      // A one-line window has no line 2 to restore.
      if (o <= f.n) PaintLine(console, lines, f, o, win.textfg, win.textbg);
      PaintLine(console, lines, f, s, win.selfg, win.selbg);
      o = s;
    }
    // Tested after the painting, so a line chosen by hot key is highlighted before the return.
    if (result != 0) return result;
    const KeyCode k = UpperAsciiChar(WaitKeyCode(console));
    if (k == key::kUp) {
      if (s > 1) --s;
    } else if (k == key::kDown) {
      if (s < f.n) ++s;
    } else if (k == key::kEnter) {
      result = static_cast<int16_t>(s);
    } else if (k == key::kEsc) {
      result = -1;
    } else if (k >= 0 && k <= 255) {
      // The range test above keeps codes beyond one byte from being cut down to a char that
      // matches a hot key.
      size_t pos = keys.find(static_cast<char>(k));
      if (pos != std::string::npos) {
        s = static_cast<int>(pos) + 1;
        result = static_cast<int16_t>(s);
      }
    }
  }
}

}  // namespace

std::string_view WindowErrorMessage(WindowStatus status) {
  switch (status) {
    case WindowStatus::kOk:
      return "";
    case WindowStatus::kNotEnoughPages:
      return "Error: Window - not enough video pages.";
    case WindowStatus::kTextArrayDimensions:
      return "Error: Window - text array dimensioned incorrectly.";
    case WindowStatus::kOffScreen:
      return "Error: Window - part of window is off screen.";
    case WindowStatus::kEdgeType:
      return "Error: Window - Edge line type incorrect.";
    case WindowStatus::kNoUniqueCharacter:
      return "Error: Window - No unique character.";
  }
  return "";
}

VideoState GetVideoState(const Console& console) {
  return {kTextMode, kCols, console.ShownPage()};
}

WindowStatus ShowWindow(Console& console, WindowSpec& win, const WindowLines& lines,
                        std::string_view title, std::string_view footer) {
  const VideoState video = GetVideoState(console);
  const int p = video.page;
  const int cursor_row = console.GetPage(p).row;
  const int cursor_col = console.GetPage(p).col;
  if (p + 1 > kLastPage) return Fail(console, WindowStatus::kNotEnoughPages);
  console.CopyPage(p, p + 1);
  console.SetActivePage(p + 1);

  if (lines.lower != 1 || lines.upper() < 1) {
    return Fail(console, WindowStatus::kTextArrayDimensions);
  }
  Frame f{win.row, win.col, lines.upper(), 0};
  for (const std::string& line : lines.lines) f.width = std::max(f.width, int(line.size()));
  if (f.row < 1 || f.col < 1 || f.bottom() > kRows || f.right() > video.columns) {
    return Fail(console, WindowStatus::kOffScreen);
  }
  if (win.edge < 0 || win.edge > 2) return Fail(console, WindowStatus::kEdgeType);

  DrawWindow(console, win, lines, f, kEdges[win.edge]);
  DrawCaptions(console, win, f, title, footer);
  console.SetShownPage(p + 1);

  if (win.waitfor == 1) {
    win.result = WaitKeyCode(console);
  } else if (win.waitfor == 2) {
    std::string keys;
    // The window is already on screen here, so this failure replaces it with page 0.
    if (!MakeHotKeys(lines, f.n, &keys)) return Fail(console, WindowStatus::kNoUniqueCharacter);
    win.result = Select(console, win, lines, f, keys);
  } else {
    win.result = 0;
  }
  // Drawing and Select moved this page's cursor; it goes back to where page p had it.
  Page& shown = console.MutablePage(p + 1);  // exactly, even just past column 80
  shown.row = cursor_row;
  shown.col = cursor_col;
  return WindowStatus::kOk;
}

void CloseWindow(Console& console) {
  const int p = GetVideoState(console).page;
  if (p == 0) return;
  console.SetActivePage(p - 1);
  console.SetShownPage(p - 1);
}
