#pragma once
// The real terminal: full screen in the alternate screen through our own
// small ANSI renderer, keys decoded from the terminal's bytes, and the
// terminal restored on every way out.

#include <memory>

#include "base/output_channel.h"
#include "terminal/console.h"

class TerminalSession {
 public:
  TerminalSession();
  ~TerminalSession();  // leaves full screen
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // Standard input and output are both terminals.
  static bool Available();
  // Raw mode, alternate screen, signal handlers; draws the shown page. False when it fails.
  bool Enter(const Console& console);
  // Restores the terminal as it was; safe to call more than once.
  void Leave();

  // Valid before Enter too: the display shows nothing and no key is read until then.
  Display& display();
  KeySource& keys();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Line mode: the rows of page, up to the last row that is not blank, as lines
// on out; with colours when colors is true, plain text otherwise. Every cell
// goes out as its glyph, so no control byte of a page reaches the output.
void PrintPageAsLines(const Page& page, OutputChannel& out, bool colors);

// A line-mode run's two streams, each with colours only where it is a terminal.
struct LineTargets {
  OutputChannel& out;
  bool out_colors = false;
  OutputChannel& err;
  bool err_colors = false;
};
// As above, in the page's order, each row on its stream (Page::streams). Each
// run of rows is flushed before the next begins; a failed write shows in the channel.
void PrintPageAsLines(const Page& page, const LineTargets& targets);
