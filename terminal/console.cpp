/*
 * Applies writes, scrolls and cursor moves to the active page and tells the display after those
 * that can alter the picture. Print hands each byte to PutByte, which stores a cell and calls
 * NewLine when a line-mode row is full; NewLine scrolls at the bottom. Active and shown page are
 * chosen separately, so a page can be filled unseen.
 */
#include "terminal/console.h"

#include <algorithm>

std::string Page::Text(int r, int c, int n) const {
  std::string out;
  for (int i = 0; i < n && c + i <= kCols; ++i) out += static_cast<char>(at(r, c + i).ch);
  return out;
}

void Console::Cls() {
  Page& page = active();
  page.cells.fill(Cell{' ', static_cast<uint8_t>(bg_ << 4 | fg_)});
  page.streams.fill(RowStream::kOutput);
  page.continues.fill(false);
  page.row = 1;
  page.col = 1;
  display_.Changed(*this);
}

void Console::Locate(int row, int col) {
  Page& page = active();
  page.row = std::clamp(row, 1, kRows);
  page.col = std::clamp(col, 1, kCols);
  page.continues[page.row - 1] = false;
}

void Console::Color(int fg, int bg) {
  fg_ = fg & 0x0F;
  bg_ = bg & 0x0F;
}

void Console::ScrollUp(Page& page) {
  std::copy(page.cells.begin() + kCols, page.cells.end(), page.cells.begin());
  std::fill(page.cells.end() - kCols, page.cells.end(), Cell{' ', Attr()});
  std::copy(page.streams.begin() + 1, page.streams.end(), page.streams.begin());
  page.streams.back() = RowStream::kOutput;
  std::copy(page.continues.begin() + 1, page.continues.end(), page.continues.begin());
  page.continues.back() = false;
}

void Console::PutByte(uint8_t ch) {
  Page& page = active();
  if (page.col > kCols) {
    if (mode_ == ConsoleMode::kFullScreen) return;  // cut at column 80
    NewLine();
    // Set after NewLine, which clears the flag of the row it leaves. From row 25 the page has
    // scrolled and the cursor is still on 25, so the full row is now 24, index 23.
    page.continues[page.row - 2] = true;  // the row above, scrolled or not
  }
  page.at(page.row, page.col) = Cell{ch, Attr()};
  if (mode_ == ConsoleMode::kLine && stream_ == RowStream::kError)
    page.streams[page.row - 1] = RowStream::kError;
  ++page.col;
}

void Console::Print(std::string_view text) {
  for (char ch : text) PutByte(static_cast<uint8_t>(ch));
  display_.Changed(*this);
}

void Console::PrintLine(std::string_view text) {
  Print(text);
  NewLine();
}

void Console::NewLine() {
  Page& page = active();
  page.continues[page.row - 1] = false;
  page.col = 1;
  // In full-screen mode a line end on row 25 only takes the cursor back to column 1.
  if (page.row < kRows) {
    ++page.row;
  } else if (mode_ == ConsoleMode::kLine) {
    ScrollUp(page);
  }
  display_.Changed(*this);
}

void Console::CopyPage(int from, int to) {
  // The cursor, row streams and continuation flags are copied along with the cells.
  pages_[to] = pages_[from];
  if (to == shown_) display_.Changed(*this);
}

void Console::SetActivePage(int page) {
  active_ = std::clamp(page, 0, kPages - 1);
}

void Console::SetShownPage(int page) {
  shown_ = std::clamp(page, 0, kPages - 1);
  display_.Changed(*this);
}

void Console::ShowCursor(bool visible) {
  cursor_visible_ = visible;
  display_.Changed(*this);
}

void Console::CursorShape(int start, int end) {
  cursor_start_ = start;
  cursor_end_ = end;
  display_.Changed(*this);
}

std::string Console::InKey() {
  // Gives a display that skipped an earlier change another chance to show it while the program
  // only polls.
  display_.Changed(*this);
  return keys_.Poll();
}

std::string Console::WaitInKey() {
  display_.Flush(*this);
  return keys_.Wait();
}
