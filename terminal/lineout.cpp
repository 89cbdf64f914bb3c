// Line mode's output: the shown page as lines of text.
#include <errno.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "base/glyphs.h"
#include "terminal/renderer.h"
#include "terminal/terminal.h"

namespace {

bool IsBlank(uint8_t ch) {
  return ch == ' ' || ch == 0;
}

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

// Row r goes on in the next row: both rows are one line, in one stream.
bool Continues(const Page& page, int r, int last) {
  return r < last && page.continues[r - 1] && page.streams[r - 1] == page.streams[r];
}

// One row of a line: its glyphs, in colour when colors is true; attr is the SGR in
// effect (-1 none), carried on to the row that continues the line. A row that
// the line goes on from keeps its trailing blanks: they are text between words.
void AppendRow(const Page& page, int r, bool goes_on, bool colors, bool utf8, int& attr,
               std::string& out) {
  const int length = goes_on ? kCols : LineLength(page, r, colors);
  for (int c = 1; c <= length; ++c) {
    Cell cell = page.at(r, c);
    if (colors && (cell.attr & 0x7F) != attr) {
      attr = cell.attr & 0x7F;
      out += "\x1b[" + SgrColors(cell.attr) + "m";
    }
    AppendGlyph(out, cell.ch, utf8);
  }
  if (goes_on) return;
  if (colors && attr >= 0) out += "\x1b[0m";
  attr = -1;
  out += '\n';
}

}  // namespace

void PrintPageAsLines(const Page& page, OutputChannel& out, bool colors) {
  PrintPageAsLines(page, LineTargets{out, colors, out, colors});
}

void PrintPageAsLines(const Page& page, const LineTargets& targets) {
  const bool utf8 = LocaleIsUtf8();
  // Rows go out in runs, each run written before the next begins, so a log that
  // takes both streams keeps the page's order; what the channels gathered before
  // comes first. A failed write stays in its channel for the run's end to tell.
  (void)targets.out.Flush();
  (void)targets.err.Flush();
  std::string run;
  RowStream stream = RowStream::kOutput;
  auto flush_run = [&] {
    (stream == RowStream::kError ? targets.err : targets.out).WriteNow(run);
    run.clear();
  };
  // A line that wrapped on the page goes out whole, so a script finds its words.
  const int last = LastTextRow(page);
  int attr = -1;
  for (int r = 1; r <= last; ++r) {
    const RowStream row_stream = page.streams[r - 1];
    if (row_stream != stream) {
      flush_run();
      stream = row_stream;
    }
    const bool colors = stream == RowStream::kError ? targets.err_colors : targets.out_colors;
    AppendRow(page, r, Continues(page, r, last), colors, utf8, attr, run);
  }
  flush_run();
}
