#pragma once
// Turns the console's shown page into the bytes that bring a terminal up to
// date with it. It remembers what it sent, so a frame carries only the cells,
// colours and cursor changes the terminal lacks, in the order that costs fewest
// bytes. Output is limited to cursor position (CUP; CHA, CUF and CUB within a row;
// CUU and CUD across rows once the scroll margins are reset with DECSTBM), SGR
// 0/30-37/90-97/40-47, erase display (ED 2), cursor show/hide and DECSCUSR; the
// session adds the alternate screen and BEL. Only the 80 x 25 page (or the
// too-small notice) is drawn, so a frame's size and cost are bounded whatever size
// the terminal reports.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/console.h"

struct TermSize {
  int rows = kRows;
  int cols = kCols;
  bool operator==(const TermSize&) const = default;
};

// Below this the page does not fit and a notice is shown instead.
constexpr TermSize kLeastSize{kRows - 1, kCols};

// The ANSI colour (0-15) that shows CGA colour cga.
int AnsiColor(int cga);
// The SGR parameters of attribute attr: foreground 30-37/90-97, background 40-47
// (backgrounds 8-15 are the blink bit on a CGA and show as 0-7), e.g. "31;44".
std::string SgrColors(uint8_t attr);
// DECSCUSR of a cursor from scan line start to end: 4 (underline) for a thin one, 2 (block).
int CursorStyle(int start, int end);

// Entering and leaving full screen. The leave string is fixed, so a signal
// handler can write it as it is.
constexpr std::string_view kEnterFullScreen = "\x1b[?1049h";
constexpr std::string_view kLeaveFullScreen = "\x1b[0m\x1b[?25h\x1b[0 q\x1b[?1049l";
// CAN: ends an escape sequence (or a glyph's UTF-8) that a write cut short left
// open, so what follows is read from its first byte.
constexpr std::string_view kCancel = "\x18";

class Renderer {
 public:
  explicit Renderer(bool utf8) : utf8_(utf8) {}

  // The bytes that make a terminal of this size show the console's shown page.
  // At 80 x 24 page row 24 is left out; smaller, a notice stands in for the page.
  std::string Frame(const Console& console, TermSize size);
  // The terminal's contents are unknown (start, resume): the next frame redraws all.
  void Invalidate();
  static bool TooSmall(TermSize size) {
    return size.rows < kLeastSize.rows || size.cols < kLeastSize.cols;
  }

 private:
  // One CSI sequence of a move: final byte, parameter, and CUP's column.
  struct Csi {
    char final = 0;  // 0: no sequence
    int n = 0;
    int col = 0;
    int Size() const;
    void AppendTo(std::string& out) const;
  };
  // A move: at most a row part and a column part.
  struct Move {
    Csi first;
    Csi second;
    int Size() const { return first.Size() + second.Size(); }
  };
  // Changed cells next to each other on a row, drawn without a move between them.
  struct Run {
    int page_row;
    int row;  // on the terminal
    int first;
    int last;
    int first_attr;
    int last_attr;
    // The bytes of rewriting the unchanged cells between it and the run before it on the
    // row (or, for the row's first run, the cursor at the frame's start) in the colours
    // in effect then; -1 when that would change a colour or cost more than any move.
    int lead;
  };

  int TermRow(int page_row) const;  // 0 when the page row is not shown
  void FullRedraw(const Page& page, std::string& out);
  void DrawNotice(std::string& out);
  void DrawCell(int page_row, int col, Cell cell, std::string& out);
  std::vector<Run> ChangedRuns(const Page& page) const;
  void After(const Run& run, int& row, int& col) const;
  int Lead(const Page& page, int page_row, int from, int to, int attr) const;
  int Link(const std::vector<Run>& runs, int from, int to) const;
  std::vector<int> Order(const std::vector<Run>& runs, int cursor_row, int cursor_col) const;
  void DrawRun(const std::vector<Run>& runs, int from, int index, const Page& page,
               std::string& out);
  bool CursorTarget(const Console& console, int& row, int& col) const;
  Move Plan(int from_row, int from_col, int row, int col) const;
  void MoveTo(int row, int col, std::string& out);
  void SetAttr(int attr, std::string& out);
  void PutGlyph(uint8_t ch, std::string& out);
  int GlyphSize(uint8_t ch) const;
  void UpdateCursor(const Console& console, std::string& out);
  void EraseAll(std::string& out);

  bool utf8_;
  TermSize size_{0, 0};
  bool full_ = true;
  bool notice_ = false;
  std::array<Cell, kRows * kCols> sent_{};  // as shown: blank for 0, background 0-7
  int row_ = 0;                             // where the terminal's cursor is; 0 when unknown
  int col_ = 0;
  int attr_ = -1;         // SGR in effect: -1 unknown, kDefaultAttr after SGR 0, else an attribute
  int visible_ = -1;      // cursor shown: -1 unknown, 0, 1
  int style_ = -1;        // DECSCUSR sent last, -1 unknown
  bool margins_ = false;  // the scroll margins are known to be the whole terminal
};
