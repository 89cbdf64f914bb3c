#include "terminal/renderer.h"

#include <algorithm>

#include "base/glyphs.h"

namespace {

// CGA numbers blue 1 and red 4 the other way round from ANSI, and cyan and brown likewise.
constexpr std::array<int, 16> kAnsiOfCga = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

constexpr int kDefaultAttr = 0x100;  // the terminal's own colours, after SGR 0

// What the terminal shows for a cell: byte 0 is a blank, backgrounds 8-15 are 0-7.
Cell Shown(Cell cell) {
  return Cell{cell.ch == 0 ? uint8_t{' '} : cell.ch, static_cast<uint8_t>(cell.attr & 0x7F)};
}

std::string Cup(int row, int col) {
  if (row == 1 && col == 1) return "\x1b[H";
  if (col == 1) return "\x1b[" + std::to_string(row) + "H";
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H";
}

// A parameter of 1 is the default and goes unwritten: "\x1b[G" is column 1, "\x1b[C" one step.
std::string Csi(int n, char final) {
  return n == 1 ? std::string("\x1b[") + final : "\x1b[" + std::to_string(n) + final;
}

}  // namespace

int AnsiColor(int cga) {
  return kAnsiOfCga[cga & 0x0F];
}

std::string SgrColors(uint8_t attr) {
  int fg = AnsiColor(attr & 0x0F);
  int bg = AnsiColor(attr >> 4 & 0x07);
  return std::to_string(fg < 8 ? 30 + fg : 90 + fg - 8) + ";" + std::to_string(40 + bg);
}

int CursorStyle(int start, int end) {
  return end - start <= 2 ? 4 : 2;
}

void Renderer::Invalidate() {
  full_ = true;
  notice_ = false;
  row_ = col_ = 0;
  attr_ = -1;
  visible_ = -1;
  style_ = -1;
}

std::string Renderer::Frame(const Console& console, TermSize size) {
  std::string out;
  if (!(size == size_)) {
    size_ = size;
    full_ = true;
    row_ = col_ = 0;  // a terminal may move its cursor when it is resized
  }
  if (TooSmall(size)) {
    if (full_ || !notice_) DrawNotice(out);
    return out;
  }
  if (notice_) full_ = true;
  notice_ = false;
  const Page& page = console.Shown();
  if (full_) {
    FullRedraw(page, out);
  } else {
    for (int r = 1; r <= kRows; ++r) {
      if (TermRow(r) == 0) continue;
      for (int c = 1; c <= kCols; ++c)
        if (!(Shown(page.at(r, c)) == sent_[(r - 1) * kCols + c - 1]))
          DrawCell(r, c, page.at(r, c), out);
    }
  }
  UpdateCursor(console, out);
  return out;
}

int Renderer::TermRow(int page_row) const {
  if (size_.rows >= kRows) return page_row;
  if (page_row < kRows - 1) return page_row;
  return page_row == kRows ? kRows - 1 : 0;  // 80 x 24: row 25 takes the place of row 24
}

// Every cell of the page is written, since what the terminal shows after a
// resize is unknown; the rest of a larger terminal is erased at once, so a
// frame costs the page's cells whatever size the terminal reports.
void Renderer::FullRedraw(const Page& page, std::string& out) {
  full_ = false;
  if (size_.rows > kRows || size_.cols > kCols) EraseAll(out);
  for (int r = 1; r <= kRows; ++r) {
    if (TermRow(r) == 0) continue;
    for (int c = 1; c <= kCols; ++c) DrawCell(r, c, page.at(r, c), out);
  }
}

void Renderer::DrawNotice(std::string& out) {
  notice_ = true;
  full_ = false;
  if (visible_ != 0) out += "\x1b[?25l";
  visible_ = 0;
  EraseAll(out);
  const std::string lines[] = {
      "The terminal is too small.",
      "It is " + std::to_string(size_.cols) + " x " + std::to_string(size_.rows) + ";",
      "at least 80 x 24 is needed.",
  };
  for (int i = 0; i < 3 && i < size_.rows; ++i) {
    MoveTo(i + 1, 1, out);
    std::string text = lines[i].substr(0, static_cast<size_t>(std::max(size_.cols - 1, 0)));
    out += text;
    col_ += static_cast<int>(text.size());
  }
}

