#pragma once
// --dry-run's stream: the lines a preview gives, one a line, and after them the
// failure that ended it, if one did.

#include <functional>
#include <string>
#include <string_view>

#include "base/output_channel.h"
#include "base/status.h"

class PreviewLines {
 public:
  PreviewLines(OutputChannel& out, OutputChannel& err) : out_(out), err_(err) {}

  // A line to `out`, its values (the board's bytes) as CP437 glyphs in UTF-8, as
  // the listing writes them: a control byte in a record never acts on the terminal.
  void Write(std::string_view cp437);
  // What the preview hands its lines to.
  std::function<void(std::string_view)> Sink();
  // The preview's end: exit status 0, or 1 after "drav2: FAILURE." on `err`, the
  // lines before it written out first. A failed write of `out` stays in the channel
  // for the run's end to tell.
  int Finish(const Status& result);

 private:
  OutputChannel& out_;
  OutputChannel& err_;
  std::string line_;
};
