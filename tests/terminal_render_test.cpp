// The renderer's bytes go through libvterm, a real terminal emulator, and its
// screen must match the console's shown page cell for cell.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "base/glyphs.h"
#include "terminal/headless.h"
#include "terminal/renderer.h"
#include "terminal/terminal.h"
#include "tests/support/captured_output.h"
#include "tests/support/vterm.h"

namespace {

// The ANSI colour a CGA colour must show as.
constexpr int kAnsiOf[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

// The terminal row that shows page row r, 0 when none does.
int TermRowOf(int r, TermSize size) {
  if (size.rows >= kRows) return r;
  return r < 24 ? r : r == 25 ? 24 : 0;
}

// Compares libvterm's screen with what the console shows: glyphs, colours, cursor.
void ExpectShows(const Vterm& term, const Console& console, TermSize size, const std::string& at) {
  if (Renderer::TooSmall(size)) {
    EXPECT_EQ(term.RowText(1, 26), "The terminal is too small.") << at;
    EXPECT_FALSE(term.visible) << at;
    return;
  }
  const Page& page = console.Shown();
  int bad = 0;
  for (int r = 1; r <= kRows && bad < 5; ++r) {
    int tr = TermRowOf(r, size);
    if (tr == 0) continue;
    for (int c = 1; c <= kCols && bad < 5; ++c) {
      Cell cell = page.at(r, c);
      VTermScreenCell got = term.At(tr, c);
      uint32_t want = CodePoint(Cp437Glyph(cell.ch));
      uint32_t ch = got.chars[0] == 0 ? ' ' : got.chars[0];
      bool same = ch == want && VTERM_COLOR_IS_INDEXED(&got.fg) &&
                  VTERM_COLOR_IS_INDEXED(&got.bg) && got.fg.indexed.idx == kAnsiOf[cell.fg()] &&
                  got.bg.indexed.idx == kAnsiOf[cell.bg() & 7];
      if (!same) {
        ++bad;
        ADD_FAILURE() << at << ": cell " << r << "," << c << " byte " << int(cell.ch) << " attr "
                      << int(cell.attr) << " shows U+" << std::hex << ch << " fg "
                      << int(got.fg.indexed.idx) << " bg " << int(got.bg.indexed.idx);
      }
    }
  }
  int tr = TermRowOf(page.row, size);
  bool visible = console.CursorVisible() && tr != 0;
  EXPECT_EQ(term.visible, visible) << at;
  if (visible) {
    EXPECT_EQ(term.Cursor().row, tr - 1) << at;
    EXPECT_EQ(term.Cursor().col, std::min(page.col, kCols) - 1) << at;
  }
  bool thin = console.CursorEnd() - console.CursorStart() <= 2;
  EXPECT_EQ(term.shape, thin ? VTERM_PROP_CURSORSHAPE_UNDERLINE : VTERM_PROP_CURSORSHAPE_BLOCK)
      << at;
  EXPECT_FALSE(term.blink) << at;
}

struct Rig {
  HeadlessConsole headless;
  Console& console = headless.console;
  Renderer renderer{true};
  TermSize size;
  Vterm term{size.rows, size.cols};

  Rig() { console.SetMode(ConsoleMode::kFullScreen); }
  std::string Frame() {
    std::string out = renderer.Frame(console, size);
    term.Feed(out);
    return out;
  }
  // As the program does on every SIGWINCH: two resizes between frames may end at
  // the size the renderer knows, with the terminal's cells changed meanwhile.
  void Resize(TermSize to) {
    size = to;
    term.Resize(to);
    renderer.Invalidate();
  }
};

TEST(Renderer, RandomChangesMatchTheEmulatorCellForCell) {
  const TermSize sizes[] = {{25, 80}, {24, 80}, {30, 100}, {26, 81}, {20, 60}, {24, 79}, {25, 80}};
  for (unsigned seed = 1; seed <= 100; ++seed) {
    Rig rig;
    std::mt19937 rnd(seed);
    auto pick = [&](int n) { return static_cast<int>(rnd() % static_cast<unsigned>(n)); };
    // Every byte in every colour somewhere on the first page.
    for (int i = 0; i < kRows * kCols; ++i)
      rig.console.MutablePage(0).cells[i] =
          Cell{static_cast<uint8_t>(i), static_cast<uint8_t>(i * 7 / 3)};
    std::string frame = rig.Frame();
    ASSERT_EQ(ForbiddenOutput(frame), "");
    ExpectShows(rig.term, rig.console, rig.size, "seed " + std::to_string(seed) + " start");
    for (int step = 0; step < 300; ++step) {
      Console& con = rig.console;
      switch (pick(10)) {
        case 0:
        case 1:
          con.MutablePage(pick(kPages)).at(1 + pick(kRows), 1 + pick(kCols)) =
              Cell{static_cast<uint8_t>(pick(256)), static_cast<uint8_t>(pick(256))};
          break;
        case 2: {
          con.Locate(1 + pick(kRows), 1 + pick(kCols));
          con.Color(pick(16), pick(16));
          std::string text;
          for (int n = pick(40); n > 0; --n) text += static_cast<char>(pick(256));
          con.Print(text);
          break;
        }
        case 3:
          con.SetActivePage(pick(kPages));
          break;
        case 4:
          con.SetShownPage(pick(3));
          break;
        case 5:
          con.CopyPage(pick(kPages), pick(kPages));
          break;
        case 6:
          con.ShowCursor(pick(3) != 0);
          break;
        case 7: {
          const int shapes[][2] = {{6, 7}, {1, 9}, {0, 7}, {12, 13}};
          const int* shape = shapes[pick(4)];
          con.CursorShape(shape[0], shape[1]);
          break;
        }
        case 8:
          con.Locate(1 + pick(kRows), 1 + pick(kCols));
          break;
        case 9:
          if (pick(4) == 0) rig.Resize(sizes[pick(7)]);
          break;
      }
      if (pick(3) != 0) continue;  // several changes in one frame too
      frame = rig.Frame();
      std::string at = "seed " + std::to_string(seed) + " step " + std::to_string(step);
      ASSERT_EQ(ForbiddenOutput(frame), "") << at;
      ExpectShows(rig.term, rig.console, rig.size, at);
      if (HasFailure()) return;
    }
  }
}

TEST(Renderer, ColoursFollowTheCgaToAnsiMap) {
  Rig rig;
  for (int fg = 0; fg < 16; ++fg)
    for (int bg = 0; bg < 16; ++bg)
      rig.console.MutablePage(0).at(1 + fg, 1 + bg) = Cell{'x', uint8_t(bg << 4 | fg)};
  rig.Frame();
  for (int fg = 0; fg < 16; ++fg) {
    for (int bg = 0; bg < 16; ++bg) {
      VTermScreenCell cell = rig.term.At(1 + fg, 1 + bg);
      EXPECT_EQ(cell.fg.indexed.idx, kAnsiOf[fg]) << fg << " on " << bg;
      EXPECT_EQ(cell.bg.indexed.idx, kAnsiOf[bg & 7]) << fg << " on " << bg;
    }
  }
}

TEST(Renderer, SendsOnlyWhatChanged) {
  Rig rig;
  rig.console.Locate(10, 20);
  rig.Frame();
  EXPECT_EQ(rig.Frame(), "") << "nothing changed";

  rig.console.Print("X");  // typed at the cursor: the glyph is all it takes
  EXPECT_EQ(rig.Frame(), "X");

  rig.console.MutablePage(0).at(5, 5).ch = 'Y';  // elsewhere: there and back
  EXPECT_EQ(rig.Frame(), "\x1b[5;5HY\x1b[10;21H");

  rig.console.Color(14, 1);
  rig.console.Print("Z");
  EXPECT_EQ(rig.Frame(), "\x1b[93;44mZ");

  Page& shown = rig.console.MutablePage(0);
  shown.at(5, 5).ch = 'V';
  shown.at(5, 7).ch = 'W';
  EXPECT_EQ(rig.Frame(), "\x1b[5;5H\x1b[37;40mV W\x1b[10;22H")
      << "a short gap is rewritten, not jumped";

  // What was sent counts, not the page: the same text on another page, or a
  // change undone before the frame, sends nothing.
  rig.console.CopyPage(0, 3);
  rig.console.SetShownPage(3);
  EXPECT_EQ(rig.Frame(), "");
  rig.console.MutablePage(3).at(1, 1).ch = '#';
  rig.console.MutablePage(3).at(1, 1).ch = ' ';
  EXPECT_EQ(rig.Frame(), "");
  ExpectShows(rig.term, rig.console, rig.size, "end");
}

// Within the cursor's row a move is a column (CHA) or a step forward (CUF) where
// that is shorter than the full position, and a short gap is rewritten instead.
TEST(Renderer, MovesWithinARowTakeTheShortestForm) {
  struct Case {
    int a;        // A is drawn here on row 7, over a row of x
    int b;        // then B is drawn here, or the cursor goes here
    bool cursor;  // which of the two
    std::string_view frame;
  };
  const Case cases[] = {
      {11, 13, false, "\x1b[7;11HAxB\x1b[25H"},  // a gap of one cell is rewritten
      {11, 15, false, "\x1b[7;11HAxxxB\x1b[25H"},
      {11, 16, false, "\x1b[7;11HA\x1b[4CB\x1b[25H"},   // four as long as the step forward
      {11, 30, false, "\x1b[7;11HA\x1b[30GB\x1b[25H"},  // the column, as long as the step
      {2, 80, false, "\x1b[7;2HA\x1b[80GB\x1b[25H"},
      {70, 79, false, "\x1b[7;70HA\x1b[8CB\x1b[25H"},
      {11, 12, false, "\x1b[7;11HAB\x1b[25H"},  // the next cell: no move at all
      {11, 2, true, "\x1b[7;11HA\x1b[2G"},      // back to the cursor: the column
      {11, 1, true, "\x1b[7;11HA\x1b[G"},       // column 1 needs no number
      {11, 14, true, "\x1b[7;11HA\x1b[2C"},
  };
  for (const Case& c : cases) {
    Rig rig;
    for (int col = 1; col <= kCols; ++col) rig.console.MutablePage(0).at(7, col).ch = 'x';
    rig.console.Locate(25, 1);
    rig.Frame();
    Page& page = rig.console.MutablePage(0);
    page.at(7, c.a).ch = 'A';
    if (c.cursor) {
      rig.console.Locate(7, c.b);
    } else {
      page.at(7, c.b).ch = 'B';
    }
    const std::string frame = rig.Frame();
    const std::string at = std::to_string(c.a) + " to " + std::to_string(c.b);
    EXPECT_EQ(frame, c.frame) << at;
    EXPECT_EQ(ForbiddenOutput(frame), "") << at;
    ExpectShows(rig.term, rig.console, rig.size, at);
  }
  // A write in column 80 leaves the terminal's cursor where a terminal may wrap
  // next: the next move is a full position, never one relative to that.
  Rig rig;
  rig.Frame();
  rig.console.MutablePage(0).at(7, 80).ch = 'A';
  rig.console.MutablePage(0).at(8, 3).ch = 'B';
  rig.console.Locate(8, 10);
  EXPECT_EQ(rig.Frame(), "\x1b[7;80HA\x1b[8;3HB\x1b[6C");
  // Beyond column 80 of a wider terminal the cursor is still known.
  rig.Resize({25, 100});
  rig.Frame();
  rig.console.MutablePage(0).at(9, 80).ch = 'C';
  rig.console.Locate(9, 1);
  EXPECT_EQ(rig.Frame(), "\x1b[9;80HC\x1b[G");
  ExpectShows(rig.term, rig.console, rig.size, "wide");
}

// A frame's runs go out in the order that costs fewest bytes, not in reading order:
// the colours in effect first, and a step up or down (CUU, CUD) where that is shorter
// than the full position.
TEST(Renderer, RunsGoOutInTheOrderThatCostsFewestBytes) {
  struct Change {
    int row;
    int col;
    std::string_view text;
    uint8_t attr;
  };
  struct Case {
    std::vector<Change> changes;
    std::string_view frame;
  };
  const Case cases[] = {
      // Grey on black is in effect: its text first, then the cyan one, one colour change.
      {{{1, 9, "x", 0x03}, {3, 12, "abc", 0x07}}, "\x1b[3;12Habc\x1b[1;9H\x1b[36mx\x1b[25H"},
      {{{9, 12, "B", 0x07}, {7, 11, "A", 0x07}}, "\x1b[7;11HA\x1b[2BB\x1b[25H"},
      {{{5, 12, "B", 0x07}, {7, 11, "A", 0x07}}, "\x1b[7;11HA\x1b[2AB\x1b[25H"},  // up first
      {{{8, 30, "B", 0x07}, {7, 11, "A", 0x07}}, "\x1b[7;11HA\x1b[8;30HB\x1b[25H"},
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.console.Locate(25, 1);
    rig.Frame();
    for (const Change& change : c.changes)
      for (size_t i = 0; i < change.text.size(); ++i)
        rig.console.MutablePage(0).at(change.row, change.col + static_cast<int>(i)) =
            Cell{static_cast<uint8_t>(change.text[i]), change.attr};
    const std::string frame = rig.Frame();
    EXPECT_EQ(frame, c.frame);
    EXPECT_EQ(ForbiddenOutput(frame), "") << c.frame;
    ExpectShows(rig.term, rig.console, rig.size, std::string(c.frame));
  }
}

// CUU and CUD stop at scroll margins another program may have left set (xterm's do;
// libvterm's do not, so the bytes show it): every full redraw resets them, before
// any step is taken, at the start, after an invalidation and after a resize.
TEST(Renderer, EveryFullRedrawResetsTheScrollMarginsFirst) {
  Rig rig;
  // Where the first step up or down is, npos when there is none.
  auto steps = [](const std::string& frame) {
    for (size_t p = frame.find("\x1b["); p != std::string::npos; p = frame.find("\x1b[", p + 1)) {
      const size_t end = frame.find_first_not_of("0123456789", p + 2);
      if (end != std::string::npos && (frame[end] == 'A' || frame[end] == 'B')) return p;
    }
    return std::string::npos;
  };
  Page& page = rig.console.MutablePage(0);
  for (int i = 0; i < 3; ++i) {
    if (i == 1) rig.renderer.Invalidate();
    if (i == 2) rig.Resize({30, 90});
    for (int r = 1; r <= kRows; ++r) page.at(r, 10 + i).ch = static_cast<uint8_t>('a' + i);
    const std::string frame = rig.Frame();
    const size_t reset = frame.find("\x1b[r");
    ASSERT_NE(reset, std::string::npos) << i;
    EXPECT_LT(reset, steps(frame)) << i;
    for (int r = 1; r <= kRows; ++r) page.at(r, 11 + i).ch = 'z';  // a column of steps down
    EXPECT_NE(steps(rig.Frame()), std::string::npos) << i;
    ExpectShows(rig.term, rig.console, rig.size, std::to_string(i));
  }
}

TEST(Renderer, CursorShapeAndVisibility) {
  Rig rig;
  rig.Frame();
  rig.console.CursorShape(1, 9);
  EXPECT_EQ(rig.Frame(), "\x1b[2 q");
  rig.console.CursorShape(6, 7);
  EXPECT_EQ(rig.Frame(), "\x1b[4 q");
  rig.console.ShowCursor(false);
  EXPECT_EQ(rig.Frame(), "\x1b[?25l");
  EXPECT_FALSE(rig.term.visible);
}

TEST(Renderer, Rows80x24LeaveOutPageRow24) {
  Rig rig;
  rig.Resize({24, 80});
  rig.console.Locate(24, 1);
  rig.console.Print(std::string(80, '-'));
  rig.console.Locate(25, 1);
  rig.console.Print("Command:");
  rig.Frame();
  EXPECT_EQ(rig.term.RowText(24, 8), "Command:");
  EXPECT_EQ(rig.term.Cursor().row, 23);
  EXPECT_EQ(rig.term.Cursor().col, 8);
}

TEST(Renderer, TooSmallShowsANoticeUntilItFits) {
  Rig rig;
  rig.console.Print("kept");
  rig.Frame();
  rig.Resize({20, 60});
  std::string notice = rig.Frame();
  EXPECT_EQ(rig.term.RowText(1, 26), "The terminal is too small.");
  EXPECT_EQ(rig.term.RowText(2, 14), "It is 60 x 20;");
  EXPECT_FALSE(rig.term.visible);
  EXPECT_EQ(ForbiddenOutput(notice), "");
  rig.console.Print(" on");
  EXPECT_EQ(rig.Frame(), "") << "nothing of the page while it does not fit";
  rig.Resize({25, 80});
  rig.Frame();
  EXPECT_EQ(rig.term.RowText(1, 7), "kept on");
  ExpectShows(rig.term, rig.console, rig.size, "after");
}

// Whatever a larger terminal showed outside the page goes with one erase, in the
// terminal's own colours; the page is drawn over it.
TEST(Renderer, ALargerTerminalIsErasedOnceAndThePageDrawnOverIt) {
  Rig rig;
  rig.Resize({40, 120});
  rig.term.Feed("\x1b[0;97;41m");
  for (int r = 1; r <= 40; ++r)
    rig.term.Feed("\x1b[" + std::to_string(r) + "H" + std::string(120, '#'));
  rig.console.Color(14, 1);
  rig.console.Print("page");
  const std::string frame = rig.Frame();
  EXPECT_EQ(ForbiddenOutput(frame), "");
  ExpectShows(rig.term, rig.console, rig.size, "120 x 40");
  int left = 0;
  for (int r = 1; r <= 40; ++r) {
    for (int c = 1; c <= 120; ++c) {
      if (r <= kRows && c <= kCols) continue;
      const VTermScreenCell cell = rig.term.At(r, c);
      const bool blank =
          (cell.chars[0] == 0 || cell.chars[0] == ' ') && VTERM_COLOR_IS_DEFAULT_BG(&cell.bg);
      left += blank ? 0 : 1;
    }
  }
  EXPECT_EQ(left, 0) << "cells outside the page not blank in the terminal's colours";
}

// A frame costs what the page costs, however large the terminal says it is: the
// full redraw of a huge terminal is the page's frame and one erase, and so is the
// notice of a terminal too narrow or too short by a little but huge the other way.
TEST(Renderer, AFramesSizeDoesNotGrowWithTheTerminalsArea) {
  HeadlessConsole h;
  h.console.SetMode(ConsoleMode::kFullScreen);
  for (int i = 0; i < kRows * kCols; ++i)
    h.console.MutablePage(0).cells[i] = Cell{static_cast<uint8_t>(i), static_cast<uint8_t>(i * 7)};
  const size_t page_frame = Renderer(true).Frame(h.console, TermSize{25, 80}).size();
  const std::string_view erase = "\x1b[2J";
  for (const TermSize size : {TermSize{26, 81}, TermSize{20000, 20000}, TermSize{65535, 65535}}) {
    Renderer renderer(true);
    const std::string frame = renderer.Frame(h.console, size);
    EXPECT_LE(frame.size(), page_frame + 16) << size.cols << " x " << size.rows;
    EXPECT_EQ(frame.find(erase), frame.rfind(erase)) << "one erase";
    EXPECT_EQ(ForbiddenOutput(frame), "");
  }
  for (const TermSize size : {TermSize{23, 65535}, TermSize{65535, 79}, TermSize{1, 1}}) {
    Renderer renderer(true);
    const std::string notice = renderer.Frame(h.console, size);
    EXPECT_LE(notice.size(), 128u) << size.cols << " x " << size.rows;
    EXPECT_NE(notice.find(erase), std::string::npos);
    EXPECT_EQ(ForbiddenOutput(notice), "");
  }
}

TEST(Renderer, InvalidateRedrawsEverything) {
  Rig rig;
  rig.console.Print("abc");
  rig.Frame();
  Vterm fresh(25, 80);  // as after a resume: the terminal shows something else
  rig.renderer.Invalidate();
  fresh.Feed(rig.renderer.Frame(rig.console, rig.size));
  ExpectShows(fresh, rig.console, rig.size, "fresh");
}

TEST(Renderer, AsciiStandInsWithoutUtf8) {
  HeadlessConsole h;
  h.console.MutablePage(0).at(1, 1).ch = 0xC9;
  h.console.MutablePage(0).at(1, 2).ch = 0xCD;
  h.console.MutablePage(0).at(1, 3).ch = 0x82;
  Renderer renderer(false);
  std::string out = renderer.Frame(h.console, TermSize{});
  EXPECT_EQ(out.find_first_of(std::string("\x80\xff", 2)), std::string::npos);
  EXPECT_NE(out.find("+-e"), std::string::npos);
}

TEST(Renderer, FixedStringsStayInTheAllowedSet) {
  EXPECT_EQ(ForbiddenOutput(std::string(kEnterFullScreen)), "");
  EXPECT_EQ(ForbiddenOutput(std::string(kLeaveFullScreen)), "");
  Vterm term(25, 80);
  term.Feed(std::string(kEnterFullScreen));
  EXPECT_TRUE(term.alt);
  term.Feed("\x1b[?25l\x1b[4 q");
  term.Feed(std::string(kLeaveFullScreen));
  EXPECT_FALSE(term.alt);
  EXPECT_TRUE(term.visible);
  EXPECT_EQ(term.shape, VTERM_PROP_CURSORSHAPE_BLOCK);  // the terminal's default again

  // A write cut short inside a sequence or a glyph: after CAN the leave string still leaves.
  for (const std::string cut : {"\x1b[0;3", "\x1b[12;", "\x1b[?10", "\xe2\x95", "\x1b"}) {
    Vterm stuck(25, 80);
    stuck.Feed(std::string(kEnterFullScreen) + "\x1b[?25l\x1b[4 q" + cut);
    stuck.Feed(std::string(kCancel) + std::string(kLeaveFullScreen));
    EXPECT_FALSE(stuck.alt) << ForbiddenOutput(cut);
    EXPECT_TRUE(stuck.visible);
    EXPECT_EQ(stuck.shape, VTERM_PROP_CURSORSHAPE_BLOCK);
  }
}

// Line mode: the shown page up to its last row with text.
class LineMode : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = getenv("LC_ALL");
    had_ = old != nullptr;
    if (had_) old_ = old;
    h_.console.Color(14, 0);
    h_.console.Print("Hello");
    h_.console.Locate(3, 2);
    h_.console.Color(7, 1);
    h_.console.Print(std::string("\x01\x1b\x00\xc9 ", 5));
    h_.console.Locate(25, 1);
    h_.console.Print(" ");  // blank rows below the text are left out
  }
  void TearDown() override {
    if (had_) {
      setenv("LC_ALL", old_.c_str(), 1);
    } else {
      unsetenv("LC_ALL");
    }
  }
  std::string Print(const char* locale, bool colors) {
    setenv("LC_ALL", locale, 1);
    CapturedOutput out;
    PrintPageAsLines(h_.console.Shown(), out.channel(), colors);
    return out.Text();
  }
  HeadlessConsole h_;
  bool had_ = false;
  std::string old_;
};