// ED 2 in the terminal's own colours; the cursor stays where it was.
void Renderer::EraseAll(std::string& out) {
  if (attr_ != kDefaultAttr) out += "\x1b[0m";
  attr_ = kDefaultAttr;
  out += "\x1b[2J";
}

void Renderer::DrawCell(int page_row, int col, Cell cell, std::string& out) {
  Cell shown = Shown(cell);
  int row = TermRow(page_row);
  if (row_ != row || col_ != col) {
    // A short run of unchanged cells in the colour in effect is cheaper to rewrite than to jump.
    bool bridged = false;
    if (row_ == row && col_ < col && col - col_ <= 4) {
      std::string run;
      bridged = true;
      for (int c = col_; c < col && bridged; ++c) {
        Cell gap = sent_[(page_row - 1) * kCols + c - 1];
        bridged = gap.attr == attr_;
        AppendGlyph(run, gap.ch, utf8_);
      }
      bridged = bridged && run.size() < Move(row, col).size();
      if (bridged) {
        out += run;
        col_ = col;
      }
    }
    if (!bridged) MoveTo(row, col, out);
  }
  SetAttr(shown.attr, out);
  PutGlyph(shown.ch, out);
  sent_[(page_row - 1) * kCols + col - 1] = shown;
}

// The shortest sequence that takes the cursor there: on its own row a column (CHA)
// or a step forward (CUF) is often shorter than the full position (CUP).
std::string Renderer::Move(int row, int col) const {
  std::string best = Cup(row, col);
  if (row_ != row || row_ == 0) return best;
  std::string cha = Csi(col, 'G');
  if (cha.size() < best.size()) best = std::move(cha);
  if (col > col_) {
    std::string cuf = Csi(col - col_, 'C');
    if (cuf.size() < best.size()) best = std::move(cuf);
  }
  return best;
}

void Renderer::MoveTo(int row, int col, std::string& out) {
  if (row_ == row && col_ == col) return;
  out += Move(row, col);
  row_ = row;
  col_ = col;
}

void Renderer::SetAttr(int attr, std::string& out) {
  if (attr_ == attr) return;
  std::string colors = SgrColors(static_cast<uint8_t>(attr));
  if (attr_ < 0) {
    out += "\x1b[0;" + colors + "m";  // whatever the terminal had, bold or underline included, goes
  } else if (attr_ == kDefaultAttr || (((attr_ ^ attr) & 0x0F) && ((attr_ ^ attr) & 0x70))) {
    out += "\x1b[" + colors + "m";
  } else if (((attr_ ^ attr) & 0x0F) != 0) {
    out += "\x1b[" + colors.substr(0, colors.find(';')) + "m";
  } else {
    out += "\x1b[" + colors.substr(colors.find(';') + 1) + "m";
  }
  attr_ = attr;
}

void Renderer::PutGlyph(uint8_t ch, std::string& out) {
  AppendGlyph(out, ch, utf8_);
  if (++col_ > size_.cols) row_ = col_ = 0;
}

void Renderer::UpdateCursor(const Console& console, std::string& out) {
  const Page& page = console.Shown();
  int style = CursorStyle(console.CursorStart(), console.CursorEnd());
  if (style_ != style) out += "\x1b[" + std::to_string(style) + " q";
  style_ = style;
  int row = TermRow(page.row);
  bool show = console.CursorVisible() && row != 0;
  if (show) MoveTo(row, std::min(page.col, kCols), out);
  if (visible_ != (show ? 1 : 0)) out += show ? "\x1b[?25h" : "\x1b[?25l";
  visible_ = show ? 1 : 0;
}
