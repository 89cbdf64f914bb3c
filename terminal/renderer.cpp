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

int Digits(int n) {
  int digits = 1;
  for (; n >= 10; n /= 10) ++digits;
  return digits;
}

// Which parts of the SGR state a change of colours must set.
enum class Sgr { kNone, kFg, kBg, kBoth, kAll };

Sgr SgrFor(int from, int to) {
  if (from == to) return Sgr::kNone;
  if (from < 0) return Sgr::kAll;  // whatever the terminal had, bold or underline included, goes
  if (from == kDefaultAttr || (((from ^ to) & 0x0F) && ((from ^ to) & 0x70))) return Sgr::kBoth;
  return ((from ^ to) & 0x0F) != 0 ? Sgr::kFg : Sgr::kBg;
}

// Every colour parameter has two digits: "\x1b[33m", "\x1b[33;44m", "\x1b[0;33;44m".
int SgrSize(Sgr sgr) {
  constexpr int kSizes[] = {0, 5, 5, 8, 10};
  return kSizes[static_cast<int>(sgr)];
}

// A longer gap is never rewritten: no move costs as many bytes.
constexpr int kMaxLead = 8;
// Frames with more runs than this are drawn in reading order: ordering them costs
// time growing with the square of their number, and such frames are mostly new screens.
constexpr int kMaxOrdered = 128;
constexpr int kMaxChain = 6;   // runs moved together by the search below
constexpr int kMaxRounds = 8;  // of the search below; each round but the last saves bytes
constexpr int kFar = 1 << 20;  // a link never taken: from a run to itself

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
  margins_ = false;
}

// A parameter of 1 is the default and goes unwritten: "\x1b[G" is column 1, "\x1b[C"
// one step, "\x1b[5H" row 5 at column 1, "\x1b[H" the top left.
int Renderer::Csi::Size() const {
  if (final == 0) return 0;
  if (final == 'H') return col != 1 ? 4 + Digits(n) + Digits(col) : n == 1 ? 3 : 3 + Digits(n);
  return n == 1 ? 3 : 3 + Digits(n);
}