TEST_F(LineMode, PlainTextHasNoEscapeCodes) {
  EXPECT_EQ(Print("C.UTF-8", false), "Hello\n\n ☺← ╔\n");
  EXPECT_EQ(Print("C", false), "Hello\n\n o< +\n");
}

TEST(LineModeStreams, FailureRowsGoToStandardErrorInThePagesOrder) {
  const char* old_locale = getenv("LC_ALL");
  const std::string saved = old_locale ? old_locale : "";
  setenv("LC_ALL", "C.UTF-8", 1);
  HeadlessConsole h;
  Console& c = h.console;
  c.PrintLine("result");
  c.SetRowStream(RowStream::kError);
  c.Color(12, 0);
  c.Print(std::string(85, 'x'));  // wraps: both rows hold the failure, one line
  c.NewLine();
  c.SetRowStream(RowStream::kOutput);
  c.Color(7, 0);
  c.PrintLine("summary");

  // Two files stand for standard output and standard error; both streams are one
  // file when they are the same, as with 2>&1.
  CapturedOutput out, err;
  PrintPageAsLines(c.Shown(), LineTargets{out.channel(), false, err.channel(), true});
  EXPECT_EQ(out.Text(), "result\nsummary\n");
  EXPECT_EQ(err.Text(), "\x1b[91;40m" + std::string(85, 'x') + "\x1b[0m\n");

  CapturedOutput both;
  PrintPageAsLines(c.Shown(), LineTargets{both.channel(), false, both.channel(), false});
  EXPECT_EQ(both.Text(), "result\n" + std::string(85, 'x') + "\nsummary\n");

  // The marks move with their rows when the page scrolls, and a clear drops them.
  for (int i = 0; i < 21; ++i) c.PrintLine("more");    // one scroll
  EXPECT_EQ(c.Shown().streams[0], RowStream::kError);  // the wrapped row, now on top
  EXPECT_EQ(c.Shown().streams[1], RowStream::kError);
  EXPECT_EQ(c.Shown().streams[2], RowStream::kOutput);
  EXPECT_EQ(c.Shown().streams[24], RowStream::kOutput);
  c.Cls();
  EXPECT_EQ(c.Shown().streams[0], RowStream::kOutput);

  // In full screen nothing is marked: everything shows as it always did.
  c.SetMode(ConsoleMode::kFullScreen);
  c.SetRowStream(RowStream::kError);
  c.Print("x");
  EXPECT_EQ(c.Shown().streams[0], RowStream::kOutput);
  if (old_locale) {
    setenv("LC_ALL", saved.c_str(), 1);
  } else {
    unsetenv("LC_ALL");
  }
}

