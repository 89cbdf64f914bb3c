// Line mode's output: the shown page as lines of text.
#include <errno.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "platform/glyphs.h"
#include "platform/renderer.h"
#include "platform/terminal.h"

namespace {

bool IsBlank(uint8_t ch) {
  return ch == ' ' || ch == 0;
}

// Returns 0 for a page without text, which then prints nothing. Rows below the last text are
// dropped even if they have a coloured background.
int LastTextRow(const Page& page) {
  int last = 0;
  for (int r = 1; r <= kRows; ++r)
    for (int c = 1; c <= kCols; ++c)
      if (!IsBlank(page.at(r, c).ch)) last = r;
  return last;
}

// Trailing blanks go, except in colour where they show a background.
int LineLength(const Page& page, int r, bool colors) {
  int length = kCols;
  while (length > 0) {
    Cell cell = page.at(r, length);
    if (!IsBlank(cell.ch) || (colors && (cell.bg() & 7) != 0)) break;
    --length;
  }
  return length;
}

}  // namespace

void PrintPageAsLines(const Page& page, int fd, bool colors) {
  bool utf8 = LocaleIsUtf8();
  std::string out;
  for (int r = 1; r <= LastTextRow(page); ++r) {
    // No masked attribute equals -1, so the first cell of each row sets its colours afresh after
    // the reset that ended the row before.
    int attr = -1;
    int length = LineLength(page, r, colors);
    for (int c = 1; c <= length; ++c) {
      Cell cell = page.at(r, c);
      // Bit 7 is left out of the comparison, so a change in that bit alone starts no new sequence.
      if (colors && (cell.attr & 0x7F) != attr) {
        attr = cell.attr & 0x7F;
        out += "\x1b[" + SgrColors(cell.attr) + "m";
      }
      AppendGlyph(out, cell.ch, utf8);
    }
    // Reset before the newline, so a background colour does not run on into the next line.
    if (colors && attr >= 0) out += "\x1b[0m";
    out += '\n';
  }
  std::string_view left = out;
  while (!left.empty()) {
    ssize_t n = write(fd, left.data(), left.size());
    if (n < 0 && errno == EINTR) continue;
    // The rest of the page is dropped without a report to the caller.
    if (n <= 0) return;
    left.remove_prefix(static_cast<size_t>(n));
  }
}