void Renderer::Csi::AppendTo(std::string& out) const {
  if (final == 0) return;
  out += "\x1b[";
  if (n != 1 || (final == 'H' && col != 1)) out += std::to_string(n);
  if (final == 'H' && col != 1) out += ";" + std::to_string(col);
  out += final;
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
    const std::vector<Run> runs = ChangedRuns(page);
    int cursor_row = 0;
    int cursor_col = 0;
    if (!CursorTarget(console, cursor_row, cursor_col)) cursor_row = 0;
    int from = static_cast<int>(runs.size());  // the frame's start
    for (const int run : Order(runs, cursor_row, cursor_col)) {
      DrawRun(runs, from, run, page, out);
      from = run;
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
// DECSTBM first: margins another program left set would stop CUU and CUD short.
void Renderer::FullRedraw(const Page& page, std::string& out) {
  full_ = false;
  if (size_.rows > kRows || size_.cols > kCols) EraseAll(out);
  out += "\x1b[r";  // it also takes the cursor to the top left
  margins_ = true;
  row_ = col_ = 0;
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
  const Cell shown = Shown(cell);
  MoveTo(TermRow(page_row), col, out);
  SetAttr(shown.attr, out);
  PutGlyph(shown.ch, out);
  sent_[(page_row - 1) * kCols + col - 1] = shown;
}

// The changed cells of the shown rows, run by run in reading order.
std::vector<Renderer::Run> Renderer::ChangedRuns(const Page& page) const {
  std::vector<Run> runs;
  for (int r = 1; r <= kRows; ++r) {
    const int row = TermRow(r);
    if (row == 0) continue;
    const size_t row_start = runs.size();
    for (int c = 1; c <= kCols; ++c) {
      if (Shown(page.at(r, c)) == sent_[(r - 1) * kCols + c - 1]) continue;
      if (runs.size() > row_start && runs.back().last == c - 1) {
        runs.back().last = c;
        runs.back().last_attr = Shown(page.at(r, c)).attr;
        continue;
      }
      const int attr = Shown(page.at(r, c)).attr;
      int lead = -1;
      if (runs.size() > row_start) {
        lead = Lead(page, r, runs.back().last + 1, c, runs.back().last_attr);
      } else if (row == row_ && col_ <= c) {
        lead = Lead(page, r, col_, c, attr_);  // from where the cursor stands
      }
      runs.push_back(Run{r, row, c, c, attr, attr, lead});
    }
  }
  return runs;
}

// Where the terminal's cursor is once the run is drawn: 0 when a write in the last
// column left it where a terminal may wrap next.
void Renderer::After(const Run& run, int& row, int& col) const {
  row = run.last < size_.cols ? run.row : 0;
  col = run.last < size_.cols ? run.last + 1 : 0;
}

// The bytes of rewriting the cells of a row from column from up to to: they must be
// as the terminal has them, in the colours in effect, and cheaper than any move.
int Renderer::Lead(const Page& page, int page_row, int from, int to, int attr) const {
  if (to - from > kMaxLead) return -1;
  int bytes = 0;
  for (int c = from; c < to; ++c) {
    const Cell sent = sent_[(page_row - 1) * kCols + c - 1];
    if (sent.attr != attr || !(Shown(page.at(page_row, c)) == sent)) return -1;
    bytes += GlyphSize(sent.ch);
  }
  return bytes;
}

// The bytes that take the terminal from node from (a run's end, or the frame's start
// when from is the number of runs) to run to's first cell in its colours.
int Renderer::Link(const std::vector<Run>& runs, int from, int to) const {
  const Run& run = runs[static_cast<size_t>(to)];
  int row = row_;
  int col = col_;
  int attr = attr_;
  int lead = run.lead;
  if (from < static_cast<int>(runs.size())) {
    const Run& before = runs[static_cast<size_t>(from)];
    After(before, row, col);
    attr = before.last_attr;
    if (from + 1 != to || before.row != run.row) lead = -1;
  } else if (to > 0 && runs[static_cast<size_t>(to) - 1].row == run.row) {
    lead = -1;  // the start's lead is the first run of the cursor's row
  }
  int reach = Plan(row, col, run.row, run.first).Size();
  if (lead >= 0 && lead < reach) reach = lead;
  return reach + SgrSize(SgrFor(attr, run.first_attr));
}

// Runs in the order that costs fewest bytes of moves and colour changes, as far as
// a quick search finds it: from reading order, a run or a chain of up to kMaxChain is
// moved to wherever it saves most (or-opt), while that saves anything. The cursor
// ends at (cursor_row, cursor_col), or anywhere when cursor_row is 0.
std::vector<int> Renderer::Order(const std::vector<Run>& runs, int cursor_row,
                                 int cursor_col) const {
  const int n = static_cast<int>(runs.size());
  std::vector<int> seq(static_cast<size_t>(n) + 2);
  seq[0] = n;  // the start
  for (int i = 0; i < n; ++i) seq[static_cast<size_t>(i) + 1] = i;
  seq[static_cast<size_t>(n) + 1] = n + 1;  // the cursor's place
  if (n > 1 && n <= kMaxOrdered) {
    const int width = n + 2;
    std::vector<int> cost(static_cast<size_t>((n + 1) * width), kFar);
    for (int from = 0; from <= n; ++from) {
      for (int to = 0; to < n; ++to)
        if (to != from) cost[static_cast<size_t>(from * width + to)] = Link(runs, from, to);
      int row = row_;
      int col = col_;
      if (from < n) After(runs[static_cast<size_t>(from)], row, col);
      cost[static_cast<size_t>(from * width + n + 1)] =
          cursor_row == 0 ? 0 : Plan(row, col, cursor_row, cursor_col).Size();
    }
    auto w = [&](int from, int to) { return cost[static_cast<size_t>(from * width + to)]; };
    bool better = true;
    for (int round = 0; better && round < kMaxRounds; ++round) {
      better = false;
      for (int length = 1; length <= kMaxChain; ++length) {
        for (int i = 1; i + length <= n + 1;) {
          const int before = seq[static_cast<size_t>(i) - 1];
          const int head = seq[static_cast<size_t>(i)];
          const int tail = seq[static_cast<size_t>(i + length) - 1];
          const int after = seq[static_cast<size_t>(i + length)];
          const int saved = w(before, head) + w(tail, after) - w(before, after);
          int best = 0;
          int where = -1;
          for (int k = 0; k <= n; ++k) {
            if (k >= i - 1 && k < i + length) continue;
            const int x = seq[static_cast<size_t>(k)];
            const int y = seq[static_cast<size_t>(k) + 1];
            const int gain = w(x, head) + w(tail, y) - w(x, y) - saved;
            if (gain < best) {
              best = gain;
              where = k;
            }
          }
          if (where < 0) {
            ++i;
            continue;
          }
          // Take the chain out and put it back after position where.
          std::vector<int> chain(seq.begin() + i, seq.begin() + i + length);
          seq.erase(seq.begin() + i, seq.begin() + i + length);
          const int at = where < i ? where + 1 : where + 1 - length;
          seq.insert(seq.begin() + at, chain.begin(), chain.end());
          better = true;
        }
      }
    }
  }
  return std::vector<int>(seq.begin() + 1, seq.end() - 1);
}

// Takes the cursor from node from to the run as Link counts it, and draws the run.
void Renderer::DrawRun(const std::vector<Run>& runs, int from, int index, const Page& page,
                       std::string& out) {
  const Run& run = runs[static_cast<size_t>(index)];
  const int lead_to = Link(runs, from, index) - SgrSize(SgrFor(attr_, run.first_attr));
  const Move move = Plan(row_, col_, run.row, run.first);
  if (lead_to < move.Size()) {
    for (int c = col_; c < run.first; ++c)
      AppendGlyph(out, sent_[(run.page_row - 1) * kCols + c - 1].ch, utf8_);
    col_ = run.first;
  } else {
    MoveTo(run.row, run.first, out);
  }
  for (int c = run.first; c <= run.last; ++c) {
    const Cell shown = Shown(page.at(run.page_row, c));
    SetAttr(shown.attr, out);
    PutGlyph(shown.ch, out);
    sent_[(run.page_row - 1) * kCols + c - 1] = shown;
  }
}

// The shortest sequence that takes the cursor from where it is to there: the full
// position (CUP), on its own row a column (CHA) or a step (CUF, CUB), and to another
// row a step up or down (CUU, CUD) with one of those where the margins allow it.
Renderer::Move Renderer::Plan(int from_row, int from_col, int row, int col) const {
  Move best{Csi{'H', row, col}, Csi{}};
  if (from_row == 0) return best;
  Csi across;
  if (from_col != col) {
    across = Csi{'G', col, 0};
    const Csi step = col > from_col ? Csi{'C', col - from_col, 0} : Csi{'D', from_col - col, 0};
    if (step.Size() < across.Size()) across = step;
  }
  if (from_row == row) return across.Size() < best.Size() ? Move{across, Csi{}} : best;
  if (margins_) {
    const Move down{row > from_row ? Csi{'B', row - from_row, 0} : Csi{'A', from_row - row, 0},
                    across};
    if (down.Size() < best.Size()) best = down;
  }
  return best;
}

void Renderer::MoveTo(int row, int col, std::string& out) {
  if (row_ == row && col_ == col) return;
  const Move move = Plan(row_, col_, row, col);
  move.first.AppendTo(out);
  move.second.AppendTo(out);
  row_ = row;
  col_ = col;
}

void Renderer::SetAttr(int attr, std::string& out) {
  const Sgr sgr = SgrFor(attr_, attr);
  if (sgr == Sgr::kNone) return;
  const std::string colors = SgrColors(static_cast<uint8_t>(attr));
  if (sgr == Sgr::kAll) {
    out += "\x1b[0;" + colors + "m";
  } else if (sgr == Sgr::kBoth) {
    out += "\x1b[" + colors + "m";
  } else if (sgr == Sgr::kFg) {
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

int Renderer::GlyphSize(uint8_t ch) const {
  return utf8_ ? static_cast<int>(Cp437Glyph(ch).size()) : 1;
}

// Where the cursor is shown, if it is.
bool Renderer::CursorTarget(const Console& console, int& row, int& col) const {
  const Page& page = console.Shown();
  row = TermRow(page.row);
  col = std::min(page.col, kCols);
  return console.CursorVisible() && row != 0;
}

void Renderer::UpdateCursor(const Console& console, std::string& out) {
  int style = CursorStyle(console.CursorStart(), console.CursorEnd());
  if (style_ != style) out += "\x1b[" + std::to_string(style) + " q";
  style_ = style;
  int row = 0;
  int col = 0;
  const bool show = CursorTarget(console, row, col);
  if (show) MoveTo(row, col, out);
  if (visible_ != (show ? 1 : 0)) out += show ? "\x1b[?25h" : "\x1b[?25l";
  visible_ = show ? 1 : 0;
}