// A line that wrapped on the page is written whole, however many rows it took,
// with the blank that fell on column 80 kept; a line end or a placed write ends it.
TEST(LineModeWholeLines, AWrappedLineIsWrittenAsOne) {
  const char* old_locale = getenv("LC_ALL");
  const std::string saved = old_locale ? old_locale : "";
  setenv("LC_ALL", "C", 1);
  const std::string message =
      "Write to USERFILE.DAT failed at record 12; USERFILE.IDX not put back; 0 records were "
      "written before it.";
  const std::string at_80 = std::string(79, 'a') + " next";  // the blank on column 80
  struct Case {
    const char* what;
    std::function<void(Console&)> write;
    std::string lines;
  };
  const Case cases[] = {
      {"two rows", [&](Console& c) { c.PrintLine(message); }, message + "\n"},
      {"a blank on column 80", [&](Console& c) { c.PrintLine(at_80); }, at_80 + "\n"},
      {"three rows", [&](Console& c) { c.PrintLine(std::string(200, 'z')); },
       std::string(200, 'z') + "\n"},
      {"80 columns and a line end",
       [&](Console& c) {
         c.PrintLine(std::string(80, 'y'));
         c.PrintLine("next");
       },
       std::string(80, 'y') + "\nnext\n"},
      {"a placed write on the first row ends the line there",
       [&](Console& c) {
         c.Print(std::string(90, 'w'));
         c.Locate(1, 1);
         c.Print("W");
       },
       "W" + std::string(79, 'w') + "\nwwwwwwwwww\n"},
      {"scrolled off the bottom",
       [&](Console& c) {
         for (int i = 0; i < 24; ++i) c.PrintLine("row");
         c.PrintLine(message);
       },
       [&] {
         std::string text;
         for (int i = 0; i < 22; ++i) text += "row\n";  // two went off the top
         return text + message + "\n";
       }()},
  };
  for (const Case& test : cases) {
    HeadlessConsole h;
    test.write(h.console);
    CapturedOutput out;
    PrintPageAsLines(h.console.Shown(), out.channel(), false);
    EXPECT_EQ(out.Text(), test.lines) << test.what;
  }

  HeadlessConsole h;  // in colour: one colour run over both rows
  h.console.Color(12, 0);
  h.console.PrintLine(message);
  CapturedOutput out;
  PrintPageAsLines(h.console.Shown(), out.channel(), true);
  EXPECT_EQ(out.Text(), "\x1b[91;40m" + message + "\x1b[0m\n");
  if (old_locale) {
    setenv("LC_ALL", saved.c_str(), 1);
  } else {
    unsetenv("LC_ALL");
  }
}

TEST_F(LineMode, ColoursOnATerminal) {
  EXPECT_EQ(Print("C.UTF-8", true), "\x1b[93;40mHello\x1b[0m\n\n\x1b[37;40m \x1b[37;44m☺←" +
                                        std::string(" ") + "╔ \x1b[0m\n");
}

}  // namespace
