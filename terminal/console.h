#pragma once
// The DOS text console as a model: 8 video pages of 80 x 25 cells, each a
// code-page-437 byte and a CGA attribute. The program writes only to this
// model; a Display shows the shown page, a KeySource delivers the keys.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

constexpr int kRows = 25;
constexpr int kCols = 80;
constexpr int kPages = 8;

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;  // background << 4 | foreground, CGA numbering
  bool operator==(const Cell&) const = default;
  int fg() const { return attr & 0x0F; }
  int bg() const { return attr >> 4; }
};

// Where a row goes when a page is printed as lines: a row holding a refusal, a
// failure or a warning goes to standard error, so a pipe keeps only the results.
enum class RowStream : uint8_t { kOutput, kError };

struct Page {
  std::array<Cell, kRows * kCols> cells{};
  std::array<RowStream, kRows> streams{};  // of each row, moving with it on a scroll
  // Line mode: row r's text goes on in row r + 1, where a write passed column 80;
  // printed as lines, the two rows are one. Moves with its row on a scroll.
  std::array<bool, kRows> continues{};
  int row = 1;  // cursor, 1-based; col may be kCols + 1 after a write reached column 80
  int col = 1;
  // REQUIRES: 1 <= r <= kRows, 1 <= c <= kCols.
  Cell& at(int r, int c) { return cells[(r - 1) * kCols + (c - 1)]; }
  const Cell& at(int r, int c) const { return cells[(r - 1) * kCols + (c - 1)]; }
  // The bytes of row r, columns c to c + n - 1 (for tests and line mode).
  std::string Text(int r, int c = 1, int n = kCols) const;
};

// Full screen: a write is cut at column 80 and never wraps or scrolls.
// Line mode: text wraps at column 80 and a line end on row 25 scrolls the page.
enum class ConsoleMode { kLine, kFullScreen };

// Keys in the DOS console's form: "" (none), one character, or NUL + scan code.
class KeySource {
 public:
  virtual ~KeySource() = default;
  virtual std::string Poll() = 0;  // never blocks
  virtual std::string Wait() = 0;  // blocks until a key comes; never returns ""
};

class Console;

// Where the shown page goes: the terminal renderer, or nothing (headless).
class Display {
 public:
  virtual ~Display() = default;
  // Called after writes; a display may skip it to limit its frame rate.
  virtual void Changed(const Console&) {}
  // Called before the program waits for a key and at the end: show everything now.
  virtual void Flush(const Console&) {}
  virtual void Beep() {}
  // Whether a Changed now would be shown at once. Long work draws its progress only
  // then: what no frame shows need not be drawn. A display that shows nothing says no.
  virtual bool Due() const { return false; }
};

class Console {
 public:
  Console(KeySource& keys, Display& display) : keys_(keys), display_(display) {}

  void SetMode(ConsoleMode mode) { mode_ = mode; }
  ConsoleMode Mode() const { return mode_; }
  // Line mode: every row written to from now on while kError goes to standard error.
  void SetRowStream(RowStream stream) { stream_ = stream; }
  // Row r of the active page goes to standard error when the page is printed as lines,
  // in either mode: the failure a full-screen run ends on. A clear or scroll drops it.
  void MarkErrorRow(int r) { active().streams[static_cast<size_t>(r - 1)] = RowStream::kError; }

  // Clears the active page in the background in effect; cursor to 1,1.
  void Cls();
  // A write placed on a row starts a line of its own there.
  void Locate(int row, int col);
  void Color(int fg, int bg);
  int Fg() const { return fg_; }
  int Bg() const { return bg_; }
  uint8_t Attr() const { return static_cast<uint8_t>(bg_ << 4 | fg_); }

  // Writes bytes at the cursor of the active page, in the colour in effect.
  void Print(std::string_view text);
  // Print, then end the line (cursor to column 1 of the next row).
  void PrintLine(std::string_view text);
  void NewLine();

  int Row() const { return active().row; }
  int Col() const { return active().col; }

  void CopyPage(int from, int to);
  void SetActivePage(int page);
  void SetShownPage(int page);
  int ActivePage() const { return active_; }
  int ShownPage() const { return shown_; }

  void ShowCursor(bool visible);
  bool CursorVisible() const { return cursor_visible_; }
  void CursorShape(int start, int end);
  int CursorStart() const { return cursor_start_; }
  int CursorEnd() const { return cursor_end_; }

  void Beep() { display_.Beep(); }

  // The DOS console's non-blocking key read, and a wait that sleeps until a key comes.
  std::string InKey();
  std::string WaitInKey();

  // Pushes pending output to the display now.
  void Flush() { display_.Flush(*this); }
  // A write now would be shown at once (Display::Due).
  bool FrameDue() const { return display_.Due(); }

  const Page& GetPage(int page) const { return pages_[page]; }
  Page& MutablePage(int page) { return pages_[page]; }
  const Page& Shown() const { return pages_[shown_]; }

 private:
  Page& active() { return pages_[active_]; }
  const Page& active() const { return pages_[active_]; }
  void PutByte(uint8_t ch);
  void ScrollUp(Page& page);

  KeySource& keys_;
  Display& display_;
  ConsoleMode mode_ = ConsoleMode::kLine;
  RowStream stream_ = RowStream::kOutput;
  std::array<Page, kPages> pages_{};
  int active_ = 0;
  int shown_ = 0;
  int fg_ = 7;
  int bg_ = 0;
  bool cursor_visible_ = true;
  int cursor_start_ = 6;
  int cursor_end_ = 7;
};
